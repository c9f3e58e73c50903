// Background music: songs loaded by id, played, paused, faded once per
// application update. This base class is the silent back end: every
// operation does nothing, LoadSong and IsPlaying answer false.
// BassMusicInterface and FModMusicInterface play on our mixer.
#pragma once

#include <string>
#include <vector>

namespace Kesto {

class MusicInterface {
public:
    virtual ~MusicInterface() = default;

    [[nodiscard]] virtual bool LoadSong(int id, const std::string& fileName) {
        (void)id;
        (void)fileName;
        return false;
    }
    /// Live reloading: every song loaded from `fileName` (as it was given to
    /// LoadSong, separators either way) loads again from the changed file and,
    /// if it was playing, goes on where it was when the format can say where
    /// (a module's order), else from its start. A file that does not load
    /// leaves the song as it was and adds "file:1: message" to `problems`.
    /// The number of songs reloaded.
    virtual int ReloadSongFile(const std::string& fileName, std::vector<std::string>& problems) {
        (void)fileName;
        (void)problems;
        return 0;
    }
    /// `offset` is where to start (-1: the start); for a module an entry of
    /// its pattern order list.
    virtual void PlaySong(int id, int offset, bool noLoop) {
        (void)id;
        (void)offset;
        (void)noLoop;
    }
    virtual void StopSong(int id) { (void)id; }
    virtual void PauseSong(int id) { (void)id; }
    virtual void ResumeSong(int id) { (void)id; }
    virtual void StopAllSongs() {}
    virtual void UnloadSong(int id) { (void)id; }
    virtual void UnloadAllSongs() {}
    virtual void PauseAllSongs() {}
    virtual void ResumeAllSongs() {}
    /// Starts the song from its current volume, raising it by `speed` per update.
    virtual void FadeSongIn(int id, int offset, double speed, bool noLoop) {
        (void)id;
        (void)offset;
        (void)speed;
        (void)noLoop;
    }
    /// Lowers the volume by `speed` per update; with stopWhenDone the song
    /// stops when it reaches 0.
    virtual void FadeSongOut(int id, bool stopWhenDone, double speed) {
        (void)id;
        (void)stopWhenDone;
        (void)speed;
    }
    virtual void FadeAllSongsOut(bool stopWhenDone, double speed) {
        (void)stopWhenDone;
        (void)speed;
    }
    virtual void SetSongLevel(int id, double volume) {
        (void)id;
        (void)volume;
    }
    /// The song's maximum volume; fades stop there.
    virtual void SetSongLevelLimit(int id, double volume) {
        (void)id;
        (void)volume;
    }
    virtual bool IsPlaying(int id) {
        (void)id;
        return false;
    }
    /// The global music volume, 0..1.
    virtual void SetVolume(double volume) { (void)volume; }
    virtual void SetSongAmplification(int id, double amplification) {
        (void)id;
        (void)amplification;
    }
    /// Advances the fades; called once per application update.
    virtual void Update() {}
};

}  // namespace Kesto
