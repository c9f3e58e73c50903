/*
 * Each instance drives at most one mixer voice through the manager's mixer, so the manager must
 * outlive it. Volume factors and pans are stored separately, combined into device values in
 * hundredths of a decibel, and turned into left and right gains by ApplyGains. Finished instances
 * do not delete themselves: the manager polls IsFreed and then drops the object, whose destructor
 * destroys the voice.
 */
#include "sound/DSoundInstance.h"

#include "sound/DSoundManager.h"

#include <algorithm>
#include <cmath>

namespace Kesto {

namespace {
// One equal-tempered semitone.
constexpr double kSemitone = 1.0594630943592953;
constexpr double kMinFrequency = 100.0;
constexpr double kMaxFrequency = 100000.0;
constexpr int64_t kPanLimit = 10000;
}  // namespace

DSoundInstance::DSoundInstance(DSoundManager* manager, std::shared_ptr<const SoundBuffer> source)
    : soundManager(manager), sourceBuffer(std::move(source)) {
    const std::shared_ptr<Mixer>& mixer = soundManager->directSound;
    if (mixer && sourceBuffer) {
        soundBuffer = mixer->CreateVoice(sourceBuffer);
        if (soundBuffer != 0) {
            nativeRate = mixer->GetVoiceFrequency(soundBuffer);
            frequency = nativeRate;
        }
    }
    RecomputeVolume();
}

DSoundInstance::~DSoundInstance() {
    // A nonzero voice can only have come from a mixer, so the mixer needs no null test here.
    if (soundBuffer != 0) soundManager->directSound->DestroyVoice(soundBuffer);
}

void DSoundInstance::Release() {
    Stop();
    // Only marks the instance; the voice lives until the manager clears the slot.
    released = true;
}

void DSoundInstance::SetDefaultVolume(double value) {
    startVolume = value;
    RecomputeVolume();
}

void DSoundInstance::SetDefaultPan(int value) {
    startPan = value;
    ApplyPan();
}

void DSoundInstance::ShiftPitch(double semitones) {
    // Works from the native rate, not the current frequency, so repeated shifts do not add up.
    // Twelve semitones double the rate: 22050 Hz becomes about 44100.
    double target = std::pow(kSemitone, semitones) * static_cast<double>(nativeRate);
    if (!(target >= kMinFrequency)) target = kMinFrequency;  // also catches NaN
    if (target > kMaxFrequency) target = kMaxFrequency;
    frequency = static_cast<uint32_t>(target);
    if (soundBuffer != 0) soundManager->directSound->SetVoiceFrequency(soundBuffer, frequency);
}

void DSoundInstance::SetVolume(double value) {
    volume = value;
    RecomputeVolume();
}

void DSoundInstance::SetPan(int value) {
    pan = value;
    ApplyPan();
}

bool DSoundInstance::Play(bool looping, bool autoRelease) {
    // Has to come before the flags are set, because Stop clears freeWhenDone. It also rewinds the
    // voice, so every Play begins at the first frame.
    Stop();
    wasStarted = true;
    freeWhenDone = autoRelease;
    if (soundBuffer == 0) return false;
    return soundManager->directSound->PlayVoice(soundBuffer, looping);
}

void DSoundInstance::Stop() {
    if (soundBuffer != 0) {
        Mixer& mixer = *soundManager->directSound;
        mixer.StopVoice(soundBuffer);
        mixer.SetVoicePosition(soundBuffer, 0);
    }
    freeWhenDone = false;
}

bool DSoundInstance::IsPlaying() {
    return wasStarted && soundBuffer != 0 && soundManager->directSound->IsVoicePlaying(soundBuffer);
}

bool DSoundInstance::IsFreed() {
    // This query can change state: it releases an auto-release instance whose sound has ended. The
    // wasStarted test protects an instance that was created but not yet played.
    if (!released && freeWhenDone && wasStarted && !IsPlaying()) Release();
    return released;
}

void DSoundInstance::RecomputeVolume() {
    deviceVolume = DSoundManager::VolumeToHundredths(soundManager->masterVolume * startVolume * volume);
    ApplyGains();
}

void DSoundInstance::ApplyPan() {
    // Our device takes any pan and holds it to the full-side limits.
    const int64_t sum = static_cast<int64_t>(startPan) + pan;
    // The sum is taken in 64 bits so that two large pans cannot overflow; 8000 plus 5000 is held
    // at 10000.
    devicePan = static_cast<int>(std::clamp(sum, -kPanLimit, kPanLimit));
    ApplyGains();
}

// Pan attenuates the far side only: a pan of p hundredths of a decibel to the
// right lowers the left by p, and the other way round.
void DSoundInstance::ApplyGains() {
    if (soundBuffer == 0) return;
    const double gain = DSoundManager::HundredthsToGain(deviceVolume);
    // With a pan of 600 the left side is scaled by 10^(-0.3), about 0.5, and the right stays at
    // 1.0. At 10000 the left side is silent.
    const double left = devicePan > 0 ? DSoundManager::HundredthsToGain(-devicePan) : 1.0;
    const double right = devicePan < 0 ? DSoundManager::HundredthsToGain(devicePan) : 1.0;
    soundManager->directSound->SetVoiceGain(soundBuffer, static_cast<float>(gain * left),
                                            static_cast<float>(gain * right));
}

}  // namespace Kesto
