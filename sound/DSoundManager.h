// The sound manager on our mixer. A "device" here is a Mixer: the shared
// audio output's when the manager is made for a window, or one handed in
// (tests pull frames from it directly). Without one the manager is silent but
// works: loads succeed without loading and instances play nothing.
//
// Loaded sounds are kept whole in memory and shared by every instance that
// plays them. Ogg Vorbis and Sun audio files are decoded once and cached next
// to the source as "cached_<name>.wav", which records the source's
// modification time so an edited source replaces a stale cache.
#pragma once

#include "sound/Mixer.h"
#include "sound/SoundBuffer.h"
#include "sound/SoundManager.h"

#include <array>
#include <cstdint>
#include <memory>

namespace Kesto {

class Clock;
class DSoundInstance;
class SoundOutput;

/// The sound manager on our mixer. Loaded sounds are kept whole in memory and
/// shared by every instance that plays them; Ogg Vorbis and Sun audio files
/// are decoded once and cached next to the source as "cached_<name>.wav",
/// which records the source's modification time so that an edited source
/// replaces a stale cache. Without a mixer the manager is silent but works.
class DSoundManager : public SoundManager {
public:
    /// With a window the manager plays through the program's audio output; if
    /// the card cannot be opened, or without a window, it is silent.
    /// `useFMod` asks for MP3 decoding, which this build does not have.
    DSoundManager(PlatformWindow* window, bool useFMod);
    /// Plays into `mixer` (null: silent). `clock` times the once-a-second
    /// sweep for finished instances (null: the system clock).
    explicit DSoundManager(std::shared_ptr<Mixer> mixer, Clock* clock = nullptr);
    ~DSoundManager() override;
    DSoundManager(const DSoundManager&) = delete;
    DSoundManager& operator=(const DSoundManager&) = delete;

    bool Initialized() override;
    [[nodiscard]] bool LoadSound(unsigned id, const std::string& name) override;
    /// A sound made in memory (the framework's own), under `id`.
    bool LoadSoundFromMemory(unsigned id, std::shared_ptr<SoundBuffer> sound);
    void FreeSound(unsigned id) override;
    void SetVolume(double volume) override;
    bool SetDefaultVolume(unsigned id, double volume) override;
    bool SetDefaultPan(unsigned id, int pan) override;
    SoundInstance* CreateInstance(unsigned id) override;
    void FreeAllSounds() override;
    void FreeAllInstances() override;
    double GetMasterVolume() override;
    void SetMasterVolume(double volume) override;
    void Flush() override {}
    void AttachToWindow(PlatformWindow* window, bool windowed) override;
    void StopAllSounds() override;

    /// The volume a device gets for factor `volume`, in hundredths of a
    /// decibel: -10000 (silence) below -20 dB, never above 0.
    static int VolumeToHundredths(double volume);
    /// The linear gain of a level in hundredths of a decibel (-10000: 0).
    static double HundredthsToGain(int hundredths);

    /// Byte size of the PCM data loaded for `id` (0 when empty or id > 255).
    int GetSourceDataSize(unsigned id) const;
    /// Whether `id` holds a loaded sound.
    bool HasSound(unsigned id) const;
    /// The mixer it plays into; null when silent.
    const std::shared_ptr<Mixer>& GetMixer() const { return directSound; }
    /// MP3 decoding is not available in this build.
    bool HaveFMod() const { return haveFMod; }
    /// How many of the 32 instance slots hold an instance.
    int GetInstanceCount() const;

private:
    friend class DSoundInstance;

    void ReclaimIdleSlots();
    int FindIdleSlot();
    void StoreLoaded(unsigned id, std::shared_ptr<SoundBuffer> sound);

    std::array<std::shared_ptr<const SoundBuffer>, kMaxSounds> loadedBuffers;
    std::array<int, kMaxSounds> sourceDataSizes{};
    std::array<double, kMaxSounds> defaultVolumes{};
    std::array<int, kMaxSounds> defaultPans{};
    std::array<std::unique_ptr<DSoundInstance>, kMaxInstances> activeInstances;
    double masterVolume = 1.0;
    uint32_t lastReclaimTime = 0;
    std::shared_ptr<SoundOutput> output;
    std::shared_ptr<Mixer> directSound;
    bool haveFMod = false;
    Clock* clock = nullptr;
    PlatformWindow* window = nullptr;
    /// The master volume kept while there is no mixer to hold it.
    double silentMasterVolume = 1.0;
};

}  // namespace Kesto
