/*
 * Keeps a table of numbered channels and turns each control call into mixer calls. A channel is
 * backed either by a mixer voice, for samples, or by a mixer stream, for modules and decoded
 * files; a nonzero voiceId selects the voice path everywhere. Loading builds the source, registers
 * it with the mixer, stores the channel and then sets its gain. Calls that reach into a module or
 * stream object directly run inside the mixer's WithLock, because the mixer holds the same object.
 * An unknown handle does nothing, or answers false or -1.
 */
#include "sound/MusicPlayer.h"

#include "sound/ModuleStream.h"
#include "sound/PcmStream.h"
#include "sound/SoundOutput.h"

#include "platform/FileSystem.h"

#include <mutex>
#include <vector>

namespace Kesto {

MusicPlayer::MusicPlayer(std::shared_ptr<Mixer> playMixer) : mixer(std::move(playMixer)) {}

// The mixer is shared and may outlive the player, so each voice and stream has to be taken out of
// it here. Free() erases the entry, which is why the loop asks for begin() afresh instead of
// advancing an iterator.
MusicPlayer::~MusicPlayer() {
    while (!channels.empty()) Free(channels.begin()->first);
}

// The slots hold weak pointers, so a player lives only as long as its users and the next call
// after the last release makes a new one. The mutex covers lookup and creation together; two
// callers arriving at once get the same player.
std::shared_ptr<MusicPlayer> MusicPlayer::AcquireShared(Backend backend) {
    static std::mutex mutex;
    static std::weak_ptr<MusicPlayer> shared[2];
    std::lock_guard<std::mutex> lock(mutex);
    std::weak_ptr<MusicPlayer>& slot = shared[backend == Backend::Bass ? 0 : 1];
    std::shared_ptr<MusicPlayer> player = slot.lock();
    if (!player) {
        std::shared_ptr<SoundOutput> output = SoundOutput::Acquire();
        player = std::make_shared<MusicPlayer>(output->GetMixer());
        player->output = std::move(output);
        slot = player;
    }
    return player;
}

// Handles count up from 1 and are not reused after Free(), so a stale handle finds nothing instead
// of somebody else's channel.
MusicPlayer::Handle MusicPlayer::Add(Channel channel) {
    const Handle handle = nextHandle++;
    channels.emplace(handle, std::move(channel));
    return handle;
}

// The pointer stays good while other channels come and go, since map entries do not move; it dies
// when this channel is freed.
MusicPlayer::Channel* MusicPlayer::Find(Handle handle) {
    auto it = channels.find(handle);
    return it != channels.end() ? &it->second : nullptr;
}

const MusicPlayer::Channel* MusicPlayer::Find(Handle handle) const {
    auto it = channels.find(handle);
    return it != channels.end() ? &it->second : nullptr;
}

MusicPlayer::Handle MusicPlayer::LoadModule(std::string_view file) {
    std::vector<uint8_t> bytes;
    if (!FileSystem::ReadFile(file, bytes)) return 0;
    Channel channel;
    channel.module = ModuleStream::Load(bytes);
    if (!channel.module) return 0;
    channel.streamId = mixer->AddStream(channel.module);
    const Handle handle = Add(std::move(channel));
    // Goes through the map because the local channel was moved away. Without this step a global
    // volume set earlier would not reach the new channel.
    ApplyGain(channels.at(handle));
    return handle;
}

MusicPlayer::Handle MusicPlayer::LoadStream(std::string_view file) {
    Channel channel;
    channel.stream = PcmStream::Open(file);
    if (!channel.stream) return 0;
    channel.streamId = mixer->AddStream(channel.stream);
    const Handle handle = Add(std::move(channel));
    ApplyGain(channels.at(handle));
    return handle;
}

MusicPlayer::Handle MusicPlayer::CreateSample(std::shared_ptr<const SoundBuffer> sample, uint32_t loopStart,
                                              uint32_t loopEnd) {
    Channel channel;
    channel.voiceId = mixer->CreateVoice(std::move(sample));
    // Voice id 0 means failure here and "this is a stream" in the other methods, so such a channel
    // must not be stored.
    if (channel.voiceId == 0) return 0;
    mixer->SetVoiceLoopPoints(channel.voiceId, loopStart, loopEnd);
    const Handle handle = Add(std::move(channel));
    ApplyGain(channels.at(handle));
    return handle;
}

void MusicPlayer::Free(Handle handle) {
    auto it = channels.find(handle);
    if (it == channels.end()) return;
    if (it->second.voiceId != 0) mixer->DestroyVoice(it->second.voiceId);
    if (it->second.streamId != 0) mixer->RemoveStream(it->second.streamId);
    channels.erase(it);
}

void MusicPlayer::Start(Handle handle) {
    Channel* channel = Find(handle);
    if (channel == nullptr) return;
    if (channel->voiceId != 0) {
        mixer->PlayVoice(channel->voiceId, channel->looping);
        return;
    }
    // An ended PcmStream renders nothing until it is rewound, so this has to come before
    // PlayStream().
    mixer->WithLock([&] {
        if (channel->module && channel->module->Ended()) channel->module->Restart();
        if (channel->stream && channel->stream->Ended()) channel->stream->Rewind();
    });
    mixer->PlayStream(channel->streamId);
}

void MusicPlayer::Stop(Handle handle) {
    const Channel* channel = Find(handle);
    if (channel == nullptr) return;
    if (channel->voiceId != 0) {
        mixer->StopVoice(channel->voiceId);
    } else {
        mixer->StopStream(channel->streamId);
    }
}

void MusicPlayer::SetPaused(Handle handle, bool paused) {
    const Channel* channel = Find(handle);
    if (channel == nullptr) return;
    if (channel->voiceId != 0) {
        mixer->SetVoicePaused(channel->voiceId, paused);
    } else {
        mixer->SetStreamPaused(channel->streamId, paused);
    }
}

bool MusicPlayer::IsPlaying(Handle handle) const {
    const Channel* channel = Find(handle);
    if (channel == nullptr) return false;
    if (channel->voiceId != 0) return mixer->IsVoicePlaying(channel->voiceId);
    return mixer->IsStreamPlaying(channel->streamId);
}

// Moves the position only; whether the channel is playing is left alone.
void MusicPlayer::Restart(Handle handle) {
    Channel* channel = Find(handle);
    if (channel == nullptr) return;
    if (channel->voiceId != 0) {
        mixer->SetVoicePosition(channel->voiceId, 0);
        return;
    }
    mixer->WithLock([&] {
        if (channel->module) channel->module->Restart();
        if (channel->stream) channel->stream->Rewind();
    });
}

void MusicPlayer::SetLooping(Handle handle, bool looping) {
    Channel* channel = Find(handle);
    if (channel == nullptr) return;
    // Remembered because Start() passes it to PlayVoice() each time; modules and streams keep a
    // flag of their own.
    channel->looping = looping;
    if (channel->voiceId != 0) {
        mixer->SetVoiceLooping(channel->voiceId, looping);
        return;
    }
    mixer->WithLock([&] {
        if (channel->module) channel->module->SetLooping(looping);
        if (channel->stream) channel->stream->SetLooping(looping);
    });
}

bool MusicPlayer::SetOrder(Handle handle, int order) {
    Channel* channel = Find(handle);
    if (channel == nullptr || !channel->module) return false;
    bool moved = false;
    mixer->WithLock([&] { moved = channel->module->SetOrder(order); });
    return moved;
}

int MusicPlayer::GetOrder(Handle handle) const {
    const Channel* channel = Find(handle);
    if (channel == nullptr || !channel->module) return -1;
    int order = -1;
    mixer->WithLock([&] { order = channel->module->GetCurrentOrder(); });
    return order;
}

void MusicPlayer::SetVolume(Handle handle, double volume) {
    Channel* channel = Find(handle);
    if (channel == nullptr) return;
    channel->volume = volume;
    ApplyGain(*channel);
}

void MusicPlayer::SetAmplification(Handle handle, double amplification) {
    Channel* channel = Find(handle);
    if (channel == nullptr) return;
    channel->amplification = amplification;
    ApplyGain(*channel);
}

void MusicPlayer::SetGlobalVolumes(double modules, double streams) {
    moduleVolume = modules;
    streamVolume = streams;
    // Samples are visited too, but their gain comes out unchanged.
    for (const auto& [handle, channel] : channels) ApplyGain(channel);
}

// A module at volume 0.5, amplification 2 and module volume 0.8 gets 0.5 x 2 x 0.8 = 0.8. There is
// no upper limit here.
void MusicPlayer::ApplyGain(const Channel& channel) {
    double gain = channel.volume * channel.amplification;
    if (channel.module) gain *= moduleVolume;
    if (channel.stream) gain *= streamVolume;
    // Written as a negated test so that NaN becomes silence as well as negative products.
    if (!(gain > 0.0)) gain = 0.0;
    if (channel.voiceId != 0) {
        mixer->SetVoiceGain(channel.voiceId, static_cast<float>(gain), static_cast<float>(gain));
    } else {
        mixer->SetStreamGain(channel.streamId, static_cast<float>(gain));
    }
}

}  // namespace Kesto
