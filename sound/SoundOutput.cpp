/*
 * Ties the mixer's lifetime to both its users and the card's callback, and hands every caller of
 * Acquire the same output while at least one of them still holds it.
 */
#include "sound/SoundOutput.h"

#include "platform/AudioDevice.h"

#include <mutex>

namespace Kesto {

SoundOutput::SoundOutput() : mixer(std::make_shared<Mixer>()), device(std::make_unique<AudioDevice>()) {
    // The callback holds its own reference to the mixer instead of reaching through `this`.
    std::shared_ptr<Mixer> target = mixer;
    if (!device->Open([target](int16_t* out, size_t frames) { target->Mix(out, frames); }, deviceError)) {
        device.reset();
    }
}

SoundOutput::~SoundOutput() {
    // Stop the callbacks before the mixer can go away.
    if (device) device->Close();
}

bool SoundOutput::DeviceOpen() const { return device != nullptr && device->IsOpen(); }

std::shared_ptr<SoundOutput> SoundOutput::Acquire() {
    static std::mutex mutex;
    static std::weak_ptr<SoundOutput> shared;
    // Held through construction, so two threads cannot both open the card.
    std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<SoundOutput> output = shared.lock();
    if (!output) {
        output.reset(new SoundOutput());
        shared = output;
    }
    return output;
}

}  // namespace Kesto
