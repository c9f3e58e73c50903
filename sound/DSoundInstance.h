// A sound manager's playing instance: a voice in the mixer sharing the loaded
// sound's data. An instance made without a device has no voice and is silent.
#pragma once

#include "sound/Mixer.h"
#include "sound/SoundInstance.h"

#include <cstdint>
#include <memory>

namespace Kesto {

class DSoundManager;

/// A sound manager's playing instance: a voice in the mixer sharing the
/// loaded sound's data. An instance made without a device has no voice and
/// is silent.
class DSoundInstance : public SoundInstance {
public:
    /// `source` null makes a silent instance.
    DSoundInstance(DSoundManager* manager, std::shared_ptr<const SoundBuffer> source);
    ~DSoundInstance() override;
    DSoundInstance(const DSoundInstance&) = delete;
    DSoundInstance& operator=(const DSoundInstance&) = delete;

    void Release() override;
    void SetDefaultVolume(double volume) override;
    void SetDefaultPan(int pan) override;
    void ShiftPitch(double semitones) override;
    void SetVolume(double volume) override;
    void SetPan(int pan) override;
    bool Play(bool looping, bool freeWhenDone) override;
    void Stop() override;
    bool IsPlaying() override;
    bool IsFreed() override;
    double GetVolume() override { return volume; }

    /// Applies manager volume x default volume x volume to the voice.
    void RecomputeVolume();

    /// What the voice was last given: volume and pan in hundredths of a
    /// decibel, frequency in Hz.
    ///@{
    int GetDeviceVolume() const { return deviceVolume; }
    int GetDevicePan() const { return devicePan; }
    uint32_t GetFrequency() const { return frequency; }
    ///@}
    /// The instance has a voice in the mixer.
    bool HasBuffer() const { return soundBuffer != 0; }

private:
    friend class DSoundManager;

    void ApplyPan();
    void ApplyGains();

    DSoundManager* soundManager;
    std::shared_ptr<const SoundBuffer> sourceBuffer;
    Mixer::VoiceId soundBuffer = 0;
    bool freeWhenDone = false;
    bool wasStarted = false;
    bool released = false;
    int startPan = 0;
    double startVolume = 1.0;
    int pan = 0;
    double volume = 1.0;
    unsigned nativeRate = 44100;
    int deviceVolume = 0;
    int devicePan = 0;
    uint32_t frequency = 44100;
};

}  // namespace Kesto
