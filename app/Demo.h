// A demo: the event stream of a recorded run and the file that carries it.
// This class knows the bit layout of the records and of the file; applying the
// records to a running program is the application's part (app/DemoControl.cpp).
//
// Record header: delta (4 bits, updates since the previous record), mouse
// (1 bit), command (1 bit for mouse records, 5 otherwise). Gaps longer than
// 15 updates are bridged by filler records (delta 15, command 31).
//
// File (little-endian): magic 0x42BEEF78, version (3), seed, product version
// (16-bit length + bytes), product name (16-bit length + bytes; from version
// 3 on, so a demo of another game on the framework is known as such), marker
// block (32-bit length + a Buffer image: count, then per marker its text and
// update), total updates, event bytes. Versions 1 (no marker block) and 2
// (no product name) still replay.
//
// A damaged stream never reads past its end and never allocates by a length
// it claims: a record that does not fit in what is left ends the stream, and
// Damage() then says what was wrong (as does a record of no known kind).
//
// Command 24 is this program's own: a mouse position in full (deliver: 1,
// x: 32 signed, y: 32 signed). It carries positions the 12-bit absolute
// record cannot (a drag beyond the window's left or top edge) and the
// position of a button message that moved the mouse, which the replay must
// not deliver as a move of its own (deliver 0). Files without it replay as
// they always did.
#pragma once

#include "base/Buffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kesto {

/// A demo: the event stream of a recorded run and the file that carries it.
/// This class knows the bit layout of the records and of the file; applying
/// the records to a running program is the application's part. A damaged
/// stream never reads past its end and never allocates by a length it
/// claims: Damage() then says what was wrong.
class Demo {
public:
    /// The file's first four bytes, and the file format's version.
    ///@{
    static constexpr uint32_t MAGIC = 0x42BEEF78u;
    static constexpr int VERSION = 3;
    ///@}

    /// Commands of the non-mouse records.
    enum Command : int {
        CMD_MOUSE_ABSOLUTE = 0,
        CMD_ACTIVE = 1,
        CMD_MINIMIZED = 2,
        CMD_KEY_DOWN = 3,
        CMD_KEY_UP = 4,
        CMD_CHAR = 5,
        CMD_QUIT = 6,
        CMD_MOUSE_ENTER = 7,
        CMD_MOUSE_LEAVE = 8,
        CMD_LOADING_DONE = 9,
        CMD_SETTINGS_READ = 11,
        CMD_SETTINGS_WRITE = 12,
        CMD_FILE_READ = 15,
        CMD_HTTP_STATUS = 17,
        CMD_DATA = 18,
        CMD_WHEEL = 21,
        CMD_DISPLAY = 23,
        CMD_MOUSE_POSITION = 24,
        CMD_GAMEPAD_CONNECT = 25,
        CMD_GAMEPAD_BUTTON = 26,
        CMD_GAMEPAD_AXIS = 27,
        CMD_FILLER = 31,
    };
    /// Commands of the mouse records.
    enum MouseCommand : int { MOUSE_MOVE = 0, MOUSE_BUTTON = 1 };

    /// A named position in the recording.
    struct Marker {
        /// Its name and update.
        ///@{
        std::string name;
        int update = 0;
        ///@}
    };

    // --- recording ---
    /// Fillers first when the gap is over 15 updates; `lastEventUpdate` follows.
    void WriteHeader(int updateNumber, bool mouse, int command);
    /// Nothing when unchanged; relative within -31..31 on both axes, else
    /// absolute. `deliver` false: the position of a button message, which the
    /// replay sets without a move of its own.
    void RecordMousePosition(int updateNumber, int x, int y, bool deliver = true);
    /// A mouse button went down or up (click code as in Widget::MouseDown()).
    void RecordButton(int updateNumber, bool down, int clickCode);

    // --- playback ---
    /// Reads the stream from its start, as a player does.
    void StartReading();
    /// Reads the next header when none is pending. True when a record is
    /// pending and stamped with `updateNumber`.
    bool IsDue(int updateNumber);
    /// Takes the pending record when it is the non-mouse record `command` and
    /// due; its payload is then the caller's to read.
    bool Take(int command, int updateNumber);
    /// Marks the pending record as used; the next header is read on demand.
    void Consume() { recordPending = true; }
    /// Reads past the payload of the pending record the caller does not use.
    void SkipPayload();
    /// The stream has no complete record left.
    bool Finished() const { return finished; }
    /// What was wrong when the stream ended early ("" when it ended whole);
    /// `lastEventUpdate` is then the update of the damaged record.
    const std::string& Damage() const { return damage; }
    /// Payload readers that never run past the end (a short read ends the stream).
    bool ReadBytes(std::vector<uint8_t>& out);  // 32-bit length, then the bytes
    /// Bits of the stream not read yet.
    int BitsLeft() const { return stream.GetBitLength() - stream.GetReadPos(); }

    // --- file ---
    /// The whole demo file: header, markers and the event stream.
    std::vector<uint8_t> FileBytes() const;
    /// Reads a whole demo file; on failure `error` is "Invalid demo file.",
    /// the text naming the other game (a file that names a product other than
    /// a non-empty `expectedProductName`) or the text naming the other product
    /// version, and the object is unchanged.
    bool LoadFile(const std::vector<uint8_t>& file, const std::string& expectedProductVersion,
                  std::string& error, const std::string& expectedProductName = {});

    /// The event records.
    Buffer stream;
    /// The update of the last record written or read.
    int lastEventUpdate = 0;
    /// The next read takes a new header.
    bool recordPending = true;
    /// The pending record is a mouse record; its command.
    ///@{
    bool eventIsMouse = false;
    int eventCommand = 0;
    ///@}
    /// The last mouse position recorded or replayed.
    ///@{
    int mouseX = 0, mouseY = 0;
    ///@}
    /// The seed of the shared random generator at the start of the run.
    uint32_t seed = 0;
    /// The product version that recorded the demo.
    std::string productVersion;
    /// The product that recorded the demo; empty in files before version 3.
    std::string productName;
    /// Named positions, in order.
    std::vector<Marker> markers;
    /// Updates in the whole run.
    int totalUpdates = 0;

private:
    /// Bits the payload of the pending record needs at least (fixed part).
    int PayloadBits() const;
    void Damaged(const std::string& what);
    bool finished = false;
    std::string damage;
};

}  // namespace Kesto
