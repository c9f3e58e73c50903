// The per-user settings file: typed named values grouped in keys, the way the
// application's registry key and its sub-keys hold them, kept in one text file.
//
// File format (UTF-8 agnostic: every byte round-trips):
//   # comment lines start with '#' or ';'; a person's are kept by every write
//   []                      the product key itself
//   MusicVolume = int:85    a 4-byte integer (type 4)
//   [Test3D]                a sub-key ("Test3D\RuntimeError" lives here)
//   RuntimeError = string:"text"        a string (type 1)
//   Blob = hex(3):00ff10    any other type, or an integer of another size
// In names, key paths and strings, bytes outside printable ASCII and the
// characters that delimit a line (% " = [ ] # ; and blanks in names) are
// written as %XX.
//
// Every write replaces the whole file atomically, and changes only the values
// it names: under an exclusive lock on "<file>.lock" the file is read again
// and this process's changes are applied to what it holds, so two programs
// sharing the file (the game and its screen-saver copy) keep each other's
// values. The lock is waited for a few seconds at most (not at all once a
// termination signal came): a writer frozen while holding it would otherwise
// freeze this program; past the wait the file is written without the lock,
// and that is said once per run. A failed write leaves both the file and
// the values in memory as they were, and is said once per run on stderr.
// Writes inside a batch (BeginBatch/EndBatch) reach the file together when
// the batch ends.
//
// Lines that cannot be read are skipped (a few lines on stderr, then a
// count) and the damaged file is kept beside the new one as
// "<file>.damaged", with the original's permissions, before the first write
// replaces it. A file that is not ours is never written: one larger than
// MAX_FILE_BYTES, or one with content but no readable settings line (a
// settings path pointing at some other file).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Kesto {

/// The per-user settings file: typed named values grouped in keys, kept in
/// one text file. Every write replaces the whole file atomically and changes
/// only the values it names, so two programs sharing the file keep each
/// other's values; a failed write leaves file and memory as they were. Lines
/// that cannot be read are skipped and the damaged file is kept beside as
/// "<file>.damaged"; a file that is not ours is never written.
class SettingsStore {
public:
    /// Value types, as the registry numbered them.
    enum : uint32_t { TYPE_STRING = 1, TYPE_BINARY = 3, TYPE_INTEGER = 4 };
    /// A typed value: its type and its bytes (an integer as 4 bytes, little-endian).
    struct Value {
        /// See the TYPE_ constants.
        uint32_t type = 0;
        /// The value's bytes.
        std::vector<uint8_t> bytes;
        /// Equal type and bytes.
        bool operator==(const Value&) const = default;
    };
    /// Sub-key path ("" for the product key) -> value name -> value.
    using Contents = std::map<std::string, std::map<std::string, Value>>;

    /// Settings are a few hundred bytes; anything this large is not ours.
    static constexpr size_t MAX_FILE_BYTES = 1024 * 1024;
    /// Problem lines said on stderr before the rest are only counted.
    static constexpr size_t MAX_PROBLEM_LINES = 5;

    /// The store of the file at `filePath`; nothing is read before first use.
    explicit SettingsStore(std::string filePath);

    /// The value, read from the file on first use; false when it is missing.
    [[nodiscard]] bool Read(const std::string& subKey, const std::string& name, Value& out);
    /// Inside a batch a write succeeds at once and reaches the file when the
    /// batch ends.
    [[nodiscard]] bool Write(const std::string& subKey, const std::string& name, const Value& value);
    /// Removing a value that does not exist succeeds.
    bool Delete(const std::string& subKey, const std::string& name);

    /// Batches nest; the outermost EndBatch writes, and says whether it could.
    void BeginBatch() { ++batchDepth; }
    /// See BeginBatch().
    bool EndBatch();

    /// How long a write waits for another writer's lock before writing without it.
    static constexpr int DEFAULT_LOCK_WAIT_MS = 3000;
    /// See DEFAULT_LOCK_WAIT_MS.
    void SetLockWait(int milliseconds) { lockWaitMs = milliseconds; }

    /// The file's path.
    const std::string& Path() const { return path; }

    /// Where a block of comment lines stood: before a key's header, before
    /// a value, or at the end of the file.
    struct CommentPlace {
        /// What a comment can stand before.
        enum Kind {
            Header,  ///< a key's header line
            Value,   ///< a value's line
            End      ///< the end of the file
        };
        /// What the comment stood before.
        Kind kind = End;
        /// The key.
        std::string key;
        /// The value's name (Value only).
        std::string name;
        /// Places are ordered by kind, then key, then name, as the map of
        /// comments keeps them.
        auto operator<=>(const CommentPlace&) const = default;
    };
    /// Comment lines a person put in the file, each block (its lines, each
    /// ending in '\n') by the place it stood.
    using Comments = std::map<CommentPlace, std::string>;

    /// The file's text for `contents`, with the \%XX escapes, and the
    /// `comments` each before what it stood before; a comment whose value or
    /// key is gone ends its key's lines (or the file), so none is lost.
    static std::string Format(const Contents& contents, const Comments& comments = {});
    /// Reads what it can; each line it cannot read adds "line N: reason" to
    /// `problems`; `readable` (when given) counts the lines it could read;
    /// `comments` (when given) receives the comment lines but the program's
    /// own heading. A leading UTF-8 byte-order mark is passed over.
    static Contents Parse(std::string_view text, std::vector<std::string>& problems, size_t* readable = nullptr,
                          Comments* comments = nullptr);

private:
    struct Change {
        std::string subKey, name;
        bool remove = false;
        Value value;
    };
    /// What reading the file found.
    enum class FileState { Missing, Read, Unreadable, TooLarge, Foreign };
    FileState ReadFileContents(Contents& out, std::vector<uint8_t>& bytes, unsigned& mode,
                               std::vector<std::string>& problems, std::string& why, Comments* comments = nullptr);
    void Load();
    bool Commit();
    // A change now, or at the end of the batch when one is open.
    bool Submit(Change change);
    void ReportWriteFailure(const std::string& why);
    static void Apply(Contents& contents, const Change& change);

    std::string path;
    Contents contents;
    bool loaded = false;
    /// The file exists but may not be written: what it holds would be lost.
    bool unreadable = false;
    /// Damaged lines were skipped: the original goes aside before the next write.
    bool keepDamagedCopy = false;
    std::vector<uint8_t> damagedOriginal;
    unsigned damagedMode = 0600;
    std::vector<Change> pending;
    int batchDepth = 0;
    bool failureReported = false;
    int lockWaitMs = DEFAULT_LOCK_WAIT_MS;
    bool lockBusyReported = false;
};

}  // namespace Kesto
