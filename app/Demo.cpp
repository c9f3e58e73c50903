/*
 * Packs input events into a bit stream, reads them back one record at a time, and wraps the stream
 * with its seed, product texts and markers as a file image. Recording stamps a record with the
 * updates passed since the one before, so records have to be written in update order. In playback
 * IsDue() fetches and checks one header and holds it; Take() or Consume() releases it and leaves
 * the payload to the caller, while SkipPayload() reads past it. The payload must be read in full
 * before the next header, or the stream falls out of step. Both directions share lastEventUpdate
 * and the mouse position.
 */
#include "app/Demo.h"

#include <algorithm>
#include <cstring>

namespace Kesto {

// The delta has four bits, so a longer gap is split. With the last record at update 0 and this one
// at 40, two fillers take 30 updates and the header itself carries 10. A gap of exactly 15 still
// fits and needs no filler.
void Demo::WriteHeader(int updateNumber, bool mouse, int command) {
    int delta = updateNumber - lastEventUpdate;
    while (delta > 15) {
        stream.WriteBits(15, 4);
        stream.WriteBits(0, 1);
        stream.WriteBits(CMD_FILLER, 5);
        lastEventUpdate += 15;
        delta -= 15;
    }
    // Never negative: an update counter does not run backwards.
    stream.WriteBits(delta < 0 ? 0 : delta, 4);
    stream.WriteBits(mouse ? 1 : 0, 1);
    stream.WriteBits(command, mouse ? 1 : 5);
    lastEventUpdate = updateNumber;
}

// Picks the shortest form that holds the position: 12 payload bits for a relative move, 24 for an
// absolute one, 65 for the full one. From x 100 to 131 is a step of 31 and goes relative; to 132
// it goes absolute. The step is taken from mouseX and mouseY, which the replay tracks in the same
// way, so both must follow each recorded position.
void Demo::RecordMousePosition(int updateNumber, int x, int y, bool deliver) {
    const int dx = x - mouseX;
    const int dy = y - mouseY;
    if (dx == 0 && dy == 0) return;
    if (deliver && dx >= -31 && dx <= 31 && dy >= -31 && dy <= 31) {
        WriteHeader(updateNumber, true, MOUSE_MOVE);
        stream.WriteBits(dx, 6);
        stream.WriteBits(dy, 6);
    } else if (deliver && x >= 0 && x < 4096 && y >= 0 && y < 4096) {
        WriteHeader(updateNumber, false, CMD_MOUSE_ABSOLUTE);
        stream.WriteBits(x, 12);
        stream.WriteBits(y, 12);
    } else {
        WriteHeader(updateNumber, false, CMD_MOUSE_POSITION);
        stream.WriteBits(deliver ? 1 : 0, 1);
        stream.WriteI32(x);
        stream.WriteI32(y);
    }
    mouseX = x;
    mouseY = y;
}

// The three bits hold the click code with its sign, -4 to 3: a right click, -1, is stored as 7 and
// read back as -1.
void Demo::RecordButton(int updateNumber, bool down, int clickCode) {
    WriteHeader(updateNumber, true, MOUSE_BUTTON);
    stream.WriteBits(down ? 1 : 0, 1);
    stream.WriteBits(clickCode, 3);
}

// For records of variable length this counts just the part that is there in any case: a file read
// that failed is a single 0 bit, so 1 is its minimum. Lengths that follow are checked when they
// are read. A change to a record's layout must be made here, in its writer and in SkipPayload()
// together.
int Demo::PayloadBits() const {
    if (eventIsMouse) return eventCommand == MOUSE_MOVE ? 12 : 4;
    switch (eventCommand) {
        case CMD_MOUSE_ABSOLUTE:
            return 24;
        case CMD_ACTIVE:
            return 1;
        case CMD_MINIMIZED:
            return 8;
        case CMD_KEY_DOWN:
        case CMD_KEY_UP:
        case CMD_CHAR:
            return 8;
        case CMD_SETTINGS_READ:
            return 1;
        case CMD_SETTINGS_WRITE:
            return 1;
        case CMD_FILE_READ:
            return 1;
        case CMD_HTTP_STATUS:
            return 32 + 8 + 16;
        case CMD_DATA:
            return 32;
        case CMD_WHEEL:
            return 8;
        case CMD_DISPLAY:
            return 16;
        case CMD_MOUSE_POSITION:
            return 1 + 32 + 32;
        case CMD_GAMEPAD_CONNECT:
            return 2 + 1;
        case CMD_GAMEPAD_BUTTON:
            return 2 + 1 + 5;
        case CMD_GAMEPAD_AXIS:
            return 2 + 3 + 16;
        default:
            return 0;
    }
}

namespace {
// Five bits can name 32 commands, and the numbers without a meaning, such as 10 or 28, must be
// refused: the size of their payload is not known, so no later record could be found.
bool IsKnownCommand(int command) {
    switch (command) {
        case Demo::CMD_MOUSE_ABSOLUTE: case Demo::CMD_ACTIVE: case Demo::CMD_MINIMIZED: case Demo::CMD_KEY_DOWN:
        case Demo::CMD_KEY_UP: case Demo::CMD_CHAR: case Demo::CMD_QUIT: case Demo::CMD_MOUSE_ENTER:
        case Demo::CMD_MOUSE_LEAVE: case Demo::CMD_LOADING_DONE: case Demo::CMD_SETTINGS_READ:
        case Demo::CMD_SETTINGS_WRITE: case Demo::CMD_FILE_READ: case Demo::CMD_HTTP_STATUS: case Demo::CMD_DATA:
        case Demo::CMD_WHEEL: case Demo::CMD_DISPLAY: case Demo::CMD_MOUSE_POSITION: case Demo::CMD_FILLER:
        case Demo::CMD_GAMEPAD_CONNECT:
        case Demo::CMD_GAMEPAD_BUTTON:
        case Demo::CMD_GAMEPAD_AXIS:
            return true;
        default:
            return false;
    }
}
}  // namespace

// The first message is kept, as later ones would only be consequences of it. With recordPending
// and finished both set, IsDue() answers false from here on until StartReading().
void Demo::Damaged(const std::string& what) {
    finished = true;
    recordPending = true;
    if (damage.empty()) damage = what;
}

// The mouse goes back to 0, 0 because a recorder starts there too and the first relative move
// counts from it.
void Demo::StartReading() {
    stream.Rewind();
    lastEventUpdate = 0;
    recordPending = true;
    finished = false;
    damage.clear();
    mouseX = mouseY = 0;
}

// A header is read once and then held, so asking again for the same update costs nothing and moves
// nothing. With the last record at update 5 and a delta of 3, the held record answers true at
// update 8 and false at 5, 6 and 7.
bool Demo::IsDue(int updateNumber) {
    if (recordPending) {
        if (finished) return false;
        // A header is 6 or 10 bits; fewer left is the padding of the last
        // byte, which is all a whole stream leaves (under 8 bits).
        const int before = BitsLeft();
        if (before < 6) {
            finished = true;
            return false;
        }
        // A damaged record still tells its update: the replay stops there.
        const int delta = stream.ReadBits(4, false);
        eventIsMouse = stream.ReadBits(1, false) != 0;
        if (!eventIsMouse && BitsLeft() < 5) {
            // With 8 or more bits left this was more than padding, so a record really was begun.
            // Its delta is added first, so that lastEventUpdate names the update at which the
            // damage counts.
            if (before >= 8) lastEventUpdate += delta, Damaged("a record cut off");
            finished = true;
            return false;
        }
        eventCommand = stream.ReadBits(eventIsMouse ? 1 : 5, false);
        if (!eventIsMouse && !IsKnownCommand(eventCommand)) {
            lastEventUpdate += delta;
            Damaged("a record of unknown kind " + std::to_string(eventCommand));
            return false;
        }
        // PayloadBits() goes by eventIsMouse and eventCommand, so both must be set before this
        // test. Passing it means the fixed part can be read without further checks.
        if (BitsLeft() < PayloadBits()) {
            if (before >= 8) lastEventUpdate += delta, Damaged("a record cut off");
            finished = true;
            return false;
        }
        lastEventUpdate += delta;
        recordPending = false;
    }
    return lastEventUpdate == updateNumber;
}

// A record that does not match stays pending, so another caller can still take it in the same
// update.
bool Demo::Take(int command, int updateNumber) {
    if (!IsDue(updateNumber) || eventIsMouse || eventCommand != command) return false;
    recordPending = true;
    return true;
}

bool Demo::ReadBytes(std::vector<uint8_t>& out) {
    out.clear();
    // The length is compared with the whole bytes left before the vector grows, so a damaged
    // length cannot cause a huge allocation. On failure the vector is left empty.
    const int length = stream.ReadI32();
    if (length < 0 || length > BitsLeft() / 8) {
        // Claims more than the file holds: nothing after it can be trusted.
        Damaged("a record longer than the rest of the file");
        return false;
    }
    out.resize(static_cast<size_t>(length));
    if (length > 0) stream.ReadRaw(out.data(), length);
    return true;
}

// Has to read the same fields in the same order as the code that uses the record, because the next
// header begins at the bit where this stops.
void Demo::SkipPayload() {
    recordPending = true;
    std::vector<uint8_t> ignored;
    if (eventIsMouse) {
        stream.ReadBits(PayloadBits(), false);
        return;
    }
    switch (eventCommand) {
        case CMD_SETTINGS_READ:
            if (stream.ReadBits(1, false) != 0) {
                stream.ReadI32();
                ReadBytes(ignored);
            }
            break;
        case CMD_FILE_READ:
            if (stream.ReadBits(1, false) != 0) ReadBytes(ignored);
            break;
        case CMD_HTTP_STATUS: {
            stream.ReadI32();
            stream.ReadU8();
            // The length is 16 bits, low byte first: the bytes 44 and 1 give 44 + 256 = 300 bytes
            // to pass over.
            const int low = stream.ReadU8();
            const int length = low | (stream.ReadU8() << 8);
            if (length >= 32768 || length > BitsLeft() / 8) {
                Damaged("a record longer than the rest of the file");
                break;
            }
            for (int i = 0; i < length; ++i) stream.ReadU8();
            break;
        }
        case CMD_DATA:
            ReadBytes(ignored);
            break;
        default:
            stream.ReadBits(PayloadBits(), false);
            break;
    }
}

namespace {

// Low byte first whatever the machine's own order: 0x42BEEF78 becomes 78 EF BE 42.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads from a byte range with bounds checks; every read past the end fails.
class Reader {
public:
    Reader(const uint8_t* begin, size_t size) : p(begin), left(size) {}
    bool U32(uint32_t& v) {
        if (left < 4) return false;
        // The top byte is widened to unsigned before the shift, since a value of 128 or more
        // shifted by 24 would not fit a signed int.
        v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
        Skip(4);
        return true;
    }
    bool U16(uint32_t& v) {
        if (left < 2) return false;
        v = p[0] | (p[1] << 8);
        Skip(2);
        return true;
    }
    // Hands out a pointer into the range itself, valid as long as the caller's bytes are.
    bool Bytes(size_t n, const uint8_t*& at) {
        if (left < n) return false;
        at = p;
        Skip(n);
        return true;
    }
    // Does no check of its own: the readers above compare with what is left first, or the unsigned
    // count would wrap round.
    void Skip(size_t n) {
        p += n;
        left -= n;
    }
    size_t Left() const { return left; }
    const uint8_t* At() const { return p; }

private:
    const uint8_t* p;
    size_t left;
};

}  // namespace

// The order of the fields is the one LoadFile() expects. Texts are cut to 255 bytes, so the high
// byte of their 16-bit length is always 0.
std::vector<uint8_t> Demo::FileBytes() const {
    std::vector<uint8_t> out;
    PutU32(out, MAGIC);
    PutU32(out, VERSION);
    PutU32(out, seed);
    const size_t versionLength = std::min<size_t>(productVersion.size(), 255);
    out.push_back(static_cast<uint8_t>(versionLength));
    out.push_back(0);
    out.insert(out.end(), productVersion.begin(), productVersion.begin() + static_cast<long>(versionLength));
    const size_t nameLength = std::min<size_t>(productName.size(), 255);
    out.push_back(static_cast<uint8_t>(nameLength));
    out.push_back(0);
    out.insert(out.end(), productName.begin(), productName.begin() + static_cast<long>(nameLength));
    Buffer block;
    block.WriteI32(static_cast<int>(markers.size()));
    for (const Marker& marker : markers) {
        block.WriteText(marker.name);
        block.WriteI32(marker.update);
    }
    PutU32(out, static_cast<uint32_t>(block.GetByteLength()));
    out.insert(out.end(), block.GetData(), block.GetData() + block.GetByteLength());
    PutU32(out, static_cast<uint32_t>(totalUpdates));
    out.insert(out.end(), stream.GetData(), stream.GetData() + stream.GetByteLength());
    return out;
}

// Everything is parsed into locals and the members are set only after the last check, which is
// what leaves the object unchanged on failure. The general error text is set first, so a plain
// return reports it.
bool Demo::LoadFile(const std::vector<uint8_t>& file, const std::string& expectedProductVersion,
                    std::string& error, const std::string& expectedProductName) {
    error = "Invalid demo file.";
    Reader in(file.data(), file.size());
    uint32_t magic = 0, version = 0, fileSeed = 0, versionLength = 0;
    if (!in.U32(magic) || magic != MAGIC || !in.U32(version) || !in.U32(fileSeed) || !in.U16(versionLength)) {
        return false;
    }
    if (version < 1 || version > 3) return false;
    // Only the first 255 bytes of the version text count; the rest is skipped.
    const uint8_t* versionBytes = nullptr;
    if (!in.Bytes(versionLength, versionBytes)) return false;
    const std::string text(reinterpret_cast<const char*>(versionBytes),
                           std::min<uint32_t>(versionLength, 255));
    std::string name;
    if (version >= 3) {
        uint32_t nameLength = 0;
        const uint8_t* nameBytes = nullptr;
        if (!in.U16(nameLength) || !in.Bytes(nameLength, nameBytes)) return false;
        name.assign(reinterpret_cast<const char*>(nameBytes), std::min<uint32_t>(nameLength, 255));
    }
    // Another game's version text may well equal this one's: its name tells.
    if (!name.empty() && !expectedProductName.empty() && name != expectedProductName) {
        error = "This demo file was recorded by '" + name + " " + text + "', not by '" + expectedProductName + " " +
                expectedProductVersion + "'";
        return false;
    }
    if (text != expectedProductVersion) {
        error = "This demo file appears to be for '" + text + "'";
        return false;
    }
    std::vector<Marker> fileMarkers;
    if (version >= 2) {
        uint32_t blockLength = 0;
        // A block that reaches the end of the file is refused as well, since the total and the
        // events must still follow it.
        if (!in.U32(blockLength) || blockLength >= in.Left()) return false;
        const uint8_t* blockBytes = nullptr;
        if (!in.Bytes(blockLength, blockBytes)) return false;
        Reader block(blockBytes, blockLength);
        uint32_t count = 0;
        if (!block.U32(count)) return false;
        // Each marker takes at least 6 bytes, so the count is checked against
        // the block before anything is reserved for it.
        if (count > block.Left() / 6) return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t nameLength = 0, update = 0;
            const uint8_t* name = nullptr;
            if (!block.U16(nameLength) || nameLength >= 32768 || !block.Bytes(nameLength, name) ||
                !block.U32(update)) {
                return false;
            }
            fileMarkers.push_back(
                {std::string(reinterpret_cast<const char*>(name), nameLength), static_cast<int>(update)});
        }
        if (block.Left() != 0) return false;
    }
    // The total takes four bytes and at least one event byte must follow, hence the minimum of 5.
    // The maximum of 0x0FFFFFFF bytes is 2147483640 bits, just under the largest int.
    uint32_t total = 0;
    // The stream's bit count must fit an int; no real recording comes near it.
    if (in.Left() < 5 || in.Left() > 0x0FFFFFFF || !in.U32(total) || static_cast<int32_t>(total) < 0)
        return false;

    stream.Assign(in.At(), static_cast<int>(in.Left()));
    seed = fileSeed;
    productVersion = text;
    productName = name;
    markers = std::move(fileMarkers);
    totalUpdates = static_cast<int>(total);
    StartReading();
    error.clear();
    return true;
}

}  // namespace Kesto
