/*
 * Songs live in a map from id to record, and each request looks up the record and turns it into
 * calls on a player handle. The file extension chosen at load time decides whether the record
 * holds a stream handle or a module handle, and HandleOf hides that difference from code that
 * treats both alike. The record's volume is the working value, and SetChannelVolume passes it on
 * to the channel. Fades only store a step in the record, so nothing changes until Update is
 * called, once per step. The player can be shared, so channels are freed here explicitly.
 */
#include "sound/BassMusicInterface.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Kesto {

namespace {

// Whole percents, truncated, as the library's volume arguments were.
double Percent(double value) {
    // Cuts to a whole percent before scaling back: 0.509 gives 50.9, then 50, then 0.5.
    const double percent = std::trunc(value * 100.0);
    // Written as a negated test so that NaN ends up at 0.0 together with negative values and
    // anything below one percent.
    if (!(percent > 0.0)) return 0.0;
    return std::min(percent, 100.0) / 100.0;
}

// Looks only at what follows the last dot, ignoring case, so "Theme.OGG" is a stream. A name
// without a dot counts as a module.
bool IsStreamFile(const std::string& fileName) {
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string extension = fileName.substr(dot + 1);
    // The cast to unsigned char matters: tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "wav" || extension == "ogg" || extension == "mp3";
}

}  // namespace

BassMusicInterface::BassMusicInterface(PlatformWindow* window, std::shared_ptr<MusicPlayer> ownPlayer)
    : player(std::move(ownPlayer)) {
    // The output does not depend on the window, and starting it leaves the
    // master volume as it was.
    (void)window;
    if (!player) player = MusicPlayer::AcquireShared(MusicPlayer::Backend::Bass);
}

BassMusicInterface::~BassMusicInterface() { UnloadAllSongs(); }

MusicInfo* BassMusicInterface::Find(int id) {
    auto it = musicMap.find(id);
    return it != musicMap.end() ? &it->second : nullptr;
}

const MusicInfo* BassMusicInterface::GetSongInfo(int id) const {
    auto it = musicMap.find(id);
    return it != musicMap.end() ? &it->second : nullptr;
}

// Handle 0 means "no channel". With both fields empty the result is 0, which LoadSong uses as its
// failure test.
MusicPlayer::Handle BassMusicInterface::HandleOf(const MusicInfo& info) {
    return info.musicHandle != 0 ? info.musicHandle : info.streamHandle;
}

void BassMusicInterface::SetChannelVolume(const MusicInfo& info, double volume) {
    player->SetVolume(HandleOf(info), Percent(volume));
}

bool BassMusicInterface::LoadSong(int id, const std::string& fileName) {
    MusicInfo info;
    if (IsStreamFile(fileName)) {
        info.streamHandle = player->LoadStream(fileName);
    } else {
        info.musicHandle = player->LoadModule(fileName);
    }
    // A failed load returns before the map is touched, so a song already under this id is
    // unaffected.
    if (HandleOf(info) == 0) return false;
    info.fileName = fileName;
    // An id already loaded keeps its song; the new channel is let go.
    if (!musicMap.emplace(id, info).second) player->Free(HandleOf(info));
    // Also true for an id that was already taken, so true does not mean that this file is the one
    // that will play.
    return true;
}

// Swaps in the changed file for every record that uses it, since one file can be loaded under
// several ids. Paths are compared with backslashes turned into slashes. Returns how many songs
// were replaced; a file that fails to load adds a problem and leaves that song as it was.
int BassMusicInterface::ReloadSongFile(const std::string& fileName, std::vector<std::string>& problems) {
    auto native = [](std::string name) {
        for (char& c : name)
            if (c == '\\') c = '/';
        return name;
    };
    const std::string changed = native(fileName);
    int reloaded = 0;
    for (auto& [id, info] : musicMap) {
        if (native(info.fileName) != changed) continue;
        const bool stream = info.streamHandle != 0;
        // The new channel is loaded before the old one is freed, so a failed load leaves the old
        // one playing. The kind is taken from the old record, which keeps the fresh handle in the
        // same field.
        const MusicPlayer::Handle fresh = stream ? player->LoadStream(info.fileName) : player->LoadModule(info.fileName);
        if (fresh == 0) {
            problems.push_back(changed + ":1: Failed to load music: " + info.fileName);
            continue;
        }
        const MusicPlayer::Handle old = HandleOf(info);
        // Playing state and order have to be read before Free, after which the old handle is gone.
        const bool playing = player->IsPlaying(old);
        const int order = stream ? -1 : player->GetOrder(old);
        player->Free(old);
        (stream ? info.streamHandle : info.musicHandle) = fresh;
        // The fresh channel knows nothing of the song's current level, so it is sent again from
        // the record.
        SetChannelVolume(info, info.volume);
        if (playing) {
            // PlaySong and FadeSongIn store noLoop in stopAfterFade, which lets the looping choice
            // be rebuilt here.
            player->SetLooping(fresh, !info.stopAfterFade);
            player->Restart(fresh);
            // A module goes on at the order it was playing, if the new one has it.
            if (order > 0) (void)player->SetOrder(fresh, order);
            player->Start(fresh);
        }
        ++reloaded;
    }
    return reloaded;
}

// The rewind comes before the jump to an order, so that the jump decides where play begins. An
// offset of 0 or less leaves the module at its start.
void BassMusicInterface::StartModule(const MusicInfo& info, int offset, bool noLoop) {
    player->SetLooping(info.musicHandle, !noLoop);
    player->Restart(info.musicHandle);
    if (offset > 0) player->SetOrder(info.musicHandle, offset);
    player->Start(info.musicHandle);
}

// A stream has no orders: any offset but -1 starts it over, -1 goes on from
// where it stopped.
void BassMusicInterface::StartStream(const MusicInfo& info, int offset, bool noLoop) {
    player->SetLooping(info.streamHandle, !noLoop);
    if (offset != -1) player->Restart(info.streamHandle);
    player->Start(info.streamHandle);
}

// Starts at the song's level limit and cancels a running fade, since Update skips records whose
// step is 0. Unknown ids are ignored here and in the other per-song calls.
void BassMusicInterface::PlaySong(int id, int offset, bool noLoop) {
    MusicInfo* info = Find(id);
    if (info == nullptr) return;
    info->volume = info->levelLimit;
    info->fadeStep = 0.0;
    info->stopAfterFade = noLoop;
    SetChannelVolume(*info, info->levelLimit);
    player->Stop(HandleOf(*info));
    if (info->musicHandle != 0) {
        StartModule(*info, offset, noLoop);
    } else {
        StartStream(*info, offset, noLoop);
    }
}

// Unlike PlaySong, keeps the record's current volume, so the fade starts from wherever the song
// was left; after StopSong that is 0.
void BassMusicInterface::FadeSongIn(int id, int offset, double speed, bool noLoop) {
    MusicInfo* info = Find(id);
    if (info == nullptr) return;
    info->fadeStep = speed;
    info->stopAfterFade = noLoop;
    player->Stop(HandleOf(*info));
    SetChannelVolume(*info, info->volume);
    if (info->musicHandle != 0) {
        // StartModule is bypassed because it rewinds, which would lose the position.
        if (offset == -1) {
            // Goes on from where the song stopped.
            player->SetLooping(info->musicHandle, !noLoop);
            player->Start(info->musicHandle);
        } else {
            StartModule(*info, offset, noLoop);
        }
    } else {
        StartStream(*info, offset, noLoop);
    }
}

void BassMusicInterface::StopSong(int id) {
    MusicInfo* info = Find(id);
    if (info == nullptr) return;
    // With the level at 0 a later FadeSongIn starts from silence, and FadeSongOut returns at once.
    info->volume = 0.0;
    player->Stop(HandleOf(*info));
}

void BassMusicInterface::PauseSong(int id) {
    if (MusicInfo* info = Find(id)) player->SetPaused(HandleOf(*info), true);
}

void BassMusicInterface::ResumeSong(int id) {
    if (MusicInfo* info = Find(id)) player->SetPaused(HandleOf(*info), false);
}

void BassMusicInterface::StopAllSongs() {
    for (auto& [id, info] : musicMap) {
        info.volume = 0.0;
        player->Stop(HandleOf(info));
    }
}

void BassMusicInterface::UnloadSong(int id) {
    MusicInfo* info = Find(id);
    if (info == nullptr) return;
    StopSong(id);
    player->Free(HandleOf(*info));
    // The erase comes last: info points into the map and is invalid afterwards.
    musicMap.erase(id);
}

void BassMusicInterface::UnloadAllSongs() {
    StopAllSongs();
    for (auto& [id, info] : musicMap) player->Free(HandleOf(info));
    musicMap.clear();
}

void BassMusicInterface::PauseAllSongs() {
    for (auto& [id, info] : musicMap) player->SetPaused(HandleOf(info), true);
}

void BassMusicInterface::ResumeAllSongs() {
    for (auto& [id, info] : musicMap) player->SetPaused(HandleOf(info), false);
}

void BassMusicInterface::FadeSongOut(int id, bool stopWhenDone, double speed) {
    MusicInfo* info = Find(id);
    // A song at volume 0 has nothing to fade, so its stored step and stop flag are left alone.
    if (info == nullptr || info->volume == 0.0) return;
    info->stopAfterFade = stopWhenDone;
    info->fadeStep = -speed;
}

void BassMusicInterface::FadeAllSongsOut(bool stopWhenDone, double speed) {
    for (auto& [id, info] : musicMap) {
        info.stopAfterFade = stopWhenDone;
        info.fadeStep = -speed;
    }
}

void BassMusicInterface::SetSongLevel(int id, double volume) {
    MusicInfo* info = Find(id);
    if (info == nullptr) return;
    // The fade step is not cleared, so a fade in progress continues from the new level.
    info->volume = volume;
    SetChannelVolume(*info, volume);
}

void BassMusicInterface::SetSongLevelLimit(int id, double volume) {
    MusicInfo* info = Find(id);
    if (info == nullptr) return;
    info->levelLimit = volume;
    // A limit lowers the current volume but never raises it: with a limit of 0.5, a song at 0.8
    // drops to 0.5 and one at 0.3 stays there. PlaySong later starts at this limit.
    info->volume = std::min(info->volume, volume);
    SetChannelVolume(*info, info->volume);
}

bool BassMusicInterface::IsPlaying(int id) {
    MusicInfo* info = Find(id);
    return info != nullptr && player->IsPlaying(HandleOf(*info));
}

void BassMusicInterface::SetVolume(double volume) {
    const double percent = Percent(volume);
    player->SetGlobalVolumes(percent, percent);
}

// The library's amplification runs 0..100 with 50 as the module's own level.
void BassMusicInterface::SetSongAmplification(int id, double amplification) {
    MusicInfo* info = Find(id);
    if (info == nullptr) return;
    // Doubling maps the middle setting to unity: 0.5 gives a factor of 1.0, and 1.0 gives 2.0.
    player->SetAmplification(HandleOf(*info), Percent(amplification) * 2.0);
}

// Advances each active fade by one step per call, so how long a fade lasts depends on how often
// this is called.
void BassMusicInterface::Update() {
    for (auto& [id, info] : musicMap) {
        if (info.fadeStep == 0.0) continue;
        if (info.AdvanceFade()) player->Stop(HandleOf(info));
        // Sent even when the channel was just stopped, which keeps its volume equal to the
        // record's.
        SetChannelVolume(info, info.volume);
    }
}

}  // namespace Kesto
