// A tracker module (MOD, XM, IT, S3M, MO3 and whatever else libopenmpt reads)
// played as a mixer stream. Positions are orders: entries of the module's
// pattern order list, each starting at its first row.
#pragma once

#include "sound/MixerStream.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace openmpt {
class module;
}

namespace Kesto {

/// A tracker module (MOD, XM, IT, S3M, MO3 and whatever else libopenmpt
/// reads) played as a mixer stream. Positions are orders: entries of the
/// module's pattern order list, each starting at its first row.
class ModuleStream : public MixerStream {
public:
    /// Null when the bytes are not a module libopenmpt can play.
    static std::shared_ptr<ModuleStream> Load(const std::vector<uint8_t>& bytes);
    ~ModuleStream() override;

    /// Looping plays the song forever; otherwise it ends after one pass.
    void SetLooping(bool looping);
    /// Jumps to `order`, row 0; false (and no jump) when there is no such order.
    bool SetOrder(int order);
    /// Back to the start of the song, with its initial tempo and volumes.
    void Restart();
    /// Whether the last Render reached the end of the song.
    bool Ended() const { return ended; }
    /// The order playing now, and how many the song has.
    ///@{
    int GetCurrentOrder() const;
    int GetOrderCount() const;
    ///@}

    size_t Render(float* stereo, size_t frames) override;

private:
    explicit ModuleStream(std::unique_ptr<openmpt::module> module);

    std::unique_ptr<openmpt::module> module;
    bool ended = false;
};

}  // namespace Kesto
