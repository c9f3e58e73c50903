// A loaded sound: uncompressed PCM as it lies in a WAV file's "data" chunk
// (8-bit unsigned or 16-bit signed little-endian, interleaved when stereo).
// Loaded sounds are shared, never copied, between every voice that plays
// them, and are not changed once a voice holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Kesto {

/// A loaded sound: uncompressed PCM as it lies in a WAV file's "data" chunk
/// (8-bit unsigned or 16-bit signed little-endian, interleaved when stereo).
/// Loaded sounds are shared, never copied, between every voice that plays
/// them, and are not changed once a voice holds them.
struct SoundBuffer {
    /// 1 or 2.
    int channels = 1;             // 1 or 2
    /// 8 or 16.
    int bitsPerSample = 16;       // 8 or 16
    /// Frames per second.
    uint32_t samplesPerSecond = 22050;
    /// The samples as they lie in the file.
    std::vector<uint8_t> data;

    /// Bytes per frame.
    int BlockAlign() const { return channels * bitsPerSample / 8; }
    /// Whole frames in `data`.
    size_t Frames() const { return BlockAlign() > 0 ? data.size() / static_cast<size_t>(BlockAlign()) : 0; }
    /// Whether the mixer can play this format at all.
    bool IsPlayableFormat() const {
        return (channels == 1 || channels == 2) && (bitsPerSample == 8 || bitsPerSample == 16) &&
               samplesPerSecond >= 1 && samplesPerSecond <= 200000;
    }
};

}  // namespace Kesto
