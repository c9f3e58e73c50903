// Something the mixer pulls continuous audio from (a module, a decoded
// stream), as opposed to a voice, which plays a loaded SoundBuffer.
#pragma once

#include <cstddef>

namespace Kesto {

/// Something the mixer pulls continuous audio from (a module, a decoded
/// stream), as opposed to a voice, which plays a loaded SoundBuffer.
class MixerStream {
public:
    virtual ~MixerStream() = default;
    /// Writes up to `frames` interleaved stereo frames at 44100 Hz, samples in
    /// -1..1, and returns how many it wrote; fewer than asked means the stream
    /// has ended. Called with the mixer's lock held, on the audio thread.
    virtual size_t Render(float* stereo, size_t frames) = 0;
};

}  // namespace Kesto
