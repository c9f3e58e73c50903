/*
 * Turns source frames of any accepted rate into stereo floats at the mixer's rate. The subclasses
 * only decode forward and seek to the start; the base class keeps a window of decoded frames in
 * `pending` and a fractional play position inside it. Render() interpolates between neighbouring
 * frames and calls Refill() when the window runs short. Once it comes up short the stream is
 * ended, and only Rewind() revives it. Nothing here locks, so control calls must be kept apart
 * from Render() by the caller, as MusicPlayer does with the mixer's lock.
 */
#include "sound/PcmStream.h"

#include "sound/Mixer.h"
#include "sound/SoundFile.h"

#include "platform/FileSystem.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace Kesto {

namespace {

// Source frames asked for per refill, about 93 ms at 44100 Hz.
constexpr size_t kDecodeFrames = 4096;

// A whole WAV file held in memory.
class WavStream final : public PcmStream {
public:
    // The base class is initialised first, so the rate is read from the parameter before the
    // pointer is moved into the member of the same name.
    explicit WavStream(std::shared_ptr<SoundBuffer> sound) : PcmStream(sound->samplesPerSecond), sound(std::move(sound)) {}

protected:
    size_t Decode(float* stereo, size_t frames) override {
        const size_t total = sound->Frames();
        // `cursor` never passes `total`, so the subtraction cannot wrap; at the end it gives 0,
        // which is the end signal Refill() expects.
        const size_t count = std::min(frames, total - cursor);
        const int channels = sound->channels;
        for (size_t f = 0; f < count; ++f) {
            float left = Sample(cursor + f, 0);
            float right = channels == 2 ? Sample(cursor + f, 1) : left;
            stereo[f * 2] = left;
            stereo[f * 2 + 1] = right;
        }
        cursor += count;
        return count;
    }
    void SeekToStart() override { cursor = 0; }

private:
    // 8-bit samples are centred on 128: byte 0 gives -1, 128 gives 0. 16-bit ones are put together
    // from two bytes, whatever the host's byte order: 00 80 is -32768, thus -1. `index` counts
    // samples, so channel 1 of stereo frame 3 is sample 7, at bytes 14 and 15.
    float Sample(size_t frame, int channel) const {
        const size_t index = frame * static_cast<size_t>(sound->channels) + static_cast<size_t>(channel);
        if (sound->bitsPerSample == 8) return (static_cast<float>(sound->data[index]) - 128.0f) / 128.0f;
        const auto value = static_cast<int16_t>(static_cast<uint16_t>(sound->data[index * 2]) |
                                                static_cast<uint16_t>(sound->data[index * 2 + 1] << 8));
        return static_cast<float>(value) / 32768.0f;
    }

    std::shared_ptr<SoundBuffer> sound;
    size_t cursor = 0;
};

size_t OggRead(void* buffer, size_t size, size_t count, void* file) {
    return std::fread(buffer, size, count, static_cast<std::FILE*>(file));
}
int OggSeek(void* file, ogg_int64_t offset, int whence) {
    return std::fseek(static_cast<std::FILE*>(file), static_cast<long>(offset), whence);
}
long OggTell(void* file) { return std::ftell(static_cast<std::FILE*>(file)); }
// Handing this to vorbisfile makes ov_clear() close the file.
int OggClose(void* file) { return std::fclose(static_cast<std::FILE*>(file)); }

// An Ogg Vorbis file decoded as it plays.
class VorbisStream final : public PcmStream {
public:
    static std::shared_ptr<PcmStream> Open(std::string_view name) {
        std::FILE* file = FileSystem::Open(name, "rb");
        if (file == nullptr) return nullptr;
        auto stream = std::shared_ptr<VorbisStream>(new VorbisStream());
        const ov_callbacks callbacks{&OggRead, &OggSeek, &OggClose, &OggTell};
        if (ov_open_callbacks(file, &stream->vorbis, nullptr, 0, callbacks) != 0) {
            // After a failed open the file still belongs to us. `open` is still false, so the
            // destructor does not call ov_clear().
            std::fclose(file);
            return nullptr;
        }
        stream->open = true;
        const vorbis_info* info = ov_info(&stream->vorbis, -1);
        // From here on returning null is enough: the destructor clears the decoder, and that
        // closes the file.
        if (info == nullptr || info->channels < 1 || info->rate < 1 || info->rate > 200000) return nullptr;
        stream->rate = static_cast<uint32_t>(info->rate);
        return stream;
    }
    ~VorbisStream() override {
        if (open) ov_clear(&vorbis);
    }

protected:
    size_t Decode(float* stereo, size_t frames) override {
        float** channels = nullptr;
        int section = 0;
        for (;;) {
            const long got = ov_read_float(&vorbis, &channels, static_cast<int>(frames), &section);
            // A hole is a gap in the data, and decoding can go on behind it; other errors count as
            // the end.
            if (got == OV_HOLE) continue;
            if (got <= 0) return 0;
            // Asked again for each block, as chained files may change their channel count between
            // sections. Beyond two channels only the first two are heard.
            const vorbis_info* info = ov_info(&vorbis, section);
            const bool mono = info == nullptr || info->channels < 2;
            for (long f = 0; f < got; ++f) {
                stereo[f * 2] = channels[0][f];
                stereo[f * 2 + 1] = mono ? channels[0][f] : channels[1][f];
            }
            return static_cast<size_t>(got);
        }
    }
    void SeekToStart() override { ov_raw_seek(&vorbis, 0); }

private:
    VorbisStream() : PcmStream(Mixer::kOutputRate) {}

    OggVorbis_File vorbis{};
    bool open = false;
};

// "Song.OGG" gives "ogg", a name without a dot gives an empty string. The unsigned char cast
// matters because tolower() is undefined for negative values.
std::string LowerExtension(std::string_view name) {
    const size_t dot = name.find_last_of('.');
    std::string extension(dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1));
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

}  // namespace

std::shared_ptr<PcmStream> PcmStream::Open(std::string_view name) {
    const std::string extension = LowerExtension(name);
    std::shared_ptr<PcmStream> stream;
    if (extension != "ogg") {
        std::shared_ptr<SoundBuffer> sound;
        // ReadWav() answers false for a WAV cut short even though it fills `sound`, so such a file
        // is not played.
        if (SoundFile::ReadWav(name, sound)) stream = std::make_shared<WavStream>(std::move(sound));
    }
    if (!stream && extension != "wav") {
        stream = VorbisStream::Open(name);
    }
    return stream;
}

void PcmStream::Rewind() {
    SeekToStart();
    pendingFrames = 0;
    pending.clear();
    position = 0;
    ended = false;
}

// Keeps the frame under the play position and decodes more after it. At the
// end a looping stream starts over, so the last frame interpolates into the
// first one.
bool PcmStream::Refill() {
    // At high source rates the position can step past the window. With 4096 frames pending and the
    // position in frame 4097, all 4096 are dropped and the position becomes frame 1 of the next
    // block.
    const size_t keepFrom = std::min<size_t>(position >> 32, pendingFrames);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(keepFrom * 2));
    pendingFrames -= keepFrom;
    position -= static_cast<uint64_t>(keepFrom) << 32;
    pending.resize((pendingFrames + kDecodeFrames) * 2);
    size_t got = Decode(pending.data() + pendingFrames * 2, kDecodeFrames);
    // Tried once only: a source with no frames at all then ends instead of looping here forever.
    if (got == 0 && looping) {
        SeekToStart();
        got = Decode(pending.data() + pendingFrames * 2, kDecodeFrames);
    }
    pendingFrames += got;
    pending.resize(pendingFrames * 2);
    return got > 0;
}

size_t PcmStream::Render(float* stereo, size_t frames) {
    if (ended) return 0;
    // At 22050 Hz the step is half a frame, so every second output frame lies midway between two
    // source frames.
    const uint64_t step = (static_cast<uint64_t>(rate) << 32) / Mixer::kOutputRate;
    constexpr float kFractionScale = 1.0f / 4294967296.0f;
    bool sourceDone = false;
    size_t produced = 0;
    while (produced < frames) {
        const size_t index = static_cast<size_t>(position >> 32);
        // Interpolation needs a successor frame. Refill() shifts the position, hence the
        // `continue` to work out `index` again; `sourceDone` lets the frames left over play out
        // without further refills.
        if (index + 1 >= pendingFrames && !sourceDone) {
            if (!Refill()) sourceDone = true;
            continue;
        }
        if (index >= pendingFrames) break;
        // At the very end the last frame has no successor: it is held.
        const size_t next = index + 1 < pendingFrames ? index + 1 : index;
        const float fraction = static_cast<float>(position & 0xffffffffu) * kFractionScale;
        for (int c = 0; c < 2; ++c) {
            const float a = pending[index * 2 + static_cast<size_t>(c)];
            const float b = pending[next * 2 + static_cast<size_t>(c)];
            stereo[produced * 2 + static_cast<size_t>(c)] = a + (b - a) * fraction;
        }
        ++produced;
        position += step;
    }
    // If the request is filled exactly by the last frames, the end is noticed on the next call,
    // which returns 0.
    if (produced < frames) ended = true;
    return produced;
}

}  // namespace Kesto
