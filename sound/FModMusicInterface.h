// Music the way the FMOD back end plays it, on our mixer: songs are modules
// (libopenmpt) or sample songs, a whole decoded sound played on the channel
// numbered like the song, optionally an intro followed by a looping part.
// Module volumes run 0..256 and sample volumes 0..255, each song at
// 100 x master volume x its volume, as the library had them.
#pragma once

#include "sound/MusicInfo.h"
#include "sound/MusicInterface.h"
#include "sound/MusicPlayer.h"
#include "sound/SoundBuffer.h"

#include <map>
#include <memory>

namespace Kesto {

class PlatformWindow;

/// Music the way the FMOD back end plays it, on our mixer: songs are modules
/// (libopenmpt) or sample songs, a whole decoded sound played on the channel
/// numbered like the song, optionally an intro followed by a looping part.
/// Unloading, pausing or resuming all songs, level limits and amplification
/// do nothing in this back end.
class FModMusicInterface : public MusicInterface {
public:
    /// Plays through the program's audio output; `player` (tests) replaces it.
    explicit FModMusicInterface(PlatformWindow* window, std::shared_ptr<MusicPlayer> player = nullptr);
    ~FModMusicInterface() override;
    FModMusicInterface(const FModMusicInterface&) = delete;
    FModMusicInterface& operator=(const FModMusicInterface&) = delete;

    [[nodiscard]] bool LoadSong(int id, const std::string& fileName) override;
    void PlaySong(int id, int offset, bool noLoop) override;
    void StopSong(int id) override;
    void PauseSong(int id) override;
    void ResumeSong(int id) override;
    void StopAllSongs() override;
    void FadeSongIn(int id, int offset, double speed, bool noLoop) override;
    void FadeSongOut(int id, bool stopWhenDone, double speed) override;
    void FadeAllSongsOut(bool stopWhenDone, double speed) override;
    void SetSongLevel(int id, double volume) override;
    bool IsPlaying(int id) override;
    void SetVolume(double volume) override;
    void Update() override;
    // Unloading, pausing or resuming all songs, level limits and
    // amplification do nothing in this back end (the base's no-ops).

    /// `first` plays once, then `second` (with `loop`, forever). Both are
    /// sample files without extension; they must share rate and format.
    [[nodiscard]] bool LoadIntroLoopMusic(int id, const std::string& first, const std::string& second, bool loop);
    /// A sample file without extension: its "cached_" WAV, else its ".ogg"
    /// (which then writes that cache).
    [[nodiscard]] bool LoadSampleMusic(int id, const std::string& fileName, bool loop);

    /// The song's record; null when the id is not loaded.
    const MusicInfo* GetSongInfo(int id) const;
    /// The channels the songs play on.
    MusicPlayer& GetPlayer() { return *player; }

private:
    MusicInfo* Find(int id);
    bool LoadSample(const std::string& fileName, std::shared_ptr<SoundBuffer>& out);
    bool StoreSample(int id, std::shared_ptr<SoundBuffer> sample, uint32_t loopStart, uint32_t loopEnd, bool loop);
    void SetChannelVolume(const MusicInfo& info);
    void PlaySample(const MusicInfo& info);

    std::shared_ptr<MusicPlayer> player;
    std::map<int, MusicInfo> musicMap;
    double masterVolume = 1.0;
    int moduleVolumeScale = 100;
    int sampleVolumeScale = 100;
};

}  // namespace Kesto
