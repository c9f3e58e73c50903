// Reading sound files into SoundBuffers and writing the uncompressed WAV
// files that cache decoded sounds. Every file goes through FileSystem.
//
// Readers return true when the whole sound was read. A file whose data ends
// early gives false but still hands back what was read in `out` (the sound
// manager keeps it); every other failure leaves `out` null.
#pragma once

#include "sound/SoundBuffer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Kesto {

/// Reading sound files into SoundBuffers and writing the uncompressed WAV
/// files that cache decoded sounds; every file goes through FileSystem.
/// Readers return true when the whole sound was read. A file whose data ends
/// early gives false but still hands back what was read in `out`; every
/// other failure leaves `out` null.
class SoundFile {
public:
    /// RIFF/WAVE, PCM only. Before a "fmt " chunk the format is 16-bit mono
    /// at 22050 Hz. A "dep " chunk names the file this one was decoded from;
    /// when that file's modification time differs from the one recorded the
    /// cache is stale and the read fails.
    [[nodiscard]] static bool ReadWav(std::string_view name, std::shared_ptr<SoundBuffer>& out);
    /// The same two readers on a file's bytes.
    ///@{
    [[nodiscard]] static bool ParseWav(const std::vector<uint8_t>& file, std::shared_ptr<SoundBuffer>& out);
    [[nodiscard]] static bool ParseSunAudio(const std::vector<uint8_t>& file, std::shared_ptr<SoundBuffer>& out);
    ///@}
    /// Ogg Vorbis, decoded whole to 16-bit PCM.
    [[nodiscard]] static bool ReadOgg(std::string_view name, std::shared_ptr<SoundBuffer>& out);
    /// Sun/NeXT audio (".snd" header): 8-bit mu-law becomes 16-bit PCM,
    /// 8-bit signed linear becomes 8-bit unsigned PCM.
    [[nodiscard]] static bool ReadSunAudio(std::string_view name, std::shared_ptr<SoundBuffer>& out);

    /// The bytes of a WAV file holding `sound`. With a dependency, a "dep "
    /// chunk records its name and its current modification time.
    static std::vector<uint8_t> EncodeWav(const SoundBuffer& sound, const std::string* dependency);
    /// Writes EncodeWav's bytes to `name` (atomically); false when it cannot.
    [[nodiscard]] static bool WriteWav(std::string_view name, const SoundBuffer& sound, const std::string* dependency);

    /// One mu-law byte as a 16-bit sample.
    static int16_t MuLawToLinear(uint8_t byte);

    /// The cache file of a sound name: directory + "cached_" + base + ".wav",
    /// split at the last '/' or `\`.
    static std::string CachedName(std::string_view name);
};

}  // namespace Kesto
