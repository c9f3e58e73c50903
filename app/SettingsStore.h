// The per-user settings file: typed named values grouped in keys, the way the
// application's registry key and its sub-keys hold them, kept in one text file.
//
// File format (UTF-8 agnostic: every byte round-trips):
//   # comment lines start with '#' or ';'
//   []                      the product key itself
//   MusicVolume = int:85    a 4-byte integer (type 4)
//   [Test3D]                a sub-key ("Test3D\RuntimeError" lives here)
//   RuntimeError = string:"text"        a string (type 1)
//   Blob = hex(3):00ff10    any other type, or an integer of another size
// In names, key paths and strings, bytes outside printable ASCII and the
// characters that delimit a line (% " = [ ] # ; and blanks in names) are
// written as %XX.
//
// Every write replaces the whole file atomically; a failed write leaves both
// the file and the values in memory as they were. Lines that cannot be read
// are skipped (one line on stderr each) and the damaged file is kept beside
// the new one as "<file>.damaged" before the first write replaces it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Kesto {

class SettingsStore {
public:
    enum : uint32_t { TYPE_STRING = 1, TYPE_BINARY = 3, TYPE_INTEGER = 4 };
    struct Value {
        uint32_t type = 0;
        std::vector<uint8_t> bytes;
        bool operator==(const Value&) const = default;
    };
    // Sub-key path ("" for the product key) -> value name -> value.
    using Contents = std::map<std::string, std::map<std::string, Value>>;

    explicit SettingsStore(std::string filePath);

    [[nodiscard]] bool Read(const std::string& subKey, const std::string& name, Value& out);
    [[nodiscard]] bool Write(const std::string& subKey, const std::string& name, const Value& value);
    // Removing a value that does not exist succeeds.
    bool Delete(const std::string& subKey, const std::string& name);

    const std::string& Path() const { return path; }

    static std::string Format(const Contents& contents);
    // Reads what it can; each line it cannot read adds "line N: reason" to `problems`.
    static Contents Parse(std::string_view text, std::vector<std::string>& problems);

private:
    void Load();
    bool Save(const Contents& next);

    std::string path;
    Contents contents;
    bool loaded = false;
    // The file exists but could not be read: writing would lose what it holds.
    bool unreadable = false;
    // Damaged lines were skipped: the original goes aside before the next write.
    bool keepDamagedCopy = false;
    std::vector<uint8_t> damagedOriginal;
};

}  // namespace Kesto
