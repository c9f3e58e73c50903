// Background music: songs loaded by id, played, paused, faded once per
// application update. This base class is the silent back end: every
// operation does nothing, LoadSong and IsPlaying answer false.
// BassMusicInterface and FModMusicInterface play on our mixer.
#pragma once

#include <string>
#include <vector>

namespace Kesto {

/// Background music: songs loaded by id, played, paused, faded once per
/// application update. This base class is the silent back end: every
/// operation does nothing, LoadSong() and IsPlaying() answer false.
/// BassMusicInterface and FModMusicInterface play on our mixer.
class MusicInterface {
public:
    virtual ~MusicInterface() = default;

    /// Loads `fileName` as song `id`, replacing a song of that id; false when
    /// the file cannot be read or played.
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
    /// Stops the song, keeping its position.
    virtual void StopSong(int id) { (void)id; }
    /// Pauses the song, or lets it go on where it was.
    ///@{
    virtual void PauseSong(int id) { (void)id; }
    virtual void ResumeSong(int id) { (void)id; }
    ///@}
    /// Stops every song.
    virtual void StopAllSongs() {}
    /// Frees the song; the id can be loaded again.
    virtual void UnloadSong(int id) { (void)id; }
    /// Frees every song.
    virtual void UnloadAllSongs() {}
    /// Pauses every song, or lets them all go on.
    ///@{
    virtual void PauseAllSongs() {}
    virtual void ResumeAllSongs() {}
    ///@}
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
    /// FadeSongOut() on every song.
    virtual void FadeAllSongsOut(bool stopWhenDone, double speed) {
        (void)stopWhenDone;
        (void)speed;
    }
    /// The song's volume, 0..1, at once (a running fade goes on from there).
    virtual void SetSongLevel(int id, double volume) {
        (void)id;
        (void)volume;
    }
    /// The song's maximum volume; fades stop there.
    virtual void SetSongLevelLimit(int id, double volume) {
        (void)id;
        (void)volume;
    }
    /// The song is loaded, playing and not paused.
    virtual bool IsPlaying(int id) {
        (void)id;
        return false;
    }
    /// The global music volume, 0..1.
    virtual void SetVolume(double volume) { (void)volume; }
    /// Scales the song's volume beyond its level (1 leaves it as it is).
    virtual void SetSongAmplification(int id, double amplification) {
        (void)id;
        (void)amplification;
    }
    /// Advances the fades; called once per application update.
    virtual void Update() {}
};

}  // namespace Kesto
