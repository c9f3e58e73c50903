/*
 * Keeps values grouped by key in a text file and merges its changes with what other programs wrote
 * there. Load reads the file once into `contents`, from which Read answers. Write and Delete hand
 * a Change to Submit, which commits it at once or, inside a batch, queues it in `pending` for
 * EndBatch. Commit takes a lock file, reads the settings afresh, applies `pending` to that copy
 * and replaces the file. Parse and Format convert the text and carry people's comments through a
 * rewrite. Once `unreadable` is set, nothing is written for the rest of the run.
 */
#include "app/SettingsStore.h"

#include "platform/FileSystem.h"
#include "platform/SignalWatcher.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace Kesto {
namespace {

const char kHex[] = "0123456789abcdef";

// Blanks, control characters and all bytes from 0x7F up fail, so non-ASCII text is written as
// escapes and the file stays plain ASCII apart from people's comments.
bool IsPrintable(unsigned char c) {
    return c > 0x20 && c < 0x7F;
}

// `inString`: blanks are kept and only the quote needs guarding.
std::string Escape(std::string_view text, bool inString) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        bool plain;
        // Names and keys guard more than strings do: '=' would end a name, brackets mark a key
        // line, '#' or ';' would start a comment, and Trim would eat outer blanks. The name "a
        // b=c" becomes "a%20b%3dc", while the string "50% off" becomes "50%25 off".
        if (inString) {
            plain = (IsPrintable(c) || c == ' ') && c != '%' && c != '"';
        } else {
            plain = IsPrintable(c) && c != '%' && c != '"' && c != '=' && c != '[' && c != ']' && c != '#' &&
                    c != ';';
        }
        if (plain) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reverses Escape. On false `out` may hold the part decoded so far, so callers must drop it, as
// Parse and ParseValue do.
bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must be there: "%41" has size 3 and passes with i = 0, but in "ab%4" i + 2
        // is 4, the size, and the text is refused.
        if (i + 2 >= text.size()) return false;
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// Returns a view into the caller's text, which must outlive it. Dropping '\r' lets files with CRLF
// line ends parse like any other.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool ParseUnsigned(std::string_view text, uint64_t limit, uint64_t& out) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so `value` never exceeds `limit` before the next
        // multiplication. With the 32-bit limits used here, the 64-bit arithmetic cannot overflow.
        if (value > limit) return false;
    }
    out = value;
    return true;
}

// "int:-5", "string:\"x\"", "hex(7):00ff"; false when the text is none of them.
bool ParseValue(std::string_view text, SettingsStore::Value& value, std::string& why) {
    if (text.substr(0, 4) == "int:") {
        std::string_view digits = text.substr(4);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (negative) digits.remove_prefix(1);
        uint64_t magnitude = 0;
        // A negative number may reach 2147483648 in size, a positive one 4294967295.
        // "int:4294967295" is therefore accepted, stores the same four bytes as "int:-1", and is
        // written back as "int:-1".
        if (!ParseUnsigned(digits, negative ? 0x80000000ull : 0xFFFFFFFFull, magnitude)) {
            why = "integer expected";
            return false;
        }
        // The unsigned subtraction wraps and the cast keeps the low 32 bits: "int:-5" becomes
        // 0xFFFFFFFB, stored lowest byte first as fb ff ff ff on any machine.
        const auto bits = static_cast<uint32_t>(negative ? (0 - magnitude) : magnitude);
        value.type = SettingsStore::TYPE_INTEGER;
        value.bytes = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                       static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
        return true;
    }
    if (text.substr(0, 7) == "string:") {
        const std::string_view quoted = text.substr(7);
        std::string bytes;
        // The size test stops a lone quote from serving as both ends. A bare quote inside is
        // refused because Escape writes it as %22.
        if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"' ||
            quoted.substr(1, quoted.size() - 2).find('"') != std::string_view::npos ||
            !Unescape(quoted.substr(1, quoted.size() - 2), bytes)) {
            why = "quoted string expected";
            return false;
        }
        value.type = SettingsStore::TYPE_STRING;
        value.bytes.assign(bytes.begin(), bytes.end());
        return true;
    }
    if (text.substr(0, 4) == "hex(") {
        // In "hex(7):00ff" the mark is found at 5, so the type is the text from 4 up to it and the
        // digits start at 7. No digits at all is valid and gives an empty value.
        const size_t close = text.find("):");
        uint64_t type = 0;
        if (close == std::string_view::npos ||
            !ParseUnsigned(text.substr(4, close - 4), 0xFFFFFFFFull, type)) {
            why = "type number expected";
            return false;
        }
        const std::string_view digits = text.substr(close + 2);
        if (digits.size() % 2 != 0) {
            why = "odd number of hex digits";
            return false;
        }
        value.type = static_cast<uint32_t>(type);
        value.bytes.clear();
        for (size_t i = 0; i < digits.size(); i += 2) {
            const int high = HexDigit(digits[i]);
            const int low = HexDigit(digits[i + 1]);
            if (high < 0 || low < 0) {
                why = "hex digits expected";
                return false;
            }
            value.bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        }
        return true;
    }
    why = "unknown value type";
    return false;
}

std::string FormatValue(const SettingsStore::Value& value) {
    // An integer that is not exactly four bytes long falls through to the hex form, which keeps
    // type and bytes as they are, so Parse gets back what was stored.
    if (value.type == SettingsStore::TYPE_INTEGER && value.bytes.size() == 4) {
        const uint32_t bits = value.bytes[0] | (value.bytes[1] << 8) | (value.bytes[2] << 16) |
                              (static_cast<uint32_t>(value.bytes[3]) << 24);
        return "int:" + std::to_string(static_cast<int32_t>(bits));
    }
    if (value.type == SettingsStore::TYPE_STRING) {
        return "string:\"" +
               Escape(std::string_view(reinterpret_cast<const char*>(value.bytes.data()), value.bytes.size()),
                      true) +
               "\"";
    }
    std::string out = "hex(" + std::to_string(value.type) + "):";
    for (const uint8_t b : value.bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

}  // namespace

SettingsStore::SettingsStore(std::string filePath) : path(std::move(filePath)) {}

namespace {
// The heading every write puts first; it is the program's, not a person's comment.
constexpr std::string_view kHeading =
    "# Settings, written by the program on every change. One value per line:\n"
    "#   Name = int:<number> | string:\"<text>\" | hex(<type>):<bytes>\n"
    "# [] holds the product key, [Sub\\Key] its sub-keys; %XX stands for a byte.\n";

// Heading lines read back must not be taken for a person's comments, or each write would add
// another copy below the fresh one. The match is exact, so a heading line somebody edited is kept
// as a comment.
bool IsHeadingLine(std::string_view line) {
    for (size_t start = 0; start < kHeading.size();) {
        const size_t end = kHeading.find('\n', start);
        if (kHeading.substr(start, end - start) == line) return true;
        start = end + 1;
    }
    return false;
}
}  // namespace

std::string SettingsStore::Format(const Contents& contents, const Comments& comments) {
    std::string out(kHeading);
    auto comment = [&](CommentPlace::Kind kind, const std::string& key, const std::string& name = {}) {
        // The stored lines already end in a newline, so they are appended as they stand.
        if (auto found = comments.find({kind, key, name}); found != comments.end()) out += found->second;
    };
    // Comments whose value is gone, after the key's last value.
    auto orphans = [&](const std::string& key, const std::map<std::string, Value>* values) {
        // A deleted value leaves its comment under its key, so a note a person wrote is not lost
        // with the value. A null `values` means the key has no values, and all its value comments
        // are written.
        for (const auto& [place, lines] : comments) {
            if (place.kind == CommentPlace::Value && place.key == key && (!values || !values->contains(place.name)))
                out += lines;
        }
    };
    auto writeValues = [&](const std::string& key, const std::map<std::string, Value>& values) {
        for (const auto& [name, value] : values) {
            comment(CommentPlace::Value, key, name);
            out += Escape(name, false) + " = " + FormatValue(value) + "\n";
        }
        orphans(key, &values);
    };
    // The product key first, even when empty, so the file always shows its shape.
    comment(CommentPlace::Header, "");
    out += "[]\n";
    if (auto root = contents.find(""); root != contents.end()) {
        writeValues("", root->second);
    } else {
        orphans("", nullptr);
    }
    for (const auto& [key, values] : contents) {
        // The product key was written above. A key emptied by deletions gets no heading, so it is
        // gone from the file after the next write.
        if (key.empty() || values.empty()) continue;
        comment(CommentPlace::Header, key);
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a
        // literal added to a temporary string when optimising.
        out += '[';
        out += Escape(key, false);
        out += "]\n";
        writeValues(key, values);
    }
    // The comments of keys that are gone, then those that ended the file.
    for (const auto& [place, lines] : comments) {
        // The end comments follow below, and those of the product key are already out; skipping
        // both here keeps them from being written twice.
        if (place.kind == CommentPlace::End || place.key.empty()) continue;
        const auto key = contents.find(place.key);
        if (key == contents.end() || key->second.empty()) out += lines;
    }
    comment(CommentPlace::End, "");
    return out;
}

// A line that cannot be read is reported with its number and skipped, and the rest is still used.
// Values before any key line belong to the product key. A key that appears twice is continued, and
// of two lines with the same name the later wins.
SettingsStore::Contents SettingsStore::Parse(std::string_view text, std::vector<std::string>& problems,
                                             size_t* readable, Comments* comments) {
    Contents result;
    // Comment lines wait for the line they stand before.
    std::string commentLines;
    auto place = [&](CommentPlace where) {
        if (comments == nullptr || commentLines.empty()) return;
        (*comments)[where] += commentLines;
        commentLines.clear();
    };
    // Counts key lines as well as values, so a file whose only good line is "[]" still passes as a
    // settings file in ReadFileContents.
    size_t readLines = 0;
    // Editors on some systems start a UTF-8 file with a byte-order mark; it
    // is no part of the first name.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string key;
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline ends at the end of the text; `start` then moves past it
        // and the loop stops.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view raw = text.substr(start, end - start);
        const std::string_view line = Trim(raw);
        start = end + 1;
        ++lineNumber;
        if (line.empty()) continue;
        if (line.front() == '#' || line.front() == ';') {
            // The untrimmed line is kept, so a comment's indent survives the rewrite. Blank lines
            // are not kept.
            if (!IsHeadingLine(line)) commentLines.append(raw).append(1, '\n');
            continue;
        }
        std::string why;
        if (line.front() == '[') {
            std::string name;
            // A lone "[" fails the first test, so the size - 2 below cannot wrap. "[]" gives an
            // empty name and leads back to the product key.
            if (line.back() != ']' || !Unescape(line.substr(1, line.size() - 2), name)) {
                problems.push_back("line " + std::to_string(lineNumber) + ": bad key name");
                // Values under a key that cannot be named must not land in another key.
                key.assign(1, '\n');
                continue;
            }
            key = name;
            place({CommentPlace::Header, key, {}});
            ++readLines;
            continue;
        }
        // The first '=' divides the line. Escape turns one inside a name into %3d, so any further
        // '=' belongs to the value, as in string:"a=b".
        const size_t equals = line.find('=');
        std::string name;
        Value value;
        if (equals == std::string_view::npos) {
            why = "'=' expected";
        } else if (!Unescape(Trim(line.substr(0, equals)), name) || name.empty()) {
            why = "bad value name";
        } else if (key == "\n") {
            why = "value under an unreadable key";
        } else if (ParseValue(Trim(line.substr(equals + 1)), value, why)) {
            // Comments are handed over only once the value has parsed. Those above a skipped line
            // keep waiting and go to the next good line, or to the end of the file.
            place({CommentPlace::Value, key, name});
            result[key][name] = std::move(value);
            ++readLines;
            continue;
        }
        problems.push_back("line " + std::to_string(lineNumber) + ": " + why);
    }
    place({CommentPlace::End, {}, {}});
    if (readable != nullptr) *readable = readLines;
    return result;
}

// `mode` is set only once the file was found, and `why` only for Unreadable. New problems are
// added to those already in `problems`.
SettingsStore::FileState SettingsStore::ReadFileContents(Contents& out, std::vector<uint8_t>& bytes, unsigned& mode,
                                                        std::vector<std::string>& problems, std::string& why,
                                                        Comments* comments) {
    out.clear();
    if (comments != nullptr) comments->clear();
    bytes.clear();
    struct stat st {};
    if (::stat(FileSystem::NativePath(path).c_str(), &st) != 0) {
        // A file where a folder of the path should be is found when writing.
        if (errno == ENOENT || errno == ENOTDIR) return FileState::Missing;
        why = std::strerror(errno);
        return FileState::Unreadable;
    }
    mode = st.st_mode & 07777;
    // Reading something like a named pipe could block, so anything but a regular file stops here.
    if (!S_ISREG(st.st_mode)) {
        why = "not a regular file";
        return FileState::Unreadable;
    }
    bool longer = false;
    if (static_cast<uint64_t>(st.st_size) > MAX_FILE_BYTES) return FileState::TooLarge;
    // The file may grow after its size was taken; `longer` catches that, and the check below
    // treats it like one that was too large from the start.
    if (!FileSystem::ReadFile(path, bytes, MAX_FILE_BYTES, &longer)) {
        why = std::strerror(errno);
        return FileState::Unreadable;
    }
    if (longer) return FileState::TooLarge;
    // An empty file, or one with nothing but comments, also leaves this at 0, but it has no
    // problems either and so counts as Read.
    size_t readable = 0;
    out = Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), problems, &readable,
                comments);
    // Content, and not one line of it ours: some other file.
    if (readable == 0 && !problems.empty()) return FileState::Foreign;
    return FileState::Read;
}

void SettingsStore::Load() {
    if (loaded) return;
    // Set before reading, so a failed read is reported once and not tried again by later calls.
    loaded = true;
    std::vector<uint8_t> bytes;
    std::vector<std::string> problems;
    std::string why;
    unsigned mode = 0600;
    switch (ReadFileContents(contents, bytes, mode, problems, why)) {
        case FileState::Missing:
            return;
        case FileState::Unreadable:
            std::fprintf(stderr, "%s: cannot be read (%s); settings are not saved this run\n", path.c_str(),
                         why.c_str());
            unreadable = true;
            return;
        case FileState::TooLarge:
            std::fprintf(stderr, "%s: larger than %zu bytes, not a settings file; left untouched, settings are not "
                         "read or saved this run\n", path.c_str(), MAX_FILE_BYTES);
            unreadable = true;
            contents.clear();
            return;
        case FileState::Foreign:
            std::fprintf(stderr, "%s: holds no settings line this program can read; left untouched, settings are "
                         "not saved this run\n", path.c_str());
            unreadable = true;
            contents.clear();
            return;
        case FileState::Read:
            break;
    }
    for (size_t i = 0; i < problems.size() && i < MAX_PROBLEM_LINES; ++i)
        std::fprintf(stderr, "%s: %s (skipped)\n", path.c_str(), problems[i].c_str());
    if (problems.size() > MAX_PROBLEM_LINES)
        std::fprintf(stderr, "%s: %zu more lines skipped\n", path.c_str(), problems.size() - MAX_PROBLEM_LINES);
    if (!problems.empty()) {
        // Format writes only what Parse understood, so the skipped lines would vanish with the
        // next save. The bytes are held here until Commit has put them into the ".damaged" copy.
        keepDamagedCopy = true;
        damagedOriginal = std::move(bytes);
        damagedMode = mode;
    }
}

void SettingsStore::ReportWriteFailure(const std::string& why) {
    if (failureReported) return;
    failureReported = true;
    std::fprintf(stderr, "%s: settings cannot be saved (%s); changes made this run are lost\n", path.c_str(),
                 why.c_str());
}

// Works on the map it is given: Submit passes the store's own `contents`, Commit the freshly read
// copy. Removing something absent does nothing, and a key may be left empty, which Format then
// skips.
void SettingsStore::Apply(Contents& contents, const Change& change) {
    if (change.remove) {
        auto key = contents.find(change.subKey);
        if (key != contents.end()) key->second.erase(change.name);
    } else {
        contents[change.subKey][change.name] = change.value;
    }
}

namespace {
// An exclusive lock on a file beside the settings, held while one writer
// reads, merges and replaces them. A writer that froze while holding it must
// not freeze this program too: the wait is bounded, and ends at once when a
// termination signal asks the program to end.
class WriteLock {
public:
    // Ends in one of three ways: held; busy, with the descriptor open but no lock; or failed, with
    // `errno` telling why. Commit goes on in the first two cases and gives up in the third.
    WriteLock(const std::string& file, int waitMs) {
        fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return;
        const int result = FileSystem::LockExclusive(fd, waitMs, &SignalWatcher::EndSessionPending);
        if (result == ETIMEDOUT || result == ECANCELED) {
            busy = true;
            ending = result == ECANCELED;
            return;
        }
        if (result != 0) {
            ::close(fd);
            fd = -1;
            // Restored after the close, which may change it, because Commit reports it.
            errno = result;
            return;
        }
        held = true;
    }
    ~WriteLock() {
        if (fd >= 0) ::close(fd);  // closing releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool Held() const { return held; }
    /// Another program kept the lock past the wait.
    bool Busy() const { return busy; }
    /// The wait was cut short by a request to end the program.
    bool Ending() const { return ending; }

private:
    int fd = -1;
    bool held = false;
    bool busy = false;
    bool ending = false;
};
}  // namespace

// Needs the changes in `pending`. On failure `contents` is not touched, so after a failed single
// write Read still gives the old value.
bool SettingsStore::Commit() {
    if (pending.empty()) return true;
    if (unreadable) return false;  // said when the file was read
    const std::string native = FileSystem::NativePath(path);
    const size_t slash = native.rfind('/');
    // A bare file name, or one directly under "/", has no folder to make.
    if (slash != std::string::npos && slash > 0 && !FileSystem::MakeDirectories(native.substr(0, slash))) {
        ReportWriteFailure(std::strerror(errno));
        return false;
    }
    // Held until this method returns, so that reading, merging and replacing are one step for
    // other programs that take the same lock.
    WriteLock lock(native + ".lock", lockWaitMs);
    if (lock.Busy() && !lockBusyReported) {
        // Better a write that may, rarely, lose another program's change
        // than a program that hangs until that program wakes.
        lockBusyReported = true;
        if (lock.Ending()) {
            std::fprintf(stderr, "%s.lock: another program holds it and this one is ending; settings are written "
                                 "without it\n", path.c_str());
        } else {
            std::fprintf(stderr, "%s.lock: another program has held it for over %d ms; settings are written without it\n",
                         path.c_str(), lockWaitMs);
        }
    }
    if (!lock.Held() && !lock.Busy()) {
        ReportWriteFailure(std::strerror(errno));
        return false;
    }
    // What another program wrote since this one read the file stays.
    Contents merged;
    std::vector<uint8_t> bytes;
    std::vector<std::string> problems;
    std::string why;
    unsigned mode = 0600;
    Comments comments;
    // A missing file leaves `merged` empty, and the new file is then made from `pending` alone:
    // values loaded earlier are not brought back if somebody removed the file.
    const FileState state = ReadFileContents(merged, bytes, mode, problems, why, &comments);
    if (state == FileState::Unreadable || state == FileState::TooLarge || state == FileState::Foreign) {
        ReportWriteFailure(state == FileState::Unreadable ? why : "the file was replaced by one that is not ours");
        return false;
    }
    // A copy still owed from Load comes first, so what is preserved is the file as it was first
    // found.
    if (!problems.empty() && !keepDamagedCopy) {
        keepDamagedCopy = true;
        damagedOriginal = std::move(bytes);
        damagedMode = mode;
    }
    // Applied in the order made, so the last change to a name wins: a write followed by a delete
    // leaves the value gone.
    for (const Change& change : pending) Apply(merged, change);
    if (keepDamagedCopy) {
        const std::string copy = path + ".damaged";
        // The copy holds what the original held: no one may read more of it
        // than of the original. The replacing write keeps this mode.
        const int fd = ::open(FileSystem::NativePath(copy).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                              damagedMode);
        if (fd >= 0) {
            (void)::fchmod(fd, damagedMode);
            ::close(fd);
        }
        // Done before the settings are replaced. If it fails, the settings file still has its
        // unreadable lines and `keepDamagedCopy` stays set, so the next Commit tries again.
        if (!FileSystem::WriteFileAtomically(copy, damagedOriginal.data(), damagedOriginal.size())) {
            ReportWriteFailure(std::strerror(errno));
            return false;
        }
        keepDamagedCopy = false;
        damagedOriginal.clear();
    }
    const std::string text = Format(merged, comments);
    if (!FileSystem::WriteFileAtomically(path, text.data(), text.size())) {
        ReportWriteFailure(std::strerror(errno));
        return false;
    }
    // From here on Read also sees what other programs had saved by the time of this commit.
    contents = std::move(merged);
    pending.clear();
    return true;
}

bool SettingsStore::EndBatch() {
    // Batches nest and only the outermost commits: at depth 2 the first call goes down to 1 and
    // returns true without writing, the second reaches 0 and saves.
    if (batchDepth > 0 && --batchDepth > 0) return true;
    const bool saved = Commit();
    pending.clear();  // a failed batch is said once and not tried again
    return saved;
}

// Answers from memory without looking at the file again. On false `out` is left as it was.
bool SettingsStore::Read(const std::string& subKey, const std::string& name, Value& out) {
    Load();
    const auto key = contents.find(subKey);
    if (key == contents.end()) return false;
    const auto value = key->second.find(name);
    if (value == key->second.end()) return false;
    out = value->second;
    return true;
}

bool SettingsStore::Submit(Change change) {
    if (batchDepth > 0) {
        // Applied to memory at once, so a Read inside the batch sees the change. The true returned
        // below means only that it is queued; whether it was saved comes from EndBatch.
        Apply(contents, change);
        pending.push_back(std::move(change));
        return !unreadable;
    }
    pending.assign(1, std::move(change));
    const bool saved = Commit();
    pending.clear();
    return saved;
}

bool SettingsStore::Write(const std::string& subKey, const std::string& name, const Value& value) {
    Load();
    // Parse refuses a line with an empty name, so such a value could not be read back.
    if (name.empty()) return false;
    return Submit({subKey, name, false, value});
}

bool SettingsStore::Delete(const std::string& subKey, const std::string& name) {
    Load();
    const auto key = contents.find(subKey);
    // A value not in `contents` counts as deleted already, and no write takes place.
    if (key == contents.end() || key->second.count(name) == 0) return true;
    return Submit({subKey, name, true, {}});
}

}  // namespace Kesto
