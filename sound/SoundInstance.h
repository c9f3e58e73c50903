// One playing copy of a loaded sound, with its own volume, pan and pitch.
// Instances belong to the sound manager that made them: callers never delete
// one, they Release it or play it with freeWhenDone and forget it.
#pragma once

namespace Kesto {

/// One playing copy of a loaded sound, with its own volume, pan and pitch.
/// Instances belong to the sound manager that made them: callers never
/// delete one, they Release() it or play it with freeWhenDone and forget it.
class SoundInstance {
public:
    virtual ~SoundInstance() = default;

    /// Stops it and marks it finished with; the manager deletes it later.
    virtual void Release() = 0;
    /// Volume factor 0..1 on top of the caller's volume.
    virtual void SetDefaultVolume(double volume) = 0;
    /// Pan in hundredths of a decibel added to the caller's pan.
    virtual void SetDefaultPan(int pan) = 0;
    /// Plays `semitones` higher (negative: lower) than the sound's own rate.
    virtual void ShiftPitch(double semitones) = 0;
    /// Volume factor 0..1.
    virtual void SetVolume(double volume) = 0;
    /// Hundredths of a decibel: -10000 full left .. 10000 full right.
    virtual void SetPan(int pan) = 0;
    /// Plays from the start. With freeWhenDone the instance releases itself
    /// once it has finished. False when there is nothing to play.
    virtual bool Play(bool looping, bool freeWhenDone) = 0;
    /// Stops and rewinds; clears freeWhenDone.
    virtual void Stop() = 0;
    /// Playing now (a finished sound is not).
    virtual bool IsPlaying() = 0;
    /// Whether it is finished with (releasing a finished auto-release instance first).
    virtual bool IsFreed() = 0;
    /// The volume given by SetVolume().
    virtual double GetVolume() = 0;
};

}  // namespace Kesto
