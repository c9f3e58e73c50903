// Live-tunable values, a developer aid: a number written in a source file as
// M(5), or M1(2.5f) .. M9(...) when a line needs more than one, can be edited
// in the source while the program runs; RereadTunableValues (a developer key)
// re-reads every source file whose use sites have run and the sites return the
// new numbers, without rebuilding.
//
// The macros cost nothing unless the build defines KESTO_TUNABLE (the CMake
// option of the same name): then they are the plain literal. Include this
// header only where the macros are used, after every other header: it
// defines M and M1..M9, which would rewrite other headers' uses of the names
// (template parameters called M, for one).
//
// A use site's value is its literal until a reparse has stored a number for
// its file, form (0 for M, n for Mn) and line. The number written in the
// source must be a literal: an integer (optional '-', decimal or "0x" hex) or
// a decimal fraction (optional '-', digits, optional '.' and digits, optional
// 'f') directly followed by ')'.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace Kesto {

/// The number stored for one (form, line) of a file.
struct ModValue {
    /// A number is stored.
    bool set = false;
    /// The number as an integer; 0 when only the fraction parsed.
    int intValue = 0;        // 0 when only the fraction parsed
    /// The number as a fraction.
    double floatValue = 0.0;
};

/// One registered source file: per form (0 = M(), n = Mn()) a list indexed by
/// line number, 1-based.
struct ModValFile {
    /// M() and M1() .. M9().
    static constexpr int FORMS = 10;
    /// The source file.
    std::string fileName;
    /// Read by the last RereadTunableValues().
    bool reread = false;
    /// Per form, the numbers by line.
    std::vector<ModValue> values[FORMS];
};

/// The live-tunable values' registry: the source files whose use sites have
/// run, and the numbers re-read from them.
class TunableValues {
public:
    /// Shows a message (text, caption); the application routes it to its
    /// message box. Without one, messages go to the debug output (stderr).
    using MessageHook = std::function<void(const std::string& text, const std::string& caption)>;

    /// The process-wide registry the macros use.
    static TunableValues& Instance();

    /// `lastModTime` starts at the modification time of the program file, so
    /// only source edits made after the build count as changes.
    TunableValues();

    /// Where messages go (see MessageHook).
    void SetMessageHook(MessageHook hook);

    /// The file's record, created when the name is new. The reference stays
    /// valid for the registry's lifetime.
    ModValFile& RegisterModValFile(const std::string& fileName);

    /// Re-reads every registered file in name order. True when a file is newer
    /// than any seen before; false after an error box (a file cannot be opened,
    /// or a form is used twice on one line) or the "no changes" warning.
    bool RereadTunableValues();

    /// The stored number for (form, line) of `file`; false when none is set.
    bool Lookup(const ModValFile& file, int form, int line, ModValue& value);

    /// Newest modification time seen, in the file system's units.
    uint64_t GetLastModTime() const { return lastModTime; }
    /// See GetLastModTime().
    void SetLastModTime(uint64_t time) { lastModTime = time; }

private:
    /// Parses one line's uses into `file`; false (after the box) on a second
    /// use of a form.
    bool ParseLine(ModValFile& file, const std::string& line, int lineNumber);
    void SetModValue(ModValFile& file, int form, int line, int intValue, double floatValue);
    void ShowMessage(const std::string& text, const std::string& caption);

    std::mutex mutex;  // use sites may run on the loading thread
    std::map<std::string, ModValFile> files;
    uint64_t lastModTime = 0;
    int lastErrorLine = 0;
    MessageHook messageHook;
};

/// Re-reads the source files of every use site that has run (a developer key).
bool RereadTunableValues();

/// A use site's record: the source file's name until its first use, then the
/// file's registry entry.
class ModValSite {
public:
    /// A site in `sourceFile`, registered with `values` on first use.
    explicit ModValSite(const char* sourceFile, TunableValues& values = TunableValues::Instance())
        : fileName(sourceFile), registry(values) {}

    /// The re-read number for this site's form and line, or `literal` while
    /// none is stored; converted the way the compiler converts the literal.
    template <class T>
    T Get(int form, int line, T literal) {
        if (file == nullptr) file = &registry.RegisterModValFile(fileName);
        ModValue value;
        if (!registry.Lookup(*file, form, line, value)) return literal;
        if constexpr (std::is_floating_point_v<T>) {
            return static_cast<T>(value.floatValue);
        } else {
            // A fraction written where an integer was: truncated, within range.
            if (value.floatValue != static_cast<double>(value.intValue)) {
                double whole = std::trunc(value.floatValue);
                if (whole < static_cast<double>(std::numeric_limits<T>::lowest())) return std::numeric_limits<T>::lowest();
                if (whole > static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
                return static_cast<T>(whole);
            }
            return static_cast<T>(value.intValue);
        }
    }

private:
    const char* fileName;
    TunableValues& registry;
    ModValFile* file = nullptr;
};

}  // namespace Kesto

#ifdef KESTO_TUNABLE
// One record per use site (the static in the lambda); the value must be a
// literal, as the reparse reads it from the source text.
#define KESTO_MODVAL(form, value)                                                             \
    ([]() -> decltype(value) {                                                                \
        static ::Kesto::ModValSite kestoModValSite(__FILE__);                                 \
        return kestoModValSite.Get<decltype(value)>(form, __LINE__, value);                   \
    }())
#else
#define KESTO_MODVAL(form, value) (value)
#endif

#define M(value) KESTO_MODVAL(0, value)
#define M1(value) KESTO_MODVAL(1, value)
#define M2(value) KESTO_MODVAL(2, value)
#define M3(value) KESTO_MODVAL(3, value)
#define M4(value) KESTO_MODVAL(4, value)
#define M5(value) KESTO_MODVAL(5, value)
#define M6(value) KESTO_MODVAL(6, value)
#define M7(value) KESTO_MODVAL(7, value)
#define M8(value) KESTO_MODVAL(8, value)
#define M9(value) KESTO_MODVAL(9, value)
