/*
 * Converts between sound files and the PCM of a SoundBuffer. The readers clear `out` first and
 * answer true only when all the sample data announced was there; data cut short gives false but
 * still leaves what was found in `out`, so the result and the pointer say different things.
 * EncodeWav() can add a "dep " chunk with the name and modification time of another file, and
 * ParseWav() refuses the WAV once that time differs. The byte helpers check no bounds: their
 * callers must do so first.
 */
#include "sound/SoundFile.h"

#include "platform/FileSystem.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace Kesto {

namespace {

// Built byte by byte, so neither alignment nor the host's byte order matters.
uint16_t ReadLE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t ReadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t ReadLE64(const uint8_t* p) {
    return static_cast<uint64_t>(ReadLE32(p)) | (static_cast<uint64_t>(ReadLE32(p + 4)) << 32);
}
// The header fields of a ".snd" file are big-endian, unlike those of a WAV.
uint32_t ReadBE32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// Writes little-endian fields into a buffer sized beforehand.
class ByteWriter {
public:
    // Keeps a reference and never grows the buffer, so the size worked out in EncodeWav() must
    // cover all that is written.
    explicit ByteWriter(std::vector<uint8_t>& target) : out(target) {}
    void Le16(uint32_t value) {
        out[at++] = static_cast<uint8_t>(value);
        out[at++] = static_cast<uint8_t>(value >> 8);
    }
    void Le32(uint32_t value) {
        Le16(value & 0xffff);
        Le16(value >> 16);
    }
    void Bytes(const void* data, size_t size) {
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (size == 0) return;
        std::memcpy(out.data() + at, data, size);
        at += size;
    }
    // `tag` needs four characters; its terminator is not written.
    void Tag(const char* tag) { Bytes(tag, 4); }

private:
    std::vector<uint8_t>& out;
    size_t at = 0;
};

// The names stored in "dep " chunks are cut to this many bytes.
constexpr size_t kMaxDependencyName = 255;

// Ogg Vorbis reads through our own file handle, so names with '\' work.
size_t OggRead(void* buffer, size_t size, size_t count, void* file) {
    return std::fread(buffer, size, count, static_cast<std::FILE*>(file));
}
int OggSeek(void* file, ogg_int64_t offset, int whence) {
    return std::fseek(static_cast<std::FILE*>(file), static_cast<long>(offset), whence);
}
long OggTell(void* file) { return std::ftell(static_cast<std::FILE*>(file)); }

}  // namespace

bool SoundFile::ReadWav(std::string_view name, std::shared_ptr<SoundBuffer>& out) {
    out.reset();
    std::vector<uint8_t> file;
    if (!FileSystem::ReadFile(name, file)) return false;
    return ParseWav(file, out);
}

// Walks the chunks after the 12-byte RIFF header and returns at the first "data" chunk, so "fmt "
// and "dep " count only when they come before it. Unknown chunks are stepped over by their size.
bool SoundFile::ParseWav(const std::vector<uint8_t>& file, std::shared_ptr<SoundBuffer>& out) {
    out.reset();
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    SoundBuffer format;  // 16-bit mono 22050 Hz until a "fmt " chunk says otherwise
    size_t position = 12;
    // Requiring a whole 8-byte chunk header also keeps `available` from wrapping below zero.
    while (position + 8 <= file.size()) {
        const uint8_t* header = file.data() + position;
        const uint32_t chunkSize = ReadLE32(header + 4);
        const size_t start = position + 8;
        const size_t available = file.size() - start;
        const uint8_t* chunk = file.data() + start;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (available < 16) return false;
            if (ReadLE16(chunk) != 1) return false;  // only PCM
            format.channels = ReadLE16(chunk + 2);
            format.samplesPerSecond = ReadLE32(chunk + 4);
            format.bitsPerSample = ReadLE16(chunk + 14);
        } else if (std::memcmp(header, "dep ", 4) == 0) {
            if (available < 2) return false;
            const size_t nameLength = ReadLE16(chunk);
            // Two bytes of length, the name, then eight bytes of time: the layout EncodeWav()
            // writes.
            if (available < 2 + nameLength + 8) return false;
            const std::string dependency(reinterpret_cast<const char*>(chunk + 2),
                                         std::min(nameLength, kMaxDependencyName));
            // Found by the stored length, not by the shortened name, so a cut name does not shift
            // the time.
            const uint64_t storedTime = ReadLE64(chunk + 2 + nameLength);
            // The file named here has changed since the WAV was written, so the WAV counts as out
            // of date.
            if (FileSystem::ModificationTime(dependency) != storedTime) return false;
        } else if (std::memcmp(header, "data", 4) == 0) {
            // Everything that later computes with the buffer relies on this check for one or two
            // channels and 8 or 16 bits.
            if (!format.IsPlayableFormat()) return false;
            // A size beyond the end of the file gets what the file holds, and
            // the load fails; never an allocation the file cannot fill.
            const size_t present = std::min<size_t>(chunkSize, available);
            auto sound = std::make_shared<SoundBuffer>(format);
            sound->data.assign(chunk, chunk + present);
            out = std::move(sound);
            // If the chunk claims 1000 bytes and 600 are left, `out` holds the 600 and the answer
            // is false.
            return present == chunkSize;
        }
        position = start + chunkSize;
    }
    return false;
}

// Decodes the whole file into 16-bit PCM at once, unlike the stream in PcmStream, which decodes as
// it plays.
bool SoundFile::ReadOgg(std::string_view name, std::shared_ptr<SoundBuffer>& out) {
    out.reset();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(FileSystem::Open(name, "rb"), &std::fclose);
    if (!file) return false;
    OggVorbis_File vorbis;
    // There is no close callback, because `file` closes the handle itself; with one it would be
    // closed twice.
    const ov_callbacks callbacks{&OggRead, &OggSeek, nullptr, &OggTell};
    if (ov_open_callbacks(file.get(), &vorbis, nullptr, 0, callbacks) != 0) return false;
    // Made only after a successful open. Declared after `file`, it is destroyed first, so the
    // decoder is cleared while its file is still open.
    std::unique_ptr<OggVorbis_File, int (*)(OggVorbis_File*)> guard(&vorbis, &ov_clear);
    const vorbis_info* info = ov_info(&vorbis, -1);
    const ogg_int64_t totalFrames = ov_pcm_total(&vorbis, -1);
    if (info == nullptr || totalFrames < 0) return false;
    auto sound = std::make_shared<SoundBuffer>();
    sound->channels = info->channels;
    sound->bitsPerSample = 16;
    sound->samplesPerSecond = static_cast<uint32_t>(info->rate);
    if (!sound->IsPlayableFormat()) return false;
    // Two bytes per sample: one second of stereo at 44100 Hz takes 176400 bytes.
    const uint64_t size = static_cast<uint64_t>(totalFrames) * static_cast<uint64_t>(sound->channels) * 2;
    try {
        sound->data.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return false;  // a length no real sound has
    } catch (const std::length_error&) {
        return false;
    }
    size_t filled = 0;
    int section = 0;
    while (filled < sound->data.size()) {
        const int want = static_cast<int>(std::min<size_t>(sound->data.size() - filled, 65536));
        // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples, as SoundBuffer
        // stores them. A call may return far less than `want`, hence the loop.
        const long got = ov_read(&vorbis, reinterpret_cast<char*>(sound->data.data() + filled), want, 0, 2, 1, &section);
        if (got == OV_HOLE) continue;  // a gap in the data; decoding goes on
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    // When decoding stops early, the rest of the buffer keeps the zeros from resize(), which is
    // silence in 16-bit PCM.
    const bool complete = filled == sound->data.size();
    out = std::move(sound);
    return complete;
}

// The codes run backwards: 255 is the quietest and 128 the loudest. The top bit is only the sign,
// set for positive, so it is forced on to let both halves share one table of ranges. At a border
// the curve goes on: 240 gives 15 x 2 = 30, 239 gives 8 x 4 = 32.
int16_t SoundFile::MuLawToLinear(uint8_t byte) {
    // Segment by segment: the magnitude grows by 2, 4, 8 ... 256 per code
    // step, each segment continuing where the louder one below it ends.
    const int m = byte | 0x80;
    int magnitude;
    if (m >= 240) {
        magnitude = (255 - m) * 2;
    } else if (m >= 224) {
        magnitude = (247 - m) * 4;
    } else if (m >= 208) {
        magnitude = (235 - m) * 8;
    } else if (m >= 192) {
        magnitude = (221 - m) * 16;
    } else if (m >= 176) {
        magnitude = (206 - m) * 32;
    } else if (m >= 160) {
        magnitude = 12192 - m * 64;
    } else if (m >= 144) {
        magnitude = 22368 - m * 128;
    } else {
        // 128, the loudest code, continues the last segment (7904). Taking it
        // as 255 would turn every full-scale peak into a near-silent click.
        magnitude = 40672 - m * 256;
    }
    // Scales to the 16-bit range without overflow: the loudest magnitude, 7904, becomes 31616.
    // Byte 0x80 gives 31616, byte 0x00 gives -31616, and both 0xFF and 0x7F give 0.
    const int sample = magnitude * 4;
    return static_cast<int16_t>((byte & 0x80) != 0 ? sample : -sample);
}

bool SoundFile::ReadSunAudio(std::string_view name, std::shared_ptr<SoundBuffer>& out) {
    out.reset();
    std::vector<uint8_t> file;
    if (!FileSystem::ReadFile(name, file)) return false;
    return ParseSunAudio(file, out);
}

// The header is six 32-bit fields: magic, data offset, data size, encoding, rate and channels.
bool SoundFile::ParseSunAudio(const std::vector<uint8_t>& file, std::shared_ptr<SoundBuffer>& out) {
    out.reset();
    if (file.size() < 24 || std::memcmp(file.data(), ".snd", 4) != 0) return false;
    const uint32_t dataOffset = ReadBE32(file.data() + 4);
    const uint32_t dataSize = ReadBE32(file.data() + 8);
    const uint32_t encoding = ReadBE32(file.data() + 12);
    const uint32_t rate = ReadBE32(file.data() + 16);
    const uint32_t channels = ReadBE32(file.data() + 20);
    // Encoding 1 is 8-bit mu-law, widened to 16 bits below; 2 is signed 8-bit PCM.
    if (encoding != 1 && encoding != 2) return false;
    auto sound = std::make_shared<SoundBuffer>();
    // Any count above 2 becomes 3, which the format check then refuses; the cap keeps huge values
    // from turning negative in the cast.
    sound->channels = static_cast<int>(std::min<uint32_t>(channels, 3));
    sound->samplesPerSecond = rate;
    sound->bitsPerSample = encoding == 1 ? 16 : 8;
    if (!sound->IsPlayableFormat()) return false;
    // An offset at or beyond the end leaves nothing available, and `source` then points at the end
    // of the file, not past it.
    const size_t available = dataOffset < file.size() ? file.size() - dataOffset : 0;
    const size_t present = std::min<size_t>(dataSize, available);
    const uint8_t* source = file.data() + (dataOffset < file.size() ? dataOffset : file.size());
    if (encoding == 1) {
        sound->data.resize(present * 2);
        for (size_t i = 0; i < present; ++i) {
            const auto sample = static_cast<uint16_t>(MuLawToLinear(source[i]));
            sound->data[i * 2] = static_cast<uint8_t>(sample);
            sound->data[i * 2 + 1] = static_cast<uint8_t>(sample >> 8);
        }
    } else {
        sound->data.resize(present);
        // Flipping the top bit turns signed into unsigned samples: -128 becomes 0, 0 becomes 128,
        // 127 becomes 255.
        for (size_t i = 0; i < present; ++i) sound->data[i] = source[i] ^ 0x80;
    }
    out = std::move(sound);
    return present == dataSize;
}

std::vector<uint8_t> SoundFile::EncodeWav(const SoundBuffer& sound, const std::string* dependency) {
    const size_t nameLength = dependency != nullptr ? std::min<size_t>(dependency->size(), 0xffff) : 0;
    // Chunk header 8, length field 2, name, time 8. A five-letter name takes 23 bytes in all, and
    // the chunk's own size field says 15.
    const uint32_t depChunk = dependency != nullptr ? static_cast<uint32_t>(8 + nameLength + 10) : 0;
    const auto dataSize = static_cast<uint32_t>(sound.data.size());
    std::vector<uint8_t> bytes(12 + (8 + 16) + depChunk + 8 + sound.data.size());
    ByteWriter out(bytes);
    out.Tag("RIFF");
    // Counts all that follows this field. With 100 data bytes and no dependency the file has 144
    // bytes and the field says 136.
    out.Le32(4 + (8 + 16) + depChunk + 8 + dataSize);
    out.Tag("WAVE");
    out.Tag("fmt ");
    out.Le32(16);
    out.Le16(1);
    out.Le16(static_cast<uint32_t>(sound.channels));
    out.Le32(sound.samplesPerSecond);
    out.Le32(sound.samplesPerSecond * static_cast<uint32_t>(sound.BlockAlign()));
    out.Le16(static_cast<uint32_t>(sound.BlockAlign()));
    out.Le16(static_cast<uint32_t>(sound.bitsPerSample));
    // Has to precede "data", where ParseWav() stops reading.
    if (dependency != nullptr) {
        out.Tag("dep ");
        out.Le32(static_cast<uint32_t>(nameLength + 10));
        out.Le16(static_cast<uint32_t>(nameLength));
        out.Bytes(dependency->data(), nameLength);
        // The time is taken now, at encoding, so the dependency should not change between making
        // `sound` and this call.
        const uint64_t time = FileSystem::ModificationTime(*dependency);
        out.Le32(static_cast<uint32_t>(time));
        out.Le32(static_cast<uint32_t>(time >> 32));
    }
    out.Tag("data");
    out.Le32(dataSize);
    out.Bytes(sound.data.data(), sound.data.size());
    return bytes;
}

// The complete file is built in memory first, so FileSystem gets it in a single call.
bool SoundFile::WriteWav(std::string_view name, const SoundBuffer& sound, const std::string* dependency) {
    const std::vector<uint8_t> bytes = EncodeWav(sound, dependency);
    return FileSystem::WriteFileAtomically(name, bytes.data(), bytes.size());
}

// "music/boom.au" becomes "music/cached_boom.au.wav". Keeping the old extension gives boom.au and
// boom.ogg different names; either kind of slash ends the directory part.
std::string SoundFile::CachedName(std::string_view name) {
    const size_t separator = name.find_last_of("/\\");
    const size_t baseStart = separator == std::string_view::npos ? 0 : separator + 1;
    std::string cached(name.substr(0, baseStart));
    cached += "cached_";
    cached += name.substr(baseStart);
    cached += ".wav";
    return cached;
}

}  // namespace Kesto
