// The music library of a back end: channels for modules, streams and samples
// in our mixer, addressed by handles as a music library's are. Each back end
// shares one reference-counted player on the program's audio output, made on
// first use; tests make their own on a mixer they pull from.
//
// Gains: a channel plays at volume x amplification x the global volume of
// its kind (modules, streams; samples have none).
#pragma once

#include "sound/Mixer.h"
#include "sound/SoundBuffer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

namespace Kesto {

class ModuleStream;
class PcmStream;
class SoundOutput;

/// The music library of a back end: channels for modules, streams and
/// samples in our mixer, addressed by handles. Each back end shares one
/// reference-counted player on the program's audio output; tests make their
/// own on a mixer they pull from. A channel plays at volume x amplification
/// x the global volume of its kind (modules, streams; samples have none).
class MusicPlayer {
public:
    /// A channel; 0 is no channel.
    using Handle = uint32_t;  // 0 is no channel
    /// Which back end's shared player.
    enum class Backend { Bass, FMod };

    /// A player on `mixer`, which it shares.
    explicit MusicPlayer(std::shared_ptr<Mixer> mixer);
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    /// The back end's player on the shared audio output.
    static std::shared_ptr<MusicPlayer> AcquireShared(Backend backend);

    /// Channels, stopped. 0 when the file cannot be read.
    ///@{
    Handle LoadModule(std::string_view file);
    Handle LoadStream(std::string_view file);
    ///@}
    /// A sample played from its start; when looping it runs to `loopEnd` and
    /// continues at `loopStart` (frames; loopEnd 0: the sample's end).
    Handle CreateSample(std::shared_ptr<const SoundBuffer> sample, uint32_t loopStart, uint32_t loopEnd);
    /// Stops and frees the channel; an unknown handle is ignored.
    void Free(Handle handle);

    /// Plays from the current position; a channel that has played to its end
    /// starts over.
    void Start(Handle handle);
    /// Stops, keeping the position.
    void Stop(Handle handle);
    /// A paused channel keeps its place.
    void SetPaused(Handle handle, bool paused);
    /// Playing and not paused.
    bool IsPlaying(Handle handle) const;
    /// Back to the start (a module also gets its initial tempo and volumes).
    void Restart(Handle handle);
    /// Whether the channel starts over at its end.
    void SetLooping(Handle handle, bool looping);
    /// Modules only: jumps to the order; false when there is none such.
    bool SetOrder(Handle handle, int order);
    /// Modules only: the order playing; -1 for other channels.
    int GetOrder(Handle handle) const;

    /// The channel's volume and amplification, each a factor.
    ///@{
    void SetVolume(Handle handle, double volume);
    void SetAmplification(Handle handle, double amplification);
    ///@}
    /// The global volumes of modules and of streams.
    void SetGlobalVolumes(double modules, double streams);

    /// The mixer the channels play in.
    const std::shared_ptr<Mixer>& GetMixer() const { return mixer; }

private:
    struct Channel {
        std::shared_ptr<ModuleStream> module;
        std::shared_ptr<PcmStream> stream;
        Mixer::StreamId streamId = 0;
        Mixer::VoiceId voiceId = 0;
        double volume = 1.0;
        double amplification = 1.0;
        bool looping = false;
    };

    Handle Add(Channel channel);
    Channel* Find(Handle handle);
    const Channel* Find(Handle handle) const;
    void ApplyGain(const Channel& channel);

    std::shared_ptr<SoundOutput> output;  // keeps the card open while shared
    std::shared_ptr<Mixer> mixer;
    std::map<Handle, Channel> channels;
    Handle nextHandle = 1;
    double moduleVolume = 1.0;
    double streamVolume = 1.0;
};

}  // namespace Kesto
