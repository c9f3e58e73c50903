// Demo recording and playback on the running application: the file at start
// and end, the window messages and display starts written as records, the
// records applied as updates reach them, data routed through the demo, the
// state-hash check, numbered demo files and the live playback controls.
//
// Sections: files and numbering; recording; playback; routing; controls.
#include "app/KestoAppBase.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

#include "app/MTRand.h"
#include "platform/FileSystem.h"
#include "sound/SoundManager.h"
#include "net/HTTPTransfer.h"
#include "base/StringUtil.h"
#include "widgets/WidgetManager.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace Kesto {

// --- files and numbering ----------------------------------------------------

std::string KestoAppBase::DemoFolder() {
    // Without a user folder the working folder serves instead. A folder that cannot be made is not
    // an error here: FindNumberedDemo() then finds no files and returns 0.
    if (FileSystem::WritesToWorkingFolder() || FileSystem::UserFolder().empty())
        return FileSystem::WorkingDirectory();
    (void)FileSystem::MakeDirectories(FileSystem::UserFolder());
    return FileSystem::UserFolder();
}

std::string KestoAppBase::DemoFilePath() {
    // The file helper puts relative names into the user's folder when the
    // data folder is read-only, and finds them there again.
    return playingDemo ? FileSystem::ReadPath(demoPath) : FileSystem::WritePath(demoPath);
}

// Returns the highest number in use, or 0 when there is none, so the caller's next file is the
// result plus 1. The numbers are compared as integers, because by name "demo10.dmo" would sort
// before "demo9.dmo".
int KestoAppBase::FindNumberedDemo(const std::string& base, int keep, bool deleteOldest) {
    const std::string folder = DemoFolder();
    const std::string prefix = GetFileNamePart(FileSystem::NativePath(base), false);
    std::vector<int> numbers;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // The length test comes first: it leaves at least one character between prefix and
        // extension and keeps the comparison of the last four characters inside the name.
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".dmo") != 0) {
            continue;
        }
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        // Nine digits are at most 999999999, which fits an int, so std::stoi() below cannot throw.
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        numbers.push_back(std::stoi(digits));
    }
    if (numbers.empty()) return 0;
    const auto [smallest, largest] = std::minmax_element(numbers.begin(), numbers.end());
    const int result = *largest;
    // Makes room for the file about to be recorded. With keep 5 and files 3 to 7, number 3 goes
    // and the caller records 8, which leaves five again. One file at most is removed in a call.
    if (deleteOldest && static_cast<int>(numbers.size()) >= keep) {
        std::filesystem::remove(folder + "/" + prefix + std::to_string(*smallest) + ".dmo", error);
    }
    return result;
}

// In playback demoPlayBack counts back from the newest file: with 12 as the highest number, 1
// plays file 12 and 3 plays file 10. When recording, the oldest file may be deleted already here,
// before anything new is written.
void KestoAppBase::ResolveDemoPath() {
    if (recordingDemo && demoKeepCount > 0) {
        demoPath =
            demoFileBase + std::to_string(FindNumberedDemo(demoFileBase, demoKeepCount, true) + 1) + ".dmo";
    } else if (playingDemo && demoPlayBack > 0) {
        demoPath = demoFileBase +
                   std::to_string(FindNumberedDemo(demoFileBase, 0, false) - (demoPlayBack - 1)) + ".dmo";
    }
}

// The run's random seed, hook and totals are touched only after LoadFile() has accepted the file,
// so a refused demo leaves them as they were. LoadFile() supplies its own error text, which may
// name the other product or version.
bool KestoAppBase::OpenDemoFile(std::string& errorText) {
    const std::string path = DemoFilePath();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        errorText = "Demo file not found: " + demoPath;
        return false;
    }
    // Far beyond any recording (an hour is well under a megabyte).
    constexpr size_t kLargestDemo = 64u << 20;
    std::vector<uint8_t> bytes;
    bool tooLong = false;
    if (!FileSystem::ReadFile(path, bytes, kLargestDemo, &tooLong) || tooLong) {
        errorText = "Invalid demo file.";
        return false;
    }
    if (!demo.LoadFile(bytes, productVersion, errorText, productName)) return false;
    // The replay must draw the same random numbers as the recorded run, so the generator is seeded
    // again with the demo's seed and randomSeed is kept equal to it.
    randomSeed = demo.seed;
    HTTPTransfer::SetDemoHook(&transferHook);
    SeedRandom(demo.seed);
    demoTotalUpdates = demo.totalUpdates;
    loadingCompletedInDemo = false;
    return true;
}

// Fills in the parts of the file known only at the end, such as the number of updates, and writes
// it once. The flag is set before the work, so a crash in the middle of it does not start a second
// write.
void KestoAppBase::WriteDemoFile() {
    if (!recordingDemo || demoWritten) return;
    demoWritten = true;
    demo.seed = randomSeed;
    demo.productVersion = productVersion;
    demo.productName = productName;
    demo.totalUpdates = updateNumber;
    const std::vector<uint8_t> bytes = demo.FileBytes();
    // A file that cannot be created is not reported: the run itself went fine.
    (void)FileSystem::WriteFileAtomically(DemoFilePath(), bytes.data(), bytes.size());
}

void KestoAppBase::WriteDemoFileAfterCrash() {
    if (!recordingDemo || demoWritten) return;
    // The filler stands for the moment of the crash: it carries the stream on to the current
    // update even if no input came for a while before it. It must be added before the file image
    // is built.
    WriteEventHeader(Demo::CMD_FILLER);
    WriteDemoFile();
}

// Does ahead of time what the crash writer must not do itself: work out the path and allocate
// memory. It has to be called again as the recording grows, because the spare room shrinks with
// each record.
void KestoAppBase::PrepareCrashDemo() {
    if (!recordingDemo) return;
    if (crashDemoPath.empty()) crashDemoPath = FileSystem::WritePath(DemoFilePath());
    // Room for the fillers of a long quiet stretch and the crash's own record.
    if (demo.stream.SpareCapacity() < 1024) demo.stream.Reserve(demo.stream.GetByteLength() + 8192);
}

// Runs inside a crash, where the heap may be broken, so it uses a stack buffer, the room reserved
// by PrepareCrashDemo() and plain system calls. Returns the file's path, which belongs to
// crashDemoPath, or null when there was nothing to write or writing failed.
const char* KestoAppBase::WriteDemoFileInCrash() noexcept {
    if (!recordingDemo || demoWritten || crashDemoPath.empty()) return nullptr;
    demoWritten = true;
    // Ten bits a filler record, one for each 15 updates since the last record.
    const int64_t gap = static_cast<int64_t>(updateNumber) - demo.lastEventUpdate;
    // Bytes needed, rounded up generously. A gap of 100 updates gives 100 / 15 = 6, plus 2 is 8
    // records, so 80 bits or 10 bytes, and 2 more for a partly filled byte: 12. If the room is
    // short the closing record is left out rather than let the buffer grow.
    const size_t needed = static_cast<size_t>(std::max<int64_t>(gap, 0) / 15 + 2) * 10 / 8 + 2;
    if (demo.stream.SpareCapacity() >= needed) WriteEventHeader(Demo::CMD_FILLER);

    // Sized for the worst case: three numbers, two texts of 255 bytes with their 2-byte lengths,
    // and three more numbers, 538 bytes in all. A field added to the header below needs its room
    // here.
    uint8_t head[4 * 3 + 2 * (2 + 255) + 4 * 3];
    size_t n = 0;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) head[n++] = static_cast<uint8_t>(v >> (8 * i));
    };
    u32(Demo::MAGIC);
    u32(Demo::VERSION);
    u32(randomSeed);
    // Cut at 255 as in Demo::FileBytes(), which also keeps the copy within the room set aside in
    // head.
    const size_t versionLength = std::min<size_t>(productVersion.size(), 255);
    head[n++] = static_cast<uint8_t>(versionLength);
    head[n++] = 0;
    for (size_t i = 0; i < versionLength; ++i) head[n++] = static_cast<uint8_t>(productVersion[i]);
    const size_t nameLength = std::min<size_t>(productName.size(), 255);
    head[n++] = static_cast<uint8_t>(nameLength);
    head[n++] = 0;
    for (size_t i = 0; i < nameLength; ++i) head[n++] = static_cast<uint8_t>(productName[i]);
    // The marker block: nothing adds markers while recording, so it holds a count of 0.
    u32(4);
    u32(0);
    u32(static_cast<uint32_t>(updateNumber));
    // O_TRUNC drops the contents of a file already there, and O_NOFOLLOW makes the call fail when
    // the name is a symbolic link.
    const int fd = ::open(crashDemoPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return nullptr;
    auto put = [&](const uint8_t* bytes, size_t size) {
        // A single write may take fewer bytes than it was given, so the loop goes on from where
        // the last one stopped.
        while (size > 0) {
            const ssize_t written = ::write(fd, bytes, size);
            if (written <= 0) return false;
            bytes += written;
            size -= static_cast<size_t>(written);
        }
        return true;
    };
    const bool ok = put(head, n) && put(demo.stream.GetData(), static_cast<size_t>(demo.stream.GetByteLength()));
    ::close(fd);
    return ok ? crashDemoPath.c_str() : nullptr;
}

// Ignored unless a recording runs; in a replay the markers are those LoadFile() read from the
// file.
void KestoAppBase::AddDemoMarker(const std::string& name) {
    if (recordingDemo) demo.markers.push_back({name, updateNumber});
}

// --- recording ----------------------------------------------------------------

void KestoAppBase::WriteEventHeader(int command) {
    demo.WriteHeader(updateNumber, false, command);
}

// Turns one window message into a record, reduced to what the replay needs; messages with no case
// here and no mouse meaning leave no trace. It does not ask whether a recording runs, so the
// caller has to.
void KestoAppBase::RecordWindowMessage(const WindowMessage& message) {
    Buffer& out = demo.stream;
    switch (message.message) {
        case WM_SIZE:
            // Size and activation count for the main window alone, as the replay keeps a single
            // minimized and a single active state.
            if (message.window != WindowId::Main) return;
            WriteEventHeader(Demo::CMD_MINIMIZED);
            out.WriteBool(message.wParam == SIZE_MINIMIZED);
            return;
        case WM_CLOSE:
            return;  // Shutdown() records the quit
        case WM_ACTIVATEAPP:
            if (message.window != WindowId::Main) return;
            WriteEventHeader(Demo::CMD_ACTIVE);
            out.WriteBits(message.wParam != 0 ? 1 : 0, 1);
            return;
        // System keys are stored like ordinary ones, so the replay cannot tell them apart. Codes
        // are cut to the 8 bits of the record.
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            WriteEventHeader(Demo::CMD_KEY_DOWN);
            out.WriteBits(static_cast<int>(message.wParam & 0xFF), 8);
            return;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            WriteEventHeader(Demo::CMD_KEY_UP);
            out.WriteBits(static_cast<int>(message.wParam & 0xFF), 8);
            return;
        case WM_CHAR:
            WriteEventHeader(Demo::CMD_CHAR);
            out.WriteBits(static_cast<int>(message.wParam & 0xFF), 8);
            return;
        case WM_MOUSEWHEEL:
            WriteEventHeader(Demo::CMD_WHEEL);
            // One notch of the wheel is 120, so -240 is stored as -2 in eight bits and read back
            // with its sign.
            out.WriteBits(HighWordSigned(message.wParam) / 120, 8);
            return;
        case WM_GAMEPAD_CONNECT:
            WriteEventHeader(Demo::CMD_GAMEPAD_CONNECT);
            out.WriteBits(static_cast<int>(message.wParam & 3), 2);
            out.WriteBits(message.lParam != 0 ? 1 : 0, 1);
            return;
        case WM_GAMEPAD_BUTTONDOWN:
        case WM_GAMEPAD_BUTTONUP:
            WriteEventHeader(Demo::CMD_GAMEPAD_BUTTON);
            // Buttons carry the pad's slot in lParam and the button in wParam, while the connect
            // message above has the slot in wParam. ApplyDemoRecord() builds its messages with the
            // same split.
            out.WriteBits(static_cast<int>(message.lParam & 3), 2);
            out.WriteBits(message.message == WM_GAMEPAD_BUTTONDOWN ? 1 : 0, 1);
            out.WriteBits(static_cast<int>(message.wParam & 31), 5);
            return;
        case WM_GAMEPAD_AXIS:
            WriteEventHeader(Demo::CMD_GAMEPAD_AXIS);
            // The slot sits in the upper half of lParam, so it is shifted down before the mask.
            out.WriteBits(static_cast<int>(message.lParam >> 16 & 3), 2);
            out.WriteBits(static_cast<int>(message.wParam & 7), 3);
            out.WriteBits(InputState::AxisValueOf(message), 16);
            return;
        default:
            break;
    }
    if (!IsMouseMessage(message.message) || hidden) return;
    // Both halves are taken with their sign: during a drag the mouse can be left of or above the
    // window, at negative positions.
    const int x = LowWordSigned(message.lParam);
    const int y = HighWordSigned(message.lParam);
    if (message.message == WM_MOUSEMOVE && x == demo.mouseX && y == demo.mouseY) {
        // A move that goes nowhere still reaches the widgets live (and
        // brings the mouse back over them): it is kept as a zero move.
        demo.WriteHeader(updateNumber, true, Demo::MOUSE_MOVE);
        demo.stream.WriteBits(0, 12);
        return;
    }
    // A button message that moved the mouse reaches the widgets as one move
    // and the button: its position must not replay as a move of its own.
    demo.RecordMousePosition(updateNumber, x, y, message.message == WM_MOUSEMOVE);
    // The position was recorded first because a button record has none: the replay uses the last
    // position it knows. A double click is 2 or -2 on press, but its release is the plain 1 or -1,
    // and the middle button is 3 throughout.
    switch (message.message) {
        case WM_LBUTTONDOWN:
            demo.RecordButton(updateNumber, true, 1);
            break;
        case WM_LBUTTONDBLCLK:
            demo.RecordButton(updateNumber, true, 2);
            break;
        case WM_RBUTTONDOWN:
            demo.RecordButton(updateNumber, true, -1);
            break;
        case WM_RBUTTONDBLCLK:
            demo.RecordButton(updateNumber, true, -2);
            break;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            demo.RecordButton(updateNumber, true, 3);
            break;
        case WM_LBUTTONUP:
            demo.RecordButton(updateNumber, false, 1);
            break;
        case WM_RBUTTONUP:
            demo.RecordButton(updateNumber, false, -1);
            break;
        case WM_MBUTTONUP:
            demo.RecordButton(updateNumber, false, 3);
            break;
        default:
            break;
    }
}

// --- playback -------------------------------------------------------------------

void KestoAppBase::ProcessDemoEvents() {
    if (!playingDemo || PlaybackDialogOpen()) return;
    while (!quitting && demo.IsDue(updateNumber)) {
        ApplyDemoRecord();
    }
    // A header is read ahead of its time, so damage may be known long before it matters. The
    // replay still runs up to the update of the damaged record.
    if (!quitting && !demo.Damage().empty() && updateNumber >= demo.lastEventUpdate) StopDamagedDemo();
}

void KestoAppBase::TakeRecordedQuit() {
    // The game quit by itself in the replay (a Quit button's handler, its own
    // update): the recording's quit, written right there, is the next record
    // when the replay follows it.
    if (demoQuitReplayed || !demo.IsDue(updateNumber)) return;
    // Another kind of record in front means the replay did not follow the recording here, so that
    // record is left pending.
    if (demo.eventIsMouse || demo.eventCommand != Demo::CMD_QUIT) return;
    demo.Consume();
    demoQuitReplayed = true;
}

void KestoAppBase::StopDamagedDemo() {
    // What follows a damaged record cannot be trusted: the replay ends here
    // rather than go on with input that was never given.
    const std::string text = FormatText("The demo is damaged at update %d: %s.", updateNumber, demo.Damage().c_str());
    exitStatus = 1;
    MessageBox(text, "Demo Playback", MB_OK | MB_ICONERROR);
    Shutdown();
}

// Releases the record and reads its whole payload before calling any handler. A handler may itself
// ask the demo for data, for instance a key that makes the game read a file, and that looks for
// the next record at the current position of the stream. The order of Consume(), reads and calls
// must therefore stay.
void KestoAppBase::ApplyDemoRecord() {
    Buffer& in = demo.stream;
    const int command = demo.eventCommand;
    if (demo.eventIsMouse) {
        demo.Consume();
        if (command == Demo::MOUSE_MOVE) {
            // A damaged or crafted file may put the mouse anywhere and step it
            // further; no recording strays this far from the window, so the
            // sum (taken wide) is held there.
            constexpr int64_t kFarthest = 1 << 24;
            auto step = [&](int position) {
                return static_cast<int>(
                    std::clamp<int64_t>(static_cast<int64_t>(position) + in.ReadBits(6, true), -kFarthest, kFarthest));
            };
            demo.mouseX = step(demo.mouseX);
            demo.mouseY = step(demo.mouseY);
            if (widgetManager != nullptr) widgetManager->MouseMove(demo.mouseX, demo.mouseY);
        } else {
            const bool down = in.ReadBits(1, false) != 0;
            const int clickCode = in.ReadBits(3, true);
            // Leaving is allowed only after both fields are read, otherwise the next header would
            // start in the middle of this payload.
            if (widgetManager == nullptr) return;
            // Live, every button message moves the mouse first (which brings
            // it back over a widget after the window lost it); so does the replay.
            widgetManager->MouseMove(demo.mouseX, demo.mouseY);
            if (down) {
                widgetManager->MouseDown(demo.mouseX, demo.mouseY, clickCode);
            } else {
                widgetManager->MouseUp(demo.mouseX, demo.mouseY, clickCode);
            }
        }
        return;
    }
    switch (command) {
        case Demo::CMD_MOUSE_ABSOLUTE:
            demo.Consume();
            demo.mouseX = in.ReadBits(12, false);
            demo.mouseY = in.ReadBits(12, false);
            if (widgetManager != nullptr) widgetManager->MouseMove(demo.mouseX, demo.mouseY);
            break;
        case Demo::CMD_MOUSE_POSITION: {
            demo.Consume();
            // With deliver at 0 the position is only stored: the button record that follows moves
            // the mouse there itself.
            const bool deliver = in.ReadBits(1, false) != 0;
            demo.mouseX = in.ReadI32();
            demo.mouseY = in.ReadI32();
            if (deliver && widgetManager != nullptr) widgetManager->MouseMove(demo.mouseX, demo.mouseY);
            break;
        }
        case Demo::CMD_ACTIVE:
            demo.Consume();
            appActive = in.ReadBits(1, false) != 0;
            UpdateActiveState();
            if (appActive && !wantWindowed && widgetManager != nullptr) widgetManager->InvalidateAll();
            // A pending address counts as opened once the application loses the focus, so this
            // looks at the state set just above.
            if (urlPending && !appActive) OnUrlOpened();
            break;
        case Demo::CMD_MINIMIZED: {
            demo.Consume();
            const bool nowMinimized = in.ReadBool();
            // A repeated state is dropped, so that sound is not muted or unmuted twice for one
            // change.
            if (!quitting && nowMinimized != minimized) {
                minimized = nowMinimized;
                if (minimized) {
                    Mute(true);
                } else {
                    Unmute(true);
                    if (widgetManager != nullptr) widgetManager->InvalidateAll();
                }
                UpdateActiveState();
            }
            break;
        }
        case Demo::CMD_KEY_DOWN:
        case Demo::CMD_KEY_UP:
        case Demo::CMD_CHAR: {
            demo.Consume();
            // Read before the test for a widget manager, since the eight bits have to leave the
            // stream in any case.
            const int code = in.ReadBits(8, false);
            if (widgetManager == nullptr) break;
            if (command == Demo::CMD_KEY_DOWN) {
                // As live: the application may take the key before the widgets.
                if (EscapeClosesDialog(code) || PreviewKeyDown(code)) {
                    // A key the application took is still marked as held, so that code asking for
                    // the state of the key sees it down.
                    if (code < 255) widgetManager->keyDown[code] = true;
                } else {
                    widgetManager->KeyDown(code);
                }
            }
            if (command == Demo::CMD_KEY_UP) widgetManager->KeyUp(code);
            if (command == Demo::CMD_CHAR) widgetManager->KeyChar(static_cast<char>(code));
            break;
        }
        case Demo::CMD_GAMEPAD_CONNECT: {
            demo.Consume();
            const auto slot = static_cast<uint32_t>(in.ReadBits(2, false));
            const auto connected = static_cast<uint32_t>(in.ReadBits(1, false));
            // The members are window, message, wParam and lParam, in the places
            // RecordWindowMessage() took them from.
            HandleGamepadMessage({WindowId::Main, WM_GAMEPAD_CONNECT, slot, connected});
            break;
        }
        case Demo::CMD_GAMEPAD_BUTTON: {
            demo.Consume();
            const auto slot = static_cast<uint32_t>(in.ReadBits(2, false));
            const bool down = in.ReadBits(1, false) != 0;
            const auto button = static_cast<uint32_t>(in.ReadBits(5, false));
            HandleGamepadMessage(
                {WindowId::Main, down ? WM_GAMEPAD_BUTTONDOWN : WM_GAMEPAD_BUTTONUP, button, slot});
            break;
        }
        case Demo::CMD_GAMEPAD_AXIS: {
            demo.Consume();
            const auto slot = static_cast<uint32_t>(in.ReadBits(2, false));
            const auto axis = static_cast<uint32_t>(in.ReadBits(3, false));
            const int value = in.ReadBits(16, true);
            // The value is cut to 16 bits before it is joined to the slot, or the sign bits of a
            // negative one would overwrite it: slot 2 with value -1 gives 0x0002FFFF.
            HandleGamepadMessage(
                {WindowId::Main, WM_GAMEPAD_AXIS, axis, slot << 16 | static_cast<uint16_t>(value)});
            break;
        }
        case Demo::CMD_QUIT:
            demo.Consume();
            // Set before Shutdown(), so that TakeRecordedQuit() does not go looking for a second
            // quit record.
            demoQuitReplayed = true;
            Shutdown();
            break;
        case Demo::CMD_MOUSE_ENTER:
            demo.Consume();
            mouseInWindow = true;
            ApplyCursor();
            break;
        case Demo::CMD_MOUSE_LEAVE:
            demo.Consume();
            // The widgets are told before the flag and the cursor change.
            if (widgetManager != nullptr) widgetManager->MouseExit();
            mouseInWindow = false;
            ApplyCursor();
            break;
        case Demo::CMD_LOADING_DONE:
            demo.Consume();
            // Only notes that loading had finished by this update in the recorded run; nothing is
            // started here.
            loadingCompletedInDemo = true;
            break;
        case Demo::CMD_WHEEL:
            demo.Consume();
            {
                const int delta = in.ReadBits(8, true);
                if (widgetManager != nullptr) widgetManager->MouseWheel(delta);
            }
            break;
        case Demo::CMD_DISPLAY:
            demo.Consume();
            // A bool and a byte, the 16 bits that Demo counts for this record.
            wantWindowed = in.ReadBool();
            refreshRate = in.ReadU8();
            break;
        case Demo::CMD_HTTP_STATUS:
            // No transfer took it in its update: passed over.
            if (transferHook.HoldsPayload()) {
                transferHook.Drop();
            } else {
                demo.SkipPayload();
            }
            break;
        default:
            // Results whose operation did not ask for them here (the replay
            // went another way, or the record is one this program never
            // consumes): passed over so the stream stays in step.
            demo.SkipPayload();
            break;
    }
}

// At the chosen interval, a recording stores the hash of the game's state and a replay compares
// its own with it. With an interval of 100 this happens at updates 0, 100, 200 and so on. Both
// runs must call it at the same point among the other demo records, since a record is taken only
// when it is next in the stream.
void KestoAppBase::CheckStateHash() {
    if (stateHashInterval <= 0 || updateNumber % stateHashInterval != 0) return;
    if (!recordingDemo && !playingDemo) return;
    uint32_t hash = 0;
    if (!GetStateHash(hash)) return;
    // The hash travels as application data with a tag, so a reader that does
    // not check it passes over it like any other routed data.
    constexpr uint8_t kHashTag = 0xA5;
    if (recordingDemo) {
        if (quitting) return;
        WriteEventHeader(Demo::CMD_DATA);
        // The length of what follows, one tag byte and four of hash, in the form Demo::ReadBytes()
        // reads.
        demo.stream.WriteI32(5);
        demo.stream.WriteU8(kHashTag);
        demo.stream.WriteI32(static_cast<int>(hash));
        return;
    }
    if (userClosed || !demo.Take(Demo::CMD_DATA, updateNumber)) return;
    std::vector<uint8_t> bytes;
    // Other routed data uses the same command, so length and tag decide whether this is a hash at
    // all.
    if (!demo.ReadBytes(bytes) || bytes.size() != 5 || bytes[0] != kHashTag) return;
    const uint32_t recorded =
        bytes[1] | (bytes[2] << 8) | (bytes[3] << 16) | (static_cast<uint32_t>(bytes[4]) << 24);
    // The first difference is the useful one, as later hashes tend to differ because of it.
    // desyncUpdate is negative until then, and the replay goes on.
    if (recorded != hash && desyncUpdate < 0) {
        desyncUpdate = updateNumber;
        std::fprintf(stderr, "demo desynchronised at update %d\n", updateNumber);
    }
}

// --- routing --------------------------------------------------------------------

bool KestoAppBase::ReadFileThroughDemo(const std::string& path, Buffer& out, bool bypass, size_t maxBytes) {
    out.Clear();
    // In a replay the disk is not touched: the game gets the bytes it had when recording, even if
    // the file has changed or gone since. A missing record, like a recorded failure, counts as a
    // file not found. A call with bypass set skips the demo in both directions, so it must be set
    // alike in both runs.
    if (playingDemo && !bypass) {
        if (userClosed || !demo.Take(Demo::CMD_FILE_READ, updateNumber)) return false;
        if (demo.stream.ReadBits(1, false) == 0) return false;
        std::vector<uint8_t> bytes;
        if (!demo.ReadBytes(bytes)) return false;
        out.Assign(bytes.data(), static_cast<int>(bytes.size()));
        return true;
    }
    std::vector<uint8_t> bytes;
    // One byte past the limit is kept, so the caller sees the file was longer.
    bool longer = false;
    const bool found = FileSystem::ReadFile(path, bytes, maxBytes + 1, &longer);
    if (recordingDemo && !bypass && !quitting) {
        WriteEventHeader(Demo::CMD_FILE_READ);
        // The flag stands alone for a file that was not found; length and bytes follow only after
        // a 1. Demo::SkipPayload() relies on this too.
        demo.stream.WriteBits(found ? 1 : 0, 1);
        if (found) {
            demo.stream.WriteI32(static_cast<int>(bytes.size()));
            demo.stream.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
        }
    }
    if (found) out.Assign(bytes.data(), static_cast<int>(bytes.size()));
    return found;
}

// Passes a value that comes from outside the game, so that a replay sees what the recording saw.
// Recording stores the data and leaves it alone, playback replaces it, and without a demo nothing
// happens. When the replay finds no matching record, the caller keeps its live value.
void KestoAppBase::RouteThroughDemo(Buffer& data) {
    if (playingDemo) {
        std::vector<uint8_t> bytes;
        if (userClosed || !demo.Take(Demo::CMD_DATA, updateNumber) || !demo.ReadBytes(bytes)) return;
        data.Assign(bytes.data(), static_cast<int>(bytes.size()));
        return;
    }
    if (!recordingDemo || quitting) return;
    WriteEventHeader(Demo::CMD_DATA);
    demo.stream.WriteI32(data.GetByteLength());
    demo.stream.WriteRaw(data.GetData(), data.GetByteLength());
}

std::string KestoAppBase::RouteStringThroughDemo(const std::string& text) {
    Buffer data;
    data.WriteRaw(text.data(), static_cast<int>(text.size()));
    RouteThroughDemo(data);
    // Built from pointer and length, so zero bytes inside the text survive.
    return std::string(reinterpret_cast<const char*>(data.GetData()),
                       static_cast<size_t>(data.GetByteLength()));
}

bool KestoAppBase::RouteBoolThroughDemo(bool value) {
    Buffer data;
    data.WriteBool(value);
    RouteThroughDemo(data);
    // Reading has to begin at the first byte, whether the buffer still holds the value just
    // written or the recorded one.
    data.Rewind();
    return data.ReadBool();
}

// --- controls -------------------------------------------------------------------

bool KestoAppBase::HandlePlaybackKey(int ch) {
    // Small letters are made capitals, so 'j' and 'J' act alike. True is returned for a key that
    // was used, false for one the caller may treat as its own.
    if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
    switch (ch) {
        case '+':
            updateSpeed *= 1.5;
            return true;
        case '-':
            // The exact opposite of the '+' step: 1.0 goes to 1.5 and back to 1.0.
            updateSpeed *= 2.0 / 3.0;
            return true;
        case '=':
            updateSpeed = 1.0;
            return true;
        case '0':
            jumpTarget = demoTotalUpdates;
            return true;
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            // Indexed by the key, '4' to '9': from two minutes before the end down to five
            // seconds. With updates of 10 ms, '7' goes to 30000 / 10 = 3000 updates before the
            // end. A new key in the case list needs an entry here.
            static const int kBackMs[6] = {120000, 90000, 60000, 30000, 10000, 5000};
            jumpTarget = demoTotalUpdates - kBackMs[ch - '4'] / updateIntervalMs;
            return true;
        }
        case 'J':
            OpenJumpToTimeDialog();
            return true;
        case 'L':
            OpenMarkerListDialog();
            return true;
        case 'M':
            jumpToEnd = true;
            return true;
        case 'N':
            // Runs a single update: the target is the very next one, and singleStep marks the jump
            // as a step.
            jumpTarget = updateNumber + 1;
            singleStep = true;
            return true;
        case 'P':
            loopSuspended = !loopSuspended;
            // The clock is marked anew on both pausing and resuming, so the time spent paused is
            // not made up for in a burst of updates.
            clockMark = GetClock().GetTickCount();
            elapsedMs = 0;
            return true;
        case 'S':
            // A volume of 0 counts as muted and brings the saved one back. The current volume is
            // saved before it is set to 0, and music and effects are handled separately.
            if (musicVolume != 0) {
                savedMusicVolume = musicVolume;
                SetMusicVolume(0);
            } else {
                SetMusicVolume(savedMusicVolume);
            }
            if (sfxVolume != 0) {
                savedSfxVolume = sfxVolume;
                SetSfxVolume(0);
            } else {
                SetSfxVolume(savedSfxVolume);
            }
            return true;
        default:
            return false;
    }
}

// Shows the present and the total time as hours, minutes and seconds, counted in updates and so
// independent of the playback speed. Empty when no demo is playing.
std::string KestoAppBase::GetDemoClockText() const {
    if (!playingDemo) return {};
    auto clockText = [this](int updates) {
        // Multiplied in 64 bits, as updates times milliseconds can exceed an int in a long run.
        // 360000 updates of 10 ms are 3600 seconds, shown as 01:00:00.
        const int seconds = static_cast<int>(static_cast<long long>(updates) * updateIntervalMs / 1000);
        return FormatText("%02d:%02d:%02d", seconds / 3600, (seconds / 60) % 60, seconds % 60);
    };
    return clockText(updateNumber) + " / " + clockText(demoTotalUpdates);
}

}  // namespace Kesto
