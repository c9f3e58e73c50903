#include "platform/AudioDevice.h"
#include "platform/Threads.h"

#include <SDL.h>

#include <cstring>

namespace Kesto {

AudioDevice::~AudioDevice() { Close(); }

bool AudioDevice::Open(FillFunction fillFunction, std::string& error) {
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL_InitSubSystem(audio): ") + SDL_GetError();
        return false;
    }
    fill = std::move(fillFunction);
    SDL_AudioSpec wanted{};
    wanted.freq = kSampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = kChannels;
    // About 23 ms per buffer: short enough that a volume change is heard at
    // once, long enough that a busy frame does not starve the card.
    wanted.samples = 1024;
    wanted.callback = &AudioDevice::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: the mixer produces exactly this format.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (id == 0) {
        error = std::string("SDL_OpenAudioDevice: ") + SDL_GetError();
        fill = nullptr;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    deviceId = id;
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void AudioDevice::Close() {
    if (deviceId == 0) return;
    // SDL_CloseAudioDevice waits for a running callback to return.
    SDL_CloseAudioDevice(deviceId);
    deviceId = 0;
    fill = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioDevice::Callback(void* user, uint8_t* stream, int length) {
    auto* self = static_cast<AudioDevice*>(user);
    // SDL's audio thread is not ours to start: it gets its signal stack at
    // its first call, so an overflow while mixing is still reported.
    thread_local bool signalStackReady = false;
    if (!signalStackReady) {
        Threads::PrepareSignalStack();
        signalStackReady = true;
    }
    const size_t frames = static_cast<size_t>(length) / (sizeof(int16_t) * kChannels);
    if (self->fill) {
        self->fill(reinterpret_cast<int16_t*>(stream), frames);
    } else {
        std::memset(stream, 0, static_cast<size_t>(length));
    }
}

}  // namespace Kesto
