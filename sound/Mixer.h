// Our software mixer: it adds up every playing voice (a SoundBuffer played at
// its own rate, gain and pan) and every playing stream (modules and music
// streams), applies the master gain and produces 16-bit stereo at 44100 Hz
// through a soft limiter, so a loud sum never wraps or clips hard.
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

/// Our software mixer: it adds up every playing voice (a SoundBuffer played
/// at its own rate, gain and pan) and every playing stream, applies the
/// master gain and produces 16-bit stereo at 44100 Hz. It has no device: the
/// audio output calls Mix() from its thread, and tests call it directly, so
/// voices and streams advance only when Mix() runs. All operations are
/// thread-safe; one lock guards the whole mixer.
class Mixer {
public:
    /// Frames per second of the output.
    static constexpr uint32_t kOutputRate = 44100;
    /// The output limiter (16-bit scale): samples up to the knee pass
    /// unchanged, louder ones are bent smoothly below the ceiling.
    ///@{
    static constexpr float kLimiterKnee = 24576.0f;
    static constexpr float kLimiterCeiling = 32000.0f;
    ///@}
    /// A voice's id; 0 is never a valid one.
    using VoiceId = uint32_t;   // 0 is never a valid id
    /// A stream's id; 0 is never a valid one.
    using StreamId = uint32_t;  // 0 is never a valid id

    Mixer() = default;
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // --- voices --------------------------------------------------------------
    /// A stopped voice at position 0 playing `buffer` at its own rate, gain 1.
    /// Returns 0 when the buffer's format cannot be played.
    VoiceId CreateVoice(std::shared_ptr<const SoundBuffer> buffer);
    /// Frees the voice; an unknown id is ignored.
    void DestroyVoice(VoiceId id);
    /// Starts from the current position. False for an unknown voice.
    bool PlayVoice(VoiceId id, bool looping);
    /// Stops without moving the position.
    void StopVoice(VoiceId id);
    /// Whether the voice starts again from its loop start at the end.
    void SetVoiceLooping(VoiceId id, bool looping);
    /// Moves the voice to the frame.
    void SetVoicePosition(VoiceId id, uint32_t frame);
    /// Started and not stopped (a paused voice counts); false for an unknown id.
    bool IsVoicePlaying(VoiceId id) const;
    /// A paused voice keeps its place and plays nothing.
    void SetVoicePaused(VoiceId id, bool paused);
    /// Linear gains applied to the left and right output.
    void SetVoiceGain(VoiceId id, float left, float right);
    /// Playback rate in frames per second (1 and up).
    void SetVoiceFrequency(VoiceId id, uint32_t frequency);
    /// Playback rate in frames per second; 0 for an unknown voice.
    uint32_t GetVoiceFrequency(VoiceId id) const;
    /// A looping voice plays to `end` and continues from `start` (frames);
    /// end 0 means the buffer's end.
    void SetVoiceLoopPoints(VoiceId id, uint32_t start, uint32_t end);

    // --- streams -------------------------------------------------------------
    /// Adds a stopped stream at gain 1, shared with the caller; 0 for null.
    StreamId AddStream(std::shared_ptr<MixerStream> stream);
    /// Takes the stream out; an unknown id is ignored.
    void RemoveStream(StreamId id);
    /// Starts or stops pulling from the stream.
    ///@{
    void PlayStream(StreamId id);
    void StopStream(StreamId id);
    ///@}
    /// A paused stream keeps its place and plays nothing.
    void SetStreamPaused(StreamId id, bool paused);
    /// Playing and not paused; a stream that ended by itself is not playing.
    bool IsStreamPlaying(StreamId id) const;
    /// Playing and paused by SetStreamPaused().
    bool IsStreamPaused(StreamId id) const;
    /// Linear gain of the stream.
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
    /// See SetMasterGain().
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
