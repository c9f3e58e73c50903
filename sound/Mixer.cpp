/*
 * Adds voices and streams into one float sum and turns that into 16-bit output. Callers change a
 * voice or stream through its id, each call taking the mutex, while Mix holds the same mutex for
 * its whole run, so a change lands between two Mix calls and never inside one. For each chunk, Mix
 * resamples the playing voices into the accumulator, adds what the streams render, then applies
 * master gain, limiter and rounding. Voices and streams that run out are marked as stopped there
 * but stay registered until they are removed.
 */
#include "sound/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kesto {

namespace {

// Sample values are mixed on the 16-bit scale, so a 16-bit sample played at
// gain 1 comes out unchanged.
struct Unsigned8Reader {
    // Unsigned 8-bit samples rest at 128, so 128 gives 0, 0 gives -32768 and 255 gives 32512.
    static float Get(const uint8_t* data, size_t index) { return (static_cast<float>(data[index]) - 128.0f) * 256.0f; }
};

struct Signed16Reader {
    // Joins the bytes low first, so 0x34 0x12 gives 4660 and 0x00 0x80 gives -32768; going byte by
    // byte needs no alignment of the data.
    static float Get(const uint8_t* data, size_t index) {
        const auto value = static_cast<int16_t>(static_cast<uint16_t>(data[index * 2]) |
                                                static_cast<uint16_t>(data[index * 2 + 1] << 8));
        return static_cast<float>(value);
    }
};

// Streams render in -1..1; this lifts them to the 16-bit scale the voices are summed on.
constexpr float kStreamScale = 32768.0f;

// The sum passes unchanged up to the knee; above it a soft limiter bends it
// towards the ceiling, which it never reaches (slope 1 at the knee, so no
// corner is heard). A loud sum thus neither wraps nor flattens at full scale.
float Limit(float value) {
    // Bending the magnitude and restoring the sign afterwards keeps the curve symmetric. With the
    // knee at 24576 and 7424 of room, an input of 32000 becomes 24576 + 7424 x tanh(1), about
    // 30230.
    const float magnitude = std::fabs(value);
    if (magnitude <= Mixer::kLimiterKnee) return value;
    const float room = Mixer::kLimiterCeiling - Mixer::kLimiterKnee;
    const float bent = Mixer::kLimiterKnee + room * std::tanh((magnitude - Mixer::kLimiterKnee) / room);
    return value < 0 ? -bent : bent;
}

int16_t ToOutputSample(float value) {
    const long rounded = std::lrint(Limit(value));
    return static_cast<int16_t>(std::clamp<long>(rounded, -32768, 32767));
}

}  // namespace

// --- voices ------------------------------------------------------------------

Mixer::VoiceId Mixer::CreateVoice(std::shared_ptr<const SoundBuffer> buffer) {
    if (!buffer || !buffer->IsPlayableFormat()) return 0;
    std::lock_guard<std::mutex> lock(mutex);
    const VoiceId id = nextVoiceId++;
    // The counter skips 0 when it wraps, because 0 is what a failed creation returns.
    if (nextVoiceId == 0) nextVoiceId = 1;
    Voice& voice = voices[id];
    // The rate must be read before the next line moves the buffer away.
    voice.frequency = buffer->samplesPerSecond;
    voice.buffer = std::move(buffer);
    return id;
}

void Mixer::DestroyVoice(VoiceId id) {
    std::shared_ptr<const SoundBuffer> last;  // freed outside the lock
    // Locals are destroyed in reverse order, so the lock is released before the reference above it
    // is dropped; swapping the two declarations would free the sample data with the mutex held and
    // stall Mix.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = voices.find(id);
    if (it == voices.end()) return;
    last = std::move(it->second.buffer);
    voices.erase(it);
}

bool Mixer::PlayVoice(VoiceId id, bool looping) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = voices.find(id);
    if (it == voices.end()) return false;
    it->second.playing = true;
    // Starting also lifts a pause left from earlier, which StopVoice does not clear.
    it->second.paused = false;
    it->second.looping = looping;
    return true;
}

void Mixer::StopVoice(VoiceId id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = voices.find(id);
    if (it != voices.end()) it->second.playing = false;
}

void Mixer::SetVoiceLooping(VoiceId id, bool looping) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = voices.find(id);
    if (it != voices.end()) it->second.looping = looping;
}

void Mixer::SetVoicePosition(VoiceId id, uint32_t frame) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = voices.find(id);
    // The frame goes into the upper 32 bits and the fraction becomes 0. The widening cast has to
    // come before the shift, as a 32-bit value cannot be shifted by 32. A frame past the end is
    // accepted here and dealt with by the next mix.
    if (it != voices.end()) it->second.position = static_cast<uint64_t>(frame) << 32;
}

bool Mixer::IsVoicePlaying(VoiceId id) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = voices.find(id);
    return it != voices.end() && it->second.playing;
}

void Mixer::SetVoicePaused(VoiceId id, bool paused) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = voices.find(id);
    if (it != voices.end()) it->second.paused = paused;
}

void Mixer::SetVoiceGain(VoiceId id, float left, float right) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = voices.find(id);
    if (it == voices.end()) return;
    it->second.gainLeft = left;
    it->second.gainRight = right;
}

void Mixer::SetVoiceFrequency(VoiceId id, uint32_t frequency) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = voices.find(id);
    // A rate of 0 would give a step of 0, and the voice would repeat one frame without ever
    // ending.
    if (it != voices.end()) it->second.frequency = std::max<uint32_t>(frequency, 1);
}

uint32_t Mixer::GetVoiceFrequency(VoiceId id) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = voices.find(id);
    return it != voices.end() ? it->second.frequency : 0;
}

void Mixer::SetVoiceLoopPoints(VoiceId id, uint32_t start, uint32_t end) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = voices.find(id);
    if (it == voices.end()) return;
    // Stored unchecked; MixVoiceFormat tests them against the buffer's length, and they count only
    // while the voice loops.
    it->second.loopStart = start;
    it->second.loopEnd = end;
}

// --- streams -----------------------------------------------------------------

Mixer::StreamId Mixer::AddStream(std::shared_ptr<MixerStream> stream) {
    if (!stream) return 0;
    std::lock_guard<std::mutex> lock(mutex);
    const StreamId id = nextStreamId++;
    if (nextStreamId == 0) nextStreamId = 1;
    streams[id].source = std::move(stream);
    return id;
}

void Mixer::RemoveStream(StreamId id) {
    std::shared_ptr<MixerStream> last;  // freed outside the lock
    std::lock_guard<std::mutex> lock(mutex);
    auto it = streams.find(id);
    if (it == streams.end()) return;
    last = std::move(it->second.source);
    streams.erase(it);
}

void Mixer::PlayStream(StreamId id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = streams.find(id);
    if (it == streams.end()) return;
    it->second.playing = true;
    it->second.paused = false;
}

void Mixer::StopStream(StreamId id) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = streams.find(id);
    if (it == streams.end()) return;
    it->second.playing = false;
    // Clearing the pause here, and accepting one only while playing, means a paused stream is
    // always a playing one, which the two queries below rely on.
    it->second.paused = false;
}

void Mixer::SetStreamPaused(StreamId id, bool paused) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = streams.find(id);
    if (it != streams.end() && it->second.playing) it->second.paused = paused;
}

bool Mixer::IsStreamPlaying(StreamId id) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = streams.find(id);
    return it != streams.end() && it->second.playing && !it->second.paused;
}

bool Mixer::IsStreamPaused(StreamId id) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = streams.find(id);
    return it != streams.end() && it->second.playing && it->second.paused;
}

void Mixer::SetStreamGain(StreamId id, float gain) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = streams.find(id);
    if (it != streams.end()) it->second.gain = gain;
}

// --- output ------------------------------------------------------------------

void Mixer::SetMasterGain(double gain) {
    // NaN fails both comparisons in clamp and would pass through into the whole output, so it
    // becomes silence.
    if (std::isnan(gain)) gain = 0.0;
    std::lock_guard<std::mutex> lock(mutex);
    masterGain = std::clamp(gain, 0.0, 1.0);
}

double Mixer::GetMasterGain() const {
    std::lock_guard<std::mutex> lock(mutex);
    return masterGain;
}

void Mixer::Mix(int16_t* out, size_t frames) {
    // The mutex is not recursive and stays held during Render, so a stream must not call back into
    // the mixer from there.
    std::lock_guard<std::mutex> lock(mutex);
    float accumulator[kChunkFrames * 2];
    float streamFrames[kChunkFrames * 2];
    const auto master = static_cast<float>(masterGain);
    size_t done = 0;
    while (done < frames) {
        // A request of 1000 frames is mixed as 512 and then 488, which keeps both buffers small
        // enough for the stack.
        const size_t count = std::min(kChunkFrames, frames - done);
        std::fill_n(accumulator, count * 2, 0.0f);
        for (auto& [id, voice] : voices) {
            if (voice.playing && !voice.paused) MixVoice(voice, accumulator, count);
        }
        for (auto& [id, stream] : streams) {
            if (!stream.playing || stream.paused) continue;
            // The count is capped in case a stream reports more frames than were asked for.
            const size_t got = std::min(stream.source->Render(streamFrames, count), count);
            const float gain = stream.gain * kStreamScale;
            for (size_t i = 0; i < got * 2; ++i) accumulator[i] += streamFrames[i] * gain;
            // A short render is the end signal; the frames it did deliver have already been added.
            if (got < count) stream.playing = false;
        }
        int16_t* target = out + done * 2;
        // Master gain comes before the limiter, so turning the volume down also takes a loud sum
        // out of the bent range.
        for (size_t i = 0; i < count * 2; ++i) target[i] = ToOutputSample(accumulator[i] * master);
        done += count;
    }
}

// Picks the format once per chunk, so the loop over the frames has no format tests. Whatever is
// not 8-bit is read as 16-bit, and whatever is not stereo as mono, relying on the format check in
// CreateVoice.
void Mixer::MixVoice(Voice& voice, float* accumulator, size_t frames) {
    const bool stereo = voice.buffer->channels == 2;
    if (voice.buffer->bitsPerSample == 8) {
        if (stereo) {
            MixVoiceFormat<Unsigned8Reader, 2>(voice, accumulator, frames);
        } else {
            MixVoiceFormat<Unsigned8Reader, 1>(voice, accumulator, frames);
        }
    } else {
        if (stereo) {
            MixVoiceFormat<Signed16Reader, 2>(voice, accumulator, frames);
        } else {
            MixVoiceFormat<Signed16Reader, 1>(voice, accumulator, frames);
        }
    }
}

// Linear interpolation between the frame under the play position and the
// next one; the next one of the last frame is the loop start when looping and
// the last frame itself otherwise.
template <typename SampleReader, int Channels>
void Mixer::MixVoiceFormat(Voice& voice, float* accumulator, size_t frames) {
    const uint8_t* data = voice.buffer->data.data();
    const uint64_t length = voice.buffer->Frames();
    uint64_t end = length;
    uint64_t loopStart = 0;
    if (voice.looping) {
        // Unusable loop points fall back to the whole buffer: a bad end becomes the length, and a
        // start at or past the end becomes 0. The loop is therefore never empty unless the buffer
        // is.
        if (voice.loopEnd > 0 && voice.loopEnd <= length) end = voice.loopEnd;
        if (voice.loopStart < end) loopStart = voice.loopStart;
    }
    // Source frames per output frame in 32.32 fixed point: a 22050 Hz voice moves by 0.5, stored
    // as 2147483648.
    const uint64_t step = (static_cast<uint64_t>(voice.frequency) << 32) / kOutputRate;
    uint64_t position = voice.position;
    const float gainLeft = voice.gainLeft;
    const float gainRight = voice.gainRight;
    constexpr float kFractionScale = 1.0f / 4294967296.0f;
    // The test on end keeps an empty buffer from being read and the modulo below from dividing by
    // zero.
    for (size_t f = 0; f < frames && end > 0; ++f) {
        uint64_t index = position >> 32;
        if (index >= end) {
            if (!voice.looping) break;
            // The modulo handles overshoots longer than the loop: with start 100 and end 300,
            // index 650 becomes 100 + 550 % 200 = 250. The fraction is kept below so the pitch
            // stays even across the seam.
            index = loopStart + (index - loopStart) % (end - loopStart);
            position = (index << 32) | (position & 0xffffffffu);
        }
        uint64_t next = index + 1;
        if (next >= end) next = voice.looping ? loopStart : index;
        const float fraction = static_cast<float>(position & 0xffffffffu) * kFractionScale;
        if constexpr (Channels == 1) {
            const float a = SampleReader::Get(data, index);
            const float b = SampleReader::Get(data, next);
            // Between samples 1000 and 2000 at fraction 0.25 this gives 1250.
            const float sample = a + (b - a) * fraction;
            accumulator[f * 2] += sample * gainLeft;
            accumulator[f * 2 + 1] += sample * gainRight;
        } else {
            const float leftA = SampleReader::Get(data, index * 2);
            const float leftB = SampleReader::Get(data, next * 2);
            const float rightA = SampleReader::Get(data, index * 2 + 1);
            const float rightB = SampleReader::Get(data, next * 2 + 1);
            accumulator[f * 2] += (leftA + (leftB - leftA) * fraction) * gainLeft;
            accumulator[f * 2 + 1] += (rightA + (rightB - rightA) * fraction) * gainRight;
        }
        position += step;
    }
    // Tested after the loop so that a voice whose last frame was also the last one requested stops
    // now, not in the next chunk. An empty buffer played once ends here too.
    if (!voice.looping && (position >> 32) >= end) {
        // A sound played once ends here and rewinds, like a card's buffer.
        voice.playing = false;
        position = 0;
    }
    voice.position = position;
}

}  // namespace Kesto
