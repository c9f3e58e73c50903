// Music the way the BASS back end plays it, on our mixer: files ending in
// .wav, .ogg or .mp3 are streams (WAV and Ogg Vorbis decode; MP3 does not in
// this build), anything else is a module for libopenmpt. Volumes are whole
// percents, as the library took them.
#pragma once

#include "sound/MusicInfo.h"
#include "sound/MusicInterface.h"
#include "sound/MusicPlayer.h"

#include <map>
#include <memory>

namespace Kesto {

class PlatformWindow;

/// Music the way the BASS back end plays it, on our mixer: files ending in
/// .wav, .ogg or .mp3 are streams (WAV and Ogg Vorbis decode; MP3 does not
/// in this build), anything else is a module for libopenmpt. Volumes are
/// whole percents, as the library took them.
class BassMusicInterface : public MusicInterface {
public:
    /// Plays through the program's audio output; `player` (tests) replaces it.
    explicit BassMusicInterface(PlatformWindow* window, std::shared_ptr<MusicPlayer> player = nullptr);
    ~BassMusicInterface() override;
    BassMusicInterface(const BassMusicInterface&) = delete;
    BassMusicInterface& operator=(const BassMusicInterface&) = delete;

    [[nodiscard]] bool LoadSong(int id, const std::string& fileName) override;
    void PlaySong(int id, int offset, bool noLoop) override;
    void StopSong(int id) override;
    void PauseSong(int id) override;
    void ResumeSong(int id) override;
    void StopAllSongs() override;
    void UnloadSong(int id) override;
    void UnloadAllSongs() override;
    void PauseAllSongs() override;
    void ResumeAllSongs() override;
    void FadeSongIn(int id, int offset, double speed, bool noLoop) override;
    void FadeSongOut(int id, bool stopWhenDone, double speed) override;
    void FadeAllSongsOut(bool stopWhenDone, double speed) override;
    void SetSongLevel(int id, double volume) override;
    void SetSongLevelLimit(int id, double volume) override;
    bool IsPlaying(int id) override;
    void SetVolume(double volume) override;
    void SetSongAmplification(int id, double amplification) override;
    void Update() override;
    int ReloadSongFile(const std::string& fileName, std::vector<std::string>& problems) override;

    /// The song's record; null when the id is not loaded.
    const MusicInfo* GetSongInfo(int id) const;
    /// The channels the songs play on.
    MusicPlayer& GetPlayer() { return *player; }

private:
    MusicInfo* Find(int id);
    static MusicPlayer::Handle HandleOf(const MusicInfo& info);
    void SetChannelVolume(const MusicInfo& info, double volume);
    void StartModule(const MusicInfo& info, int offset, bool noLoop);
    void StartStream(const MusicInfo& info, int offset, bool noLoop);

    std::shared_ptr<MusicPlayer> player;
    std::map<int, MusicInfo> musicMap;
};

}  // namespace Kesto
