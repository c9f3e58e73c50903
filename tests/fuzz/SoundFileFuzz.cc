// Feeds arbitrary bytes to the WAV and Sun audio parsers: each must return a
// sound or none, never read out of bounds or allocate what the file claims
// without holding it.
#include "sound/SoundBuffer.h"
#include "sound/SoundFile.h"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file(data, data + size);
    std::shared_ptr<Kesto::SoundBuffer> sound;
    (void)Kesto::SoundFile::ParseWav(file, sound);
    (void)Kesto::SoundFile::ParseSunAudio(file, sound);
    return 0;
}
