/*
 * Loaded sounds sit in a table indexed by id, and CreateInstance hands out players for them from a
 * fixed table of slots. An instance shares the sound's data and takes the id's default pan and
 * volume when it is made. The manager owns the instances, so a returned pointer is valid only
 * until its slot is cleared, which happens once the instance reports itself freed or when all are
 * dropped. A null mixer is a normal state that the methods handle by doing the bookkeeping without
 * sound.
 */
#include "sound/DSoundManager.h"

#include "sound/DSoundInstance.h"
#include "sound/SoundFile.h"
#include "sound/SoundOutput.h"

#include "platform/Clock.h"

#include <algorithm>
#include <cmath>

namespace Kesto {

namespace {
constexpr int kSilence = -10000;
constexpr uint32_t kReclaimIntervalMs = 1000;
}  // namespace

DSoundManager::DSoundManager(PlatformWindow* ownerWindow, bool useFMod)
    : clock(&SystemClock::Instance()), window(ownerWindow) {
    // The array starts out as zeros, which as a volume factor would make every sound silent.
    defaultVolumes.fill(1.0);
    // MP3 needs a decoder this build does not link, whatever `useFMod` says.
    (void)useFMod;
    haveFMod = false;
    if (window != nullptr) {
        output = SoundOutput::Acquire();
        if (output->DeviceOpen()) {
            directSound = output->GetMixer();
        } else {
            // Without an open device the output is let go and directSound stays null, which is
            // what marks the manager as silent.
            output.reset();
        }
    }
    lastReclaimTime = clock->GetTickCount();
}

DSoundManager::DSoundManager(std::shared_ptr<Mixer> mixer, Clock* sweepClock)
    : directSound(std::move(mixer)), clock(sweepClock != nullptr ? sweepClock : &SystemClock::Instance()) {
    defaultVolumes.fill(1.0);
    lastReclaimTime = clock->GetTickCount();
}

DSoundManager::~DSoundManager() {
    // Instances must go while the mixer is still held, because their destructors reach it through
    // this manager. Leaving them to member destruction would be too late: directSound is declared
    // after activeInstances and so is destroyed first.
    FreeAllInstances();
    FreeAllSounds();
}

bool DSoundManager::Initialized() { return directSound != nullptr; }

int DSoundManager::VolumeToHundredths(double volume) {
    // A logarithmic curve: 1.0 gives 0, 0.5 gives -605, and 0 gives -2333, which falls under the
    // -2000 cutoff and becomes full silence. The cutoff lies at a volume of about 0.043.
    const double level = std::trunc((std::log10(volume * 9.0 + 1.0) - 1.0) * 2333.0);
    // Also catches NaN and the -infinity of volume -1/9 and below.
    if (!(level >= -2000.0)) return kSilence;
    // Our device, like the original, cannot amplify.
    if (level > 0.0) return 0;
    return static_cast<int>(level);
}

double DSoundManager::HundredthsToGain(int hundredths) {
    if (hundredths <= kSilence) return 0.0;
    // Twenty decibels are a factor of ten, hence 2000 hundredths: -605 gives about 0.498.
    return std::pow(10.0, static_cast<double>(hundredths) / 2000.0);
}

void DSoundManager::StoreLoaded(unsigned id, std::shared_ptr<SoundBuffer> sound) {
    // The size is read before the pointer is moved away on the next line, and capped to fit an
    // int.
    sourceDataSizes[id] = static_cast<int>(std::min<size_t>(sound->data.size(), INT32_MAX));
    loadedBuffers[id] = std::move(sound);
}

bool DSoundManager::LoadSoundFromMemory(unsigned id, std::shared_ptr<SoundBuffer> sound) {
    // Checked before the id is cleared, so a rejected sound leaves the earlier one in place.
    if (id >= kMaxSounds || !sound || !sound->IsPlayableFormat()) return false;
    FreeSound(id);
    if (!directSound) return true;
    StoreLoaded(id, std::move(sound));
    return true;
}

bool DSoundManager::LoadSound(unsigned id, const std::string& name) {
    if (id >= kMaxSounds) return false;
    // The old sound goes first, so after a failed load the id no longer holds it. A silent manager
    // stops after this and reports success.
    FreeSound(id);
    if (!directSound) return true;

    const std::string cached = SoundFile::CachedName(name);
    // Each reader that got as far as the data leaves what it read in the id,
    // even when the data was cut short.
    auto attempt = [&](bool (*reader)(std::string_view, std::shared_ptr<SoundBuffer>&), const std::string& file) {
        std::shared_ptr<SoundBuffer> sound;
        const bool loaded = reader(file, sound);
        if (sound) StoreLoaded(id, sound);
        return loaded;
    };
    // The cached copy is tried before the plain WAV file, and either one ends the search without
    // writing a cache.
    if (attempt(&SoundFile::ReadWav, cached) || attempt(&SoundFile::ReadWav, name + ".wav")) return true;

    // Decoded formats, in the order they are tried; these get a cache.
    const struct {
        const char* extension;
        bool (*reader)(std::string_view, std::shared_ptr<SoundBuffer>&);
    } decoded[] = {{".ogg", &SoundFile::ReadOgg}, {".au", &SoundFile::ReadSunAudio}};
    std::string source;
    for (const auto& format : decoded) {
        if (attempt(format.reader, name + format.extension)) {
            // Doubles as the success mark: it stays empty when no decoder managed the file.
            source = name + format.extension;
            break;
        }
    }
    if (source.empty()) return false;
    // A cache that cannot be written only costs the decoding next time.
    (void)SoundFile::WriteWav(cached, *loadedBuffers[id], &source);
    return true;
}

void DSoundManager::FreeSound(unsigned id) {
    if (id >= kMaxSounds) return;
    // Drops only the table's reference; instances still playing the sound keep the data alive
    // through their own.
    loadedBuffers[id].reset();
    sourceDataSizes[id] = 0;
}

void DSoundManager::SetVolume(double volume) {
    masterVolume = volume;
    // Playing instances are recalculated at once, whereas the per-id defaults are read only when
    // an instance is created.
    for (auto& instance : activeInstances) {
        if (instance) instance->RecomputeVolume();
    }
}

bool DSoundManager::SetDefaultVolume(unsigned id, double volume) {
    if (id >= kMaxSounds) return false;
    defaultVolumes[id] = volume;
    return true;
}

bool DSoundManager::SetDefaultPan(unsigned id, int pan) {
    if (id >= kMaxSounds) return false;
    defaultPans[id] = pan;
    return true;
}

void DSoundManager::ReclaimIdleSlots() {
    for (auto& instance : activeInstances) {
        if (instance && instance->IsFreed()) instance.reset();
    }
}

int DSoundManager::FindIdleSlot() {
    const uint32_t now = clock->GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x400 is
    // 0x500, or 1280 ms, so a sweep is due.
    if (now - lastReclaimTime > kReclaimIntervalMs) {
        ReclaimIdleSlots();
        lastReclaimTime = now;
    }
    for (int slot = 0; slot < kMaxInstances; ++slot) {
        auto& instance = activeInstances[static_cast<size_t>(slot)];
        if (!instance) return slot;
        // Finished slots are also caught here between sweeps, so a free slot need not wait for the
        // interval.
        if (instance->IsFreed()) {
            instance.reset();
            return slot;
        }
    }
    // Every slot is in use; no playing sound is cut off to make room.
    return -1;
}

SoundInstance* DSoundManager::CreateInstance(unsigned id) {
    if (id >= kMaxSounds) return nullptr;
    const int slot = FindIdleSlot();
    if (slot < 0) return nullptr;
    std::shared_ptr<const SoundBuffer> source;
    if (directSound) {
        source = loadedBuffers[id];
        // An empty id fails only when there is a mixer. A silent manager returns a voiceless
        // instance, so callers can go on as usual.
        if (!source) return nullptr;
    }
    auto& instance = activeInstances[static_cast<size_t>(slot)];
    instance = std::make_unique<DSoundInstance>(this, std::move(source));
    instance->SetDefaultPan(defaultPans[id]);
    instance->SetDefaultVolume(defaultVolumes[id]);
    return instance.get();
}

void DSoundManager::FreeAllSounds() {
    for (unsigned id = 0; id < kMaxSounds; ++id) FreeSound(id);
}

void DSoundManager::FreeAllInstances() {
    for (auto& instance : activeInstances) instance.reset();
}

double DSoundManager::GetMasterVolume() {
    // This level belongs to the mixer and is separate from masterVolume, which is multiplied into
    // each instance.
    return directSound ? directSound->GetMasterGain() : silentMasterVolume;
}

void DSoundManager::SetMasterVolume(double volume) {
    if (directSound) {
        directSound->SetMasterGain(volume);
    } else {
        // NaN is tested first because clamp would pass it through.
        silentMasterVolume = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    }
}

void DSoundManager::AttachToWindow(PlatformWindow* newWindow, bool windowed) {
    // Our output does not belong to a window; the window is only noted.
    (void)windowed;
    window = newWindow;
}

void DSoundManager::StopAllSounds() {
    for (auto& instance : activeInstances) {
        if (!instance) continue;
        // Stop clears the auto-release flag. Restoring it lets IsFreed reclaim the slot later;
        // otherwise the stopped instance would hold it until released.
        const bool autoRelease = instance->freeWhenDone;
        instance->Stop();
        instance->freeWhenDone = autoRelease;
    }
}

int DSoundManager::GetSourceDataSize(unsigned id) const { return id < kMaxSounds ? sourceDataSizes[id] : 0; }

bool DSoundManager::HasSound(unsigned id) const { return id < kMaxSounds && loadedBuffers[id] != nullptr; }

int DSoundManager::GetInstanceCount() const {
    // Counts finished instances too, as long as their slots have not been reclaimed.
    return static_cast<int>(std::count_if(activeInstances.begin(), activeInstances.end(),
                                          [](const auto& instance) { return instance != nullptr; }));
}

}  // namespace Kesto
