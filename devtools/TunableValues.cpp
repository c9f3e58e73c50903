// The registry of live-tunable values and the reparse of their source files.
#include "devtools/TunableValues.h"

#include "platform/FileSystem.h"
#include "base/StringUtil.h"

#include <cctype>
#include <cstdio>

namespace Kesto {

namespace {

// A number as a use site may hold it: an integer first, then a fraction with
// an optional 'f'. The integer is 0 when only the fraction parsed.
bool ParseModNumber(std::string_view text, int& intValue, double& floatValue) {
    int integer = 0;
    if (ParseInteger(text, integer)) {
        intValue = integer;
        floatValue = integer;
        return true;
    }
    // ParseDecimal gets the bare number: "0.5f" is passed on as "0.5".
    if (!text.empty() && text.back() == 'f') text.remove_suffix(1);
    double fraction = 0.0;
    if (!ParseDecimal(text, fraction)) return false;
    intValue = 0;
    floatValue = fraction;
    return true;
}

// The cast matters because isalpha is undefined for negative values other than EOF.
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Reads one line of any length without its line end; false at the end of the file.
bool ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    // An int, so that EOF stays distinct from every character.
    int c;
    // Tells an empty line from the end of the file, which keeps the line numbers right. A last
    // line without a newline is still returned.
    bool any = false;
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

}  // namespace

TunableValues& TunableValues::Instance() {
    static TunableValues instance;
    return instance;
}

// The executable's time is the first baseline, so the first reread reports source files newer than
// the program.
TunableValues::TunableValues() : lastModTime(FileSystem::ModificationTime(FileSystem::ExecutablePath())) {}

void TunableValues::SetMessageHook(MessageHook hook) {
    std::lock_guard<std::mutex> lock(mutex);
    messageHook = std::move(hook);
}

ModValFile& TunableValues::RegisterModValFile(const std::string& fileName) {
    std::lock_guard<std::mutex> lock(mutex);
    // Creates the entry on first use; registering the same name again returns the same one.
    ModValFile& file = files[fileName];
    file.fileName = fileName;
    return file;
}

bool TunableValues::Lookup(const ModValFile& file, int form, int line, ModValue& value) {
    // Lines count from 1. Both indexes are checked before use, and `value` is written only on
    // success.
    if (form < 0 || form >= ModValFile::FORMS || line < 1) return false;
    std::lock_guard<std::mutex> lock(mutex);
    const std::vector<ModValue>& list = file.values[form];
    // A slot inside the list can be a gap left when SetModValue grew it, hence the flag.
    if (static_cast<size_t>(line) >= list.size() || !list[line].set) return false;
    value = list[line];
    return true;
}

bool TunableValues::RereadTunableValues() {
    // Held during the whole parse, but released before each ShowMessage, which locks the same
    // mutex itself.
    std::unique_lock<std::mutex> lock(mutex);
    bool changed = false;
    std::string parsed;
    for (auto& [name, file] : files) {
        // Drops the old values first, so one whose use site has moved or gone does not linger.
        for (std::vector<ModValue>& list : file.values) list.clear();
        file.reread = true;
        uint64_t modified = FileSystem::ModificationTime(name);
        // The baseline rises during the loop. From 60, file times of 90 and then 80 flag only the
        // first, which is enough because `changed` is never reset.
        if (modified > lastModTime) {
            lastModTime = modified;
            changed = true;
        }
        if (!parsed.empty()) parsed += "\r\n  ";
        parsed += name;

        std::FILE* source = FileSystem::Open(name, "r");
        if (source == nullptr) {
            lock.unlock();
            ShowMessage("ERROR: Unable to open " + name + " for reparsing.", "MODVAL ERROR!");
            return false;
        }
        std::string line;
        bool ok = true;
        // `ok` is tested before reading, so parsing stops at the first bad line.
        for (int lineNumber = 1; ok && ReadLine(source, line); ++lineNumber) ok = ParseLine(file, line, lineNumber);
        std::fclose(source);
        if (!ok) {
            std::string text = FormatText(
                "ERROR in %s on line %d: If you want to use more than one M() value per line, you must use the "
                "numbered macros (ie: M1(), M2(), M3(), etc), using each one a maximum of once per line.  "
                "Alternatively, you may split up your statement into multiple lines.",
                name.c_str(), lastErrorLine);
            lock.unlock();
            ShowMessage(text, "MODVAL ERROR");
            return false;
        }
    }
    lock.unlock();
    // All files were parsed by now, changed or not; the result tells only whether one was newer.
    if (changed) return true;
    ShowMessage("WARNING: No file changes detected.  Files parsed: \r\n  " + (parsed.empty() ? std::string("none") : parsed),
                "MODVAL WARNING!");
    return false;
}

bool TunableValues::ParseLine(ModValFile& file, const std::string& line, int lineNumber) {
    // Tracks each form separately and starts afresh on every line: "x = M(1) + M(2);" is an error,
    // "x = M1(1) + M2(2);" is not.
    bool used[ModValFile::FORMS] = {};
    for (size_t open = 0; open < line.size(); ++open) {
        if (line[open] != '(') continue;
        int form;
        size_t m;
        // Plain M is form 0 and M1 to M9 are forms 1 to 9, so FORMS must be at least 10. In "x =
        // M2(5)" the parenthesis is at 6, which gives form 2 and m = 4.
        if (open >= 1 && line[open - 1] == 'M') {
            form = 0;
            m = open - 1;
        } else if (open >= 2 && line[open - 1] >= '1' && line[open - 1] <= '9' && line[open - 2] == 'M') {
            form = line[open - 1] - '0';
            m = open - 2;
        } else {
            continue;
        }
        // "AM(3)" is no use, and neither is an 'M' at the start of the line.
        if (m == 0 || IsLetter(line[m - 1])) continue;
        size_t close = line.find(')', open + 1);
        if (close == std::string::npos) continue;
        int intValue;
        double floatValue;
        // An argument that is not a plain number is skipped before the duplicate check, so it does
        // not use up the form.
        if (!ParseModNumber(std::string_view(line).substr(open + 1, close - open - 1), intValue, floatValue)) continue;
        if (used[form]) {
            // Kept for the error text in RereadTunableValues. Values found earlier on this line
            // are already stored.
            lastErrorLine = lineNumber;
            return false;
        }
        used[form] = true;
        SetModValue(file, form, lineNumber, intValue, floatValue);
    }
    return true;
}

// Takes no lock itself; the caller must hold the mutex.
void TunableValues::SetModValue(ModValFile& file, int form, int line, int intValue, double floatValue) {
    std::vector<ModValue>& list = file.values[form];
    if (list.size() <= static_cast<size_t>(line)) list.resize(static_cast<size_t>(line) + 1);
    list[line] = ModValue{true, intValue, floatValue};
}

void TunableValues::ShowMessage(const std::string& text, const std::string& caption) {
    MessageHook hook;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Copied under the lock and called without it, so a hook may call back into the registry.
        // Callers must have released the mutex.
        hook = messageHook;
    }
    if (hook) {
        hook(text, caption);
    } else {
        std::fprintf(stderr, "%s: %s\r\n", caption.c_str(), text.c_str());
    }
}

bool RereadTunableValues() { return TunableValues::Instance().RereadTunableValues(); }

}  // namespace Kesto
