// Streamed music: a WAV file (read whole by our WAV reader) or an Ogg Vorbis
// file (decoded a piece at a time), played as a mixer stream at 44100 Hz.
// Other rates are converted by linear interpolation, across the loop point
// too when the stream loops.
#pragma once

#include "sound/MixerStream.h"
#include "sound/SoundBuffer.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Kesto {

/// Streamed music: a WAV file (read whole) or an Ogg Vorbis file (decoded a
/// piece at a time), played as a mixer stream at 44100 Hz. Other rates are
/// converted by linear interpolation, across the loop point too when the
/// stream loops.
class PcmStream : public MixerStream {
public:
    /// A stream for `name` by its kind: ".wav" or ".ogg" (any case), else by
    /// trying both readers. Null when the file cannot be read as either.
    static std::shared_ptr<PcmStream> Open(std::string_view name);

    /// Looping starts over at the end instead of ending.
    void SetLooping(bool loop) { looping = loop; }
    /// Back to the first frame.
    void Rewind();
    /// Whether the stream has played to its end (and is not looping).
    bool Ended() const { return ended; }

    size_t Render(float* stereo, size_t frames) override;

protected:
    /// A stream of source frames at `sourceRate` per second.
    explicit PcmStream(uint32_t sourceRate) : rate(sourceRate) {}
    /// Up to `frames` frames at the source rate, as stereo pairs in -1..1;
    /// 0 at the end.
    virtual size_t Decode(float* stereo, size_t frames) = 0;
    /// The next Decode() starts from the first frame again.
    virtual void SeekToStart() = 0;

    /// Source frames per second.
    uint32_t rate;  // source frames per second

private:
    bool Refill();

    bool looping = false;
    bool ended = false;
    std::vector<float> pending;  // decoded stereo frames not yet played
    size_t pendingFrames = 0;
    uint64_t position = 0;       // in `pending`, frames, 32.32 fixed point
};

}  // namespace Kesto
