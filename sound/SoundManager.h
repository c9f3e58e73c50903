// Sound effects: sounds loaded into numbered slots (ids 0..255) and played as
// instances drawn from a pool of 32. DSoundManager is the implementation on
// our mixer.
#pragma once

#include "sound/SoundInstance.h"

#include <string>

namespace Kesto {

class PlatformWindow;

/// Sound effects: sounds loaded into numbered slots (ids 0..255) and played
/// as instances drawn from a pool of 32. DSoundManager is the implementation
/// on our mixer.
class SoundManager {
public:
    /// Sound slots, and the instance pool's size.
    ///@{
    static constexpr unsigned kMaxSounds = 256;
    static constexpr int kMaxInstances = 32;
    ///@}

    virtual ~SoundManager() = default;

    /// Whether a device exists to play on.
    virtual bool Initialized() = 0;
    /// Loads `name` (without extension) from its cached WAV, ".wav", ".ogg" or
    /// ".au" file, in that order. False when none of them loads.
    [[nodiscard]] virtual bool LoadSound(unsigned id, const std::string& name) = 0;
    /// Instances already made keep playing.
    virtual void FreeSound(unsigned id) = 0;
    /// The effects volume of the application (0..1), applied to every instance.
    virtual void SetVolume(double volume) = 0;
    /// The volume factor and pan every new instance of the sound starts with;
    /// false for an id out of range.
    ///@{
    virtual bool SetDefaultVolume(unsigned id, double volume) = 0;
    virtual bool SetDefaultPan(unsigned id, int pan) = 0;
    ///@}
    /// A new instance of the sound, owned by the manager; null when the id is
    /// empty or all 32 instances are in use.
    virtual SoundInstance* CreateInstance(unsigned id) = 0;
    /// FreeSound() on every id.
    virtual void FreeAllSounds() = 0;
    /// Deletes every instance: pointers callers still hold become invalid.
    virtual void FreeAllInstances() = 0;
    /// The output's master volume, 0..1: it scales effects and music together.
    virtual double GetMasterVolume() = 0;
    /// See GetMasterVolume().
    virtual void SetMasterVolume(double volume) = 0;
    /// Nothing is buffered on our mixer; kept for callers.
    virtual void Flush() = 0;
    /// Notes the window the sound belongs to; our output is not tied to one.
    virtual void AttachToWindow(PlatformWindow* window, bool windowed) = 0;
    /// Stops every instance; finished auto-release instances are still collected.
    virtual void StopAllSounds() = 0;
};

}  // namespace Kesto
