/*
 * Songs are kept as records by id, each playing either a module or a decoded sample. Here the
 * module's handle is in streamHandle and the sample's in musicHandle, so a nonzero streamHandle is
 * the test that picks the channel throughout. A channel's volume is the product of a scale for its
 * kind, the master volume and the record's volume, so a change to the master or record volume has
 * to go through SetChannelVolume. Fades store a step that takes effect only as Update is called.
 */
#include "sound/FModMusicInterface.h"

#include "sound/SoundFile.h"

#include <algorithm>
#include <cmath>

namespace Kesto {

namespace {
// The library's full volumes.
constexpr double kModuleFullVolume = 256.0;
constexpr double kSampleFullVolume = 255.0;

// Rounds down to one of the library's whole steps and returns a fraction: 76.8 of 256 becomes 76,
// then about 0.297. The negated test sends NaN to 0 as well.
double LibraryVolume(double value, double full) {
    const double level = std::trunc(value);
    if (!(level > 0.0)) return 0.0;
    return std::min(level, full) / full;
}
}  // namespace

FModMusicInterface::FModMusicInterface(PlatformWindow* window, std::shared_ptr<MusicPlayer> ownPlayer)
    : player(std::move(ownPlayer)) {
    (void)window;
    if (!player) player = MusicPlayer::AcquireShared(MusicPlayer::Backend::FMod);
}

FModMusicInterface::~FModMusicInterface() {
    // The player may be shared and outlive this object, so its channels have to be given back
    // here.
    for (auto& [id, info] : musicMap) {
        player->Free(info.musicHandle);
        player->Free(info.streamHandle);
    }
}

MusicInfo* FModMusicInterface::Find(int id) {
    auto it = musicMap.find(id);
    return it != musicMap.end() ? &it->second : nullptr;
}

const MusicInfo* FModMusicInterface::GetSongInfo(int id) const {
    auto it = musicMap.find(id);
    return it != musicMap.end() ? &it->second : nullptr;
}

bool FModMusicInterface::LoadSong(int id, const std::string& fileName) {
    MusicInfo info;
    info.streamHandle = player->LoadModule(fileName);
    if (info.streamHandle == 0) return false;
    // As with a sample, an id already in use keeps its song; the new channel is freed and the call
    // still succeeds.
    if (!musicMap.emplace(id, info).second) player->Free(info.streamHandle);
    return true;
}

// Takes a name without an extension. The cached WAV is tried first, and the Ogg file is decoded
// only when that fails.
bool FModMusicInterface::LoadSample(const std::string& fileName, std::shared_ptr<SoundBuffer>& out) {
    const std::string cached = SoundFile::CachedName(fileName);
    if (SoundFile::ReadWav(cached, out)) return true;
    if (!SoundFile::ReadOgg(fileName + ".ogg", out)) {
        // Clears what a failed reader may have left, so the caller gets either a whole sample or
        // null.
        out.reset();
        return false;
    }
    // A cache that cannot be written only costs the decoding next time.
    (void)SoundFile::WriteWav(cached, *out, nullptr);
    return true;
}

bool FModMusicInterface::StoreSample(int id, std::shared_ptr<SoundBuffer> sample, uint32_t loopStart,
                                     uint32_t loopEnd, bool loop) {
    MusicInfo info;
    // Kept in the record because looping is applied to the channel only when PlaySample starts it.
    info.loop = loop;
    info.musicHandle = player->CreateSample(std::move(sample), loopStart, loopEnd);
    if (info.musicHandle == 0) return false;
    if (!musicMap.emplace(id, info).second) player->Free(info.musicHandle);
    return true;
}

bool FModMusicInterface::LoadSampleMusic(int id, const std::string& fileName, bool loop) {
    std::shared_ptr<SoundBuffer> sample;
    if (!LoadSample(fileName, sample)) return false;
    return StoreSample(id, std::move(sample), 0, 0, loop);
}

// Joins two samples into one, so that the intro plays once and the loop covers only the second
// part. An intro of 1000 frames and a body of 4000 give a loop from frame 1000 to 5000.
bool FModMusicInterface::LoadIntroLoopMusic(int id, const std::string& first, const std::string& second, bool loop) {
    std::shared_ptr<SoundBuffer> intro;
    std::shared_ptr<SoundBuffer> body;
    if (!LoadSample(first, intro) || !LoadSample(second, body)) return false;
    // The raw bytes are joined without conversion, so rate, channels and sample width must all
    // agree.
    if (intro->samplesPerSecond != body->samplesPerSecond || intro->channels != body->channels ||
        intro->bitsPerSample != body->bitsPerSample) {
        return false;
    }
    const auto introFrames = static_cast<uint32_t>(intro->Frames());
    const auto bodyFrames = static_cast<uint32_t>(body->Frames());
    auto combined = std::make_shared<SoundBuffer>(*intro);
    // Sized to whole frames, so that the body begins exactly at frame introFrames, where the loop
    // starts. Stray bytes at the end of the intro would shift each following sample.
    combined->data.resize(static_cast<size_t>(introFrames) * static_cast<size_t>(intro->BlockAlign()));
    combined->data.insert(combined->data.end(), body->data.begin(),
                          body->data.begin() + static_cast<std::ptrdiff_t>(bodyFrames) * body->BlockAlign());
    return StoreSample(id, std::move(combined), introFrames, introFrames + bodyFrames, loop);
}

void FModMusicInterface::SetChannelVolume(const MusicInfo& info) {
    if (info.streamHandle != 0) {
        player->SetVolume(info.streamHandle,
                          LibraryVolume(moduleVolumeScale * masterVolume * info.volume, kModuleFullVolume));
    } else {
        player->SetVolume(info.musicHandle,
                          LibraryVolume(sampleVolumeScale * masterVolume * info.volume, kSampleFullVolume));
    }
}

void FModMusicInterface::PlaySample(const MusicInfo& info) {
    player->Stop(info.musicHandle);
    player->Restart(info.musicHandle);
    // Looping follows the flag given at load, not an argument of the play call.
    player->SetLooping(info.musicHandle, info.loop);
    player->Start(info.musicHandle);
}

void FModMusicInterface::PlaySong(int id, int offset, bool noLoop) {
    MusicInfo* info = Find(id);
    if (info == nullptr) return;
    // Play starts at the level limit, and the zero step makes Update leave the song alone.
    info->volume = info->levelLimit;
    info->fadeStep = 0.0;
    if (info->streamHandle != 0) {
        SetChannelVolume(*info);
        player->SetLooping(info->streamHandle, !noLoop);
        player->Stop(info->streamHandle);
        player->Restart(info->streamHandle);
        player->Start(info->streamHandle);
        player->SetOrder(info->streamHandle, offset);
    } else {
        PlaySample(*info);
        SetChannelVolume(*info);
    }
}

// The record's volume is kept as the starting point. A song that is still playing is not
// restarted, so a fade-out can be turned round into a fade-in without a break.
void FModMusicInterface::FadeSongIn(int id, int offset, double speed, bool noLoop) {
    MusicInfo* info = Find(id);
    if (info == nullptr) return;
    info->fadeStep = speed;
    if (info->streamHandle != 0) {
        SetChannelVolume(*info);
        player->SetLooping(info->streamHandle, !noLoop);
        if (!player->IsPlaying(info->streamHandle)) {
            player->Restart(info->streamHandle);
            player->Start(info->streamHandle);
        }
        // An offset of -1 leaves the position alone; for a module that was not playing, that is
        // the start.
        if (offset != -1) player->SetOrder(info->streamHandle, offset);
    } else {
        if (!player->IsPlaying(info->musicHandle)) PlaySample(*info);
        SetChannelVolume(*info);
    }
}

void FModMusicInterface::StopSong(int id) {
    MusicInfo* info = Find(id);
    if (info == nullptr) return;
    // A later FadeSongIn then climbs from silence.
    info->volume = 0.0;
    player->Stop(info->streamHandle != 0 ? info->streamHandle : info->musicHandle);
}

void FModMusicInterface::PauseSong(int id) {
    if (MusicInfo* info = Find(id)) player->SetPaused(info->streamHandle != 0 ? info->streamHandle : info->musicHandle, true);
}

void FModMusicInterface::ResumeSong(int id) {
    if (MusicInfo* info = Find(id)) player->SetPaused(info->streamHandle != 0 ? info->streamHandle : info->musicHandle, false);
}

void FModMusicInterface::StopAllSongs() {
    // StopSong looks each id up again but does not change the map's entries, so the loop stays
    // valid.
    for (auto& [id, info] : musicMap) StopSong(id);
}

void FModMusicInterface::FadeSongOut(int id, bool stopWhenDone, double speed) {
    MusicInfo* info = Find(id);
    if (info == nullptr) return;
    info->stopAfterFade = stopWhenDone;
    // Speed is given as a positive amount and stored negated, since a positive step is a fade-in.
    info->fadeStep = -speed;
}

void FModMusicInterface::FadeAllSongsOut(bool stopWhenDone, double speed) {
    for (auto& [id, info] : musicMap) {
        info.stopAfterFade = stopWhenDone;
        info.fadeStep = -speed;
    }
}

void FModMusicInterface::SetSongLevel(int id, double volume) {
    MusicInfo* info = Find(id);
    if (info == nullptr) return;
    // A fade in progress is not cancelled and continues from this level.
    info->volume = volume;
    SetChannelVolume(*info);
}

// A sample song answers for its own channel; asking the module of a song
// that has none would always say no.
bool FModMusicInterface::IsPlaying(int id) {
    MusicInfo* info = Find(id);
    if (info == nullptr) return false;
    return player->IsPlaying(info->streamHandle != 0 ? info->streamHandle : info->musicHandle);
}

void FModMusicInterface::SetVolume(double volume) {
    masterVolume = volume;
    // The master volume is part of each channel's own volume, so every loaded song must be sent
    // its level again.
    for (auto& [id, info] : musicMap) SetChannelVolume(info);
}

void FModMusicInterface::Update() {
    for (auto& [id, info] : musicMap) {
        if (info.fadeStep == 0.0) continue;
        // The stop comes first and the new level is sent either way, so the channel ends up
        // matching the record.
        if (info.AdvanceFade()) player->Stop(info.streamHandle != 0 ? info.streamHandle : info.musicHandle);
        SetChannelVolume(info);
    }
}

}  // namespace Kesto
