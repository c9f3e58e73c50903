// Our software mixer: it adds up every playing voice (a SoundBuffer played at
// its own rate, gain and pan) and every playing stream (modules and music
// streams), applies the master gain and produces 16-bit stereo at 44100 Hz.
//
// It is plain code with no device: the audio output calls Mix from its
// thread, and tests call Mix directly to pull frames. Voices and streams only
// advance when Mix runs, so a test decides exactly when a sound ends. All
// operations are thread-safe; one lock guards the whole mixer.
#pragma once

#include "sound/MixerStream.h"
#include "sound/SoundBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Kesto {

class Mixer {
public:
    static constexpr uint32_t kOutputRate = 44100;
    using VoiceId = uint32_t;   // 0 is never a valid id
    using StreamId = uint32_t;  // 0 is never a valid id

    Mixer() = default;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // --- voices --------------------------------------------------------------
    /// A stopped voice at position 0 playing `buffer` at its own rate, gain 1.
    /// Returns 0 when the buffer's format cannot be played.
    VoiceId CreateVoice(std::shared_ptr<const SoundBuffer> buffer);
    void DestroyVoice(VoiceId id);
    /// Starts from the current position. False for an unknown voice.
    bool PlayVoice(VoiceId id, bool looping);
    /// Stops without moving the position.
    void StopVoice(VoiceId id);
    void SetVoiceLooping(VoiceId id, bool looping);
    void SetVoicePosition(VoiceId id, uint32_t frame);
    bool IsVoicePlaying(VoiceId id) const;
    void SetVoicePaused(VoiceId id, bool paused);
    /// Linear gains applied to the left and right output.
    void SetVoiceGain(VoiceId id, float left, float right);
    /// Playback rate in frames per second (1 and up).
    void SetVoiceFrequency(VoiceId id, uint32_t frequency);
    uint32_t GetVoiceFrequency(VoiceId id) const;
    /// A looping voice plays to `end` and continues from `start` (frames);
    /// end 0 means the buffer's end.
    void SetVoiceLoopPoints(VoiceId id, uint32_t start, uint32_t end);

    // --- streams -------------------------------------------------------------
    StreamId AddStream(std::shared_ptr<MixerStream> stream);
    void RemoveStream(StreamId id);
    void PlayStream(StreamId id);
    void StopStream(StreamId id);
    void SetStreamPaused(StreamId id, bool paused);
    /// Playing and not paused; a stream that ended by itself is not playing.
    bool IsStreamPlaying(StreamId id) const;
    bool IsStreamPaused(StreamId id) const;
    void SetStreamGain(StreamId id, float gain);
    /// Runs `action` with the mixer's lock held, so it never overlaps a Render
    /// of any stream.
    template <class Action>
    void WithLock(Action&& action) {
        std::lock_guard<std::mutex> lock(mutex);
        action();
    }

    // --- output --------------------------------------------------------------
    /// The gain applied to everything, 0..1.
    void SetMasterGain(double gain);
    double GetMasterGain() const;
    /// Fills `frames` interleaved stereo frames.
    void Mix(int16_t* out, size_t frames);

private:
    struct Voice {
        std::shared_ptr<const SoundBuffer> buffer;
        uint64_t position = 0;  // frames, 32.32 fixed point
        uint32_t frequency = 0;
        uint32_t loopStart = 0;
        uint32_t loopEnd = 0;
        float gainLeft = 1.0f;
        float gainRight = 1.0f;
        bool playing = false;
        bool looping = false;
        bool paused = false;
    };
    struct Stream {
        std::shared_ptr<MixerStream> source;
        float gain = 1.0f;
        bool playing = false;
        bool paused = false;
    };

    static constexpr size_t kChunkFrames = 512;

    void MixVoice(Voice& voice, float* accumulator, size_t frames);
    template <typename SampleReader, int Channels>
    static void MixVoiceFormat(Voice& voice, float* accumulator, size_t frames);

    mutable std::mutex mutex;
    std::unordered_map<VoiceId, Voice> voices;
    std::unordered_map<StreamId, Stream> streams;
    uint32_t nextVoiceId = 1;
    uint32_t nextStreamId = 1;
    double masterGain = 1.0;
};

}  // namespace Kesto
