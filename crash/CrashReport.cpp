/*
 * Turns the facts of a crash into a readable report and the HTTP form post that carries it.
 * ParseRawFacts reads the full record and ParseFactsArgument a short form of eight numbers; either
 * fills a CrashFacts. Build then classifies the signal, places the addresses in the loaded objects
 * through ModuleMap, and stores the title, the texts and the form values in the CrashReport.
 * WriteReportFile, BuildSubmitBody and BuildSubmitRequest only read those stored values, so Build
 * has to run first.
 */
#include "crash/CrashReport.h"

#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "crash/ElfImage.h"
#include "crash/MapFile.h"
#include "base/StringUtil.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace Kesto {

namespace {

// A record has to begin with exactly this line; parsing of the entries starts right behind its
// newline.
constexpr const char* kMagic = "KESTO-CRASH 1\n";
// A fault this close to the stack pointer hit the end of the stack.
constexpr uint64_t kStackOverflowReach = 64 * 1024;
// Signals sent by kill or raise, and signals without an equivalent in the
// table, get a code of their own outside it.
constexpr uint32_t kSignalCodeBase = 0xE0000000u;

struct ExceptionEntry {
    uint32_t code;
    const char* text;
};
// Each code that ExceptionCode chooses for a recognised fault has an entry here. A new code added
// there without one would be reported as an unknown exception.
constexpr ExceptionEntry kExceptionNames[] = {
    {0x40000005, "Segment Notification"},  {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},           {0x00000000, "Wait 0"},
    {0x00000080, "Abandoned Wait 0"},      {0x000000C0, "User APC"},
    {0x00000102, "Timeout"},               {0x00000103, "Pending"},
    {0x80000001, "Guard Page Violation"},  {0x80000002, "Data Type Misalignment"},
    {0xC0000005, "Access Violation"},      {0xC0000006, "In Page Error"},
    {0xC0000017, "No Memory"},             {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"}, {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"}, {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Divide by Zero"},        {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"}, {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},     {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide by Zero"}, {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"}, {0xC00000FD, "Stack Overflow"},
    {0xC000013A, "Ctrl+C Exit"},
};

// Accepts 1 to 16 hexadecimal digits of either case, without prefix or sign. Sixteen digits fill
// 64 bits exactly, so the multiplication below can't overflow. After a failure `value` may hold
// the digits read so far: "1G" returns false and leaves 1.
bool ParseHexNumber(std::string_view text, uint64_t& value) {
    if (text.empty() || text.size() > 16) return false;
    value = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else return false;
        value = value * 16 + static_cast<uint64_t>(d);
    }
    return true;
}

// The loaded objects of the crashed process, from its copy of /proc/self/maps.
class ModuleMap {
public:
    // Keeps just the mappings backed by a file. For "00401000-00403000 r-xp 00001000 08:01 77
    // /opt/a" it stores low 0x401000, high 0x403000, offset 0x1000 and the path "/opt/a".
    explicit ModuleMap(std::string_view maps) {
        size_t start = 0;
        while (start < maps.size()) {
            size_t end = maps.find('\n', start);
            if (end == std::string_view::npos) end = maps.size();
            const std::string line(maps.substr(start, end - start));
            start = end + 1;
            unsigned long long low = 0, high = 0, offset = 0;
            // Stays -1 when sscanf stops before reaching %n, which is how a line cut short is told
            // from a complete one.
            int pathAt = -1;
            char perms[8] = {};
            // The starred fields (device and inode) and %n don't count towards sscanf's result, so
            // a full match yields 4. An anonymous mapping ends where its path would start, and
            // names such as [heap] or [stack] don't begin with a slash; both are skipped.
            if (std::sscanf(line.c_str(), "%llx-%llx %7s %llx %*s %*u %n", &low, &high, perms, &offset, &pathAt) < 4 ||
                pathAt < 0 || static_cast<size_t>(pathAt) >= line.size() || line[pathAt] != '/')
                continue;
            // Takes everything up to the end of the line, so a path containing spaces stays whole.
            std::string path = line.substr(static_cast<size_t>(pathAt));
            mappings.push_back({low, high, offset, std::move(path)});
        }
    }

    // Where an address lies. `image` is owned by the ModuleMap's cache, so it must not be used
    // after the map is gone; it is null when the file couldn't be loaded.
    struct Location {
        std::string path;
        std::string file;      // the name without folders
        ElfImage::Place place;  // section 0 when unknown
        const ElfImage* image = nullptr;
    };
    // Finds the mapping that contains the address and fills `where`. True means only that a
    // mapping matched: the image may still be null and the section 0. When nothing matches,
    // `where` is left untouched.
    bool Locate(uint64_t address, Location& where) {
        for (const Mapping& m : mappings) {
            if (address < m.low || address >= m.high) continue;
            where.path = m.path;
            where.file = GetFileNamePart(m.path, false);
            where.image = Image(m.path);
            // A mapping shows its file from `offset` onwards. With low 0x401000 and offset 0x1000,
            // address 0x401234 is byte 0x1234 of the file.
            const uint64_t fileOffset = address - m.low + m.offset;
            // Without a usable image or a matching section the plain file offset is reported under
            // section 0, so the line in the report still says where in the file the address lies.
            if (where.image == nullptr || !where.image->FindFileOffset(fileOffset, where.place)) {
                where.place = ElfImage::Place{};
                where.place.offset = fileOffset;
            }
            return true;
        }
        return false;
    }

private:
    struct Mapping {
        uint64_t low, high, offset;
        std::string path;
    };
    // Loads each path at most once. A failed load is cached as null too, so a stack with many
    // frames in one unreadable file doesn't open it again for every frame.
    const ElfImage* Image(const std::string& path) {
        auto it = images.find(path);
        if (it == images.end()) {
            auto image = std::make_unique<ElfImage>();
            if (!image->Load(path)) image.reset();
            it = images.emplace(path, std::move(image)).first;
        }
        return it->second.get();
    }
    std::vector<Mapping> mappings;
    std::map<std::string, std::unique_ptr<ElfImage>> images;
};

std::string Hex16(uint64_t value) { return FormatText("%016llX", static_cast<unsigned long long>(value)); }

}  // namespace

// Reads entries of the form "key length", newline, value, newline, with the length in decimal;
// "signal 1" followed by "B" gives signal 11. Because the length delimits the value, a value may
// contain newlines itself. On failure `error` is set and `facts` keeps the entries read before the
// damage.
bool CrashReport::ParseRawFacts(std::string_view raw, CrashFacts& facts, std::string& error) {
    facts = CrashFacts{};
    if (raw.substr(0, std::string_view(kMagic).size()) != kMagic) {
        error = "not a crash record";
        return false;
    }
    size_t at = std::string_view(kMagic).size();
    // Carries a field's name over to the "fieldvalue" entry that follows, so the name has to come
    // first in the record.
    std::string pendingField;
    while (at < raw.size()) {
        const size_t space = raw.find(' ', at);
        const size_t newline = raw.find('\n', at);
        // A space beyond the newline belongs to a later line, which means this header has no
        // length.
        if (space == std::string_view::npos || newline == std::string_view::npos || space > newline) {
            error = "damaged crash record";
            return false;
        }
        const std::string key(raw.substr(at, space - at));
        const std::string_view lengthText = raw.substr(space + 1, newline - space - 1);
        at = newline + 1;
        // The star stands in place of a length: the whole rest of the record becomes the map text.
        // Entries written after it would be swallowed, so it must come last.
        if (key == "maps" && lengthText == "*") {
            facts.maps = std::string(raw.substr(at));
            return true;
        }
        size_t length = 0;
        for (char c : lengthText) {
            // Testing `length` before each further digit keeps it from growing far past the
            // record's size, so a long run of digits can't wrap around to a small, plausible
            // length.
            if (c < '0' || c > '9' || length > raw.size()) {
                error = "damaged crash record";
                return false;
            }
            length = length * 10 + static_cast<size_t>(c - '0');
        }
        // The first size test guards the addition in the second. The value's closing newline must
        // be present as well, so a record that ends right after the value counts as cut short.
        if (lengthText.empty() || length > raw.size() - at || at + length >= raw.size() || raw[at + length] != '\n') {
            error = "crash record cut short";
            return false;
        }
        const std::string value(raw.substr(at, length));
        at += length + 1;

        // Tried on every value, whatever its key. A numeric key with an unreadable value matches
        // no branch below and is dropped, while a number under an unlisted key is stored as a
        // register of that name.
        uint64_t number = 0;
        const bool isNumber = ParseHexNumber(value, number);
        if (key == "signal" && isNumber) facts.signal = static_cast<int>(number);
        else if (key == "code" && isNumber) facts.code = static_cast<int>(static_cast<int32_t>(number));
        else if (key == "addr" && isNumber) facts.address = number;
        else if (key == "pid" && isNumber) facts.pid = number;
        else if (key == "tid" && isNumber) facts.threadId = number;
        else if (key == "walk") facts.frameChain = value == "chain";
        else if (key == "frame") {
            // The value holds six hexadecimal numbers separated by single spaces: frame,
            // instruction pointer and four parameters. A malformed frame is left out and the rest
            // of the record is still read.
            CrashFacts::Frame frame;
            uint64_t* parts[6] = {&frame.frame, &frame.ip, &frame.params[0], &frame.params[1], &frame.params[2],
                                  &frame.params[3]};
            size_t from = 0;
            bool good = true;
            for (uint64_t* part : parts) {
                if (from > value.size()) {
                    good = false;  // fewer than six numbers
                    break;
                }
                size_t to = value.find(' ', from);
                if (to == std::string::npos) to = value.size();
                good = good && ParseHexNumber(std::string_view(value).substr(from, to - from), *part);
                // After the last number this is one past the end of the value, which the test at
                // the top of the loop recognises if numbers are still expected.
                from = to + 1;
            }
            if (good) facts.frames.push_back(frame);
        } else if (key == "folder") facts.folder = value;
        else if (key == "host") facts.reportHost = value;
        else if (key == "submit") facts.allowSubmit = value == "1";
        else if (key == "window") facts.showWindow = value == "1";
        else if (key == "product") facts.product = value;
        else if (key == "version") facts.version = value;
        else if (key == "fieldname") pendingField = value;
        else if (key == "fieldvalue") facts.fields[pendingField] = value;
        else if (key == "attach") facts.attachment = value;
        else if (key == "app") facts.appPresent = value == "1";
        else if (key == "playback") facts.playingBack = value == "1";
        else if (key == "info") facts.programInfo = value;
        else if (key == "demo") facts.demoFile = value;
        else if (key == "missing") facts.missing = value;
        else if (isNumber) facts.registers[key] = number;
    }
    // A record that ends without a "maps" entry is accepted; its addresses then can't be assigned
    // to modules.
    return true;
}

// Reads eight hexadecimal numbers separated by commas: signal, code, address, rip, rsp, pid,
// thread and the write error. `facts` and `writeError` change only when all eight are good.
// Everything else, such as frames and settings, keeps its default.
bool CrashReport::ParseFactsArgument(std::string_view text, CrashFacts& facts, int& writeError) {
    uint64_t numbers[8];
    size_t from = 0;
    for (int i = 0; i < 8; ++i) {
        size_t to = text.find(',', from);
        if (to == std::string_view::npos) to = text.size();
        if (from > text.size() || !ParseHexNumber(text.substr(from, to - from), numbers[i])) return false;
        from = to + 1;
    }
    // Without a further comma `from` is now one past the end. A trailing comma leaves it equal to
    // the size and is rejected too.
    if (from <= text.size()) return false;  // more than eight numbers
    facts = CrashFacts{};
    facts.signal = static_cast<int>(numbers[0]);
    // Narrowing to 32 bits first restores the sign: FFFFFFFA becomes -6, which ExceptionCode
    // relies on to recognise a sent signal.
    facts.code = static_cast<int>(static_cast<int32_t>(numbers[1]));
    facts.address = numbers[2];
    facts.registers["rip"] = numbers[3];
    facts.registers["rsp"] = numbers[4];
    facts.pid = numbers[5];
    facts.threadId = numbers[6];
    writeError = static_cast<int>(numbers[7]);
    return true;
}

// Maps signal and si_code to a code of kExceptionNames where one fits, otherwise to
// kSignalCodeBase plus the signal number. An abort through raise (signal 6, code not positive)
// gives 0xE0000006.
uint32_t CrashReport::ExceptionCode(const CrashFacts& facts) {
    const int code = facts.code;
    if (code <= 0) return kSignalCodeBase + static_cast<uint32_t>(facts.signal);  // sent, not raised by a fault
    switch (facts.signal) {
        case SIGSEGV: {
            const uint64_t sp = facts.Register("rsp");
            // Both values are unsigned, so the smaller is subtracted from the larger. With rsp
            // 0x7FFE0000 and a fault at 0x7FFDFFF8 the distance is 8, which counts as a stack
            // overflow.
            const uint64_t distance = facts.address > sp ? facts.address - sp : sp - facts.address;
            return distance <= kStackOverflowReach ? 0xC00000FD : 0xC0000005;
        }
        case SIGBUS:
            return code == BUS_ADRALN ? 0x80000002 : 0xC0000006;
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV: return 0xC0000094;
                case FPE_INTOVF: return 0xC0000095;
                case FPE_FLTDIV: return 0xC000008E;
                case FPE_FLTOVF: return 0xC0000091;
                case FPE_FLTUND: return 0xC0000093;
                case FPE_FLTRES: return 0xC000008F;
                case FPE_FLTINV: return 0xC0000090;
                case FPE_FLTSUB: return 0xC000008C;
                default: break;
            }
            // An unlisted arithmetic code leaves the switch and ends up with the signal's own
            // code, 0xE0000008.
            break;
        case SIGILL:
            return code == ILL_PRVOPC ? 0xC0000096 : 0xC000001D;
        case SIGTRAP:
            return code == TRAP_TRACE ? 0x80000004 : 0x80000003;
        default:
            break;
    }
    return kSignalCodeBase + static_cast<uint32_t>(facts.signal);
}

// Returns null for a code outside the table, and Build then words the first line as an unknown
// exception.
const char* CrashReport::ExceptionName(uint32_t code) {
    for (const ExceptionEntry& entry : kExceptionNames)
        if (entry.code == code) return entry.text;
    return nullptr;
}

// Assembles the report in its final line order and replaces what an earlier call stored. An empty
// map folder result or a map that fails to load just leaves the addresses as they are.
void CrashReport::Build(const CrashFacts& facts, const std::string& mapFolder) {
    ModuleMap modules(facts.maps);
    const uint64_t rip = facts.Register("rip");
    const uint32_t code = ExceptionCode(facts);
    const unsigned thread = static_cast<unsigned>(facts.threadId);
    std::string text;
    if (const char* name = ExceptionName(code))
        text += FormatText("Exception: %s (code 0x%x) at address %s in thread %X\r\n", name, code, Hex16(rip).c_str(),
                           thread);
    else
        text += FormatText("Unknown exception: (code 0x%x) at address %s in thread %X\r\n", code, Hex16(rip).c_str(),
                           thread);

    ModuleMap::Location fault;
    // The result may be ignored: if no mapping holds rip, the module name is printed empty.
    modules.Locate(rip, fault);
    text += "Module: " + fault.file + "\r\n";
    text += FormatText("Logical Address: %04X:%08llX\r\n\r\n", fault.place.section,
                       static_cast<unsigned long long>(fault.place.offset));
    errorTitle = FormatText("Exception at %04X:%08llX", fault.place.section,
                            static_cast<unsigned long long>(fault.place.offset));

    bool first = true;
    for (const CrashFacts::Frame& frame : facts.frames) {
        // Skipped before `first` is cleared, so the first frame with an address is still treated
        // as the faulting instruction.
        if (frame.ip == 0) continue;
        // A return address points after its call; the call itself names the caller's line.
        const uint64_t lookup = first ? frame.ip : frame.ip - 1;
        first = false;
        ModuleMap::Location where;
        const bool known = modules.Locate(lookup, where);
        // Undoes the step back, so the printed place belongs to the same address as the raw one
        // beside it.
        if (known && lookup != frame.ip) where.place.offset += 1, where.place.address += 1;
        // Frames from a frame chain get one line each, address before frame, with neither symbol
        // nor parameters.
        if (facts.frameChain) {
            text += FormatText("%s  %s  %04X:%08llX %s\r\n", Hex16(frame.ip).c_str(), Hex16(frame.frame).c_str(),
                               where.place.section, static_cast<unsigned long long>(where.place.offset),
                               where.file.c_str());
            continue;
        }
        std::string symbol;
        uint64_t displacement = 0;
        // The symbol is searched at the call, not behind it; otherwise a call ending a function
        // would be credited to the next one. A call site 0x1F into a symbol is printed as +20,
        // matching the return address.
        if (known && where.image != nullptr && where.place.section != 0 &&
            where.image->FindSymbol(where.place.address - (lookup != frame.ip ? 1 : 0), symbol, displacement)) {
            if (lookup != frame.ip) displacement += 1;
            text += FormatText("%s %s %s+%llX\r\n", Hex16(frame.frame).c_str(), Hex16(frame.ip).c_str(),
                               symbol.c_str(), static_cast<unsigned long long>(displacement));
        } else {
            text += FormatText("%s %s %04X:%08llX %s\r\n", Hex16(frame.frame).c_str(), Hex16(frame.ip).c_str(),
                               where.place.section, static_cast<unsigned long long>(where.place.offset),
                               where.file.c_str());
        }
        text += FormatText("Params: %s %s %s %s\r\n\r\n", Hex16(frame.params[0]).c_str(),
                           Hex16(frame.params[1]).c_str(), Hex16(frame.params[2]).c_str(),
                           Hex16(frame.params[3]).c_str());
    }
    if (!facts.missing.empty()) text += "Incomplete report: the " + facts.missing + " is missing.\r\n";
    text += "\r\n";

    auto r = [&](const char* name) { return Hex16(facts.Register(name)); };
    text += "RAX:" + r("rax") + " RBX:" + r("rbx") + " RCX:" + r("rcx") + " RDX:" + r("rdx") + " RSI:" + r("rsi") +
            " RDI:" + r("rdi") + "\r\n";
    text += "R8:" + r("r8") + " R9:" + r("r9") + " R10:" + r("r10") + " R11:" + r("r11") + " R12:" + r("r12") +
            " R13:" + r("r13") + " R14:" + r("r14") + " R15:" + r("r15") + "\r\n";
    text += "RIP:" + r("rip") + " RSP:" + r("rsp") + "  RBP:" + r("rbp") + "\r\n";
    auto s = [&](const char* name) { return static_cast<unsigned>(facts.Register(name) & 0xFFFF); };
    text += FormatText("CS:%04X SS:%04X DS:%04X ES:%04X FS:%04X GS:%04X\r\n", s("cs"), s("ss"), s("ds"), s("es"),
                       s("fs"), s("gs"));
    text += FormatText("Flags:%08X\r\n\r\n", static_cast<unsigned>(facts.Register("flags")));

    // The versions are queried here, in the process that builds the report, and don't come from
    // the recorded facts.
    text += "Linux Ver: " + SystemInfo::KernelVersion() + "\r\n";
    if (facts.appPresent) {
        text += "SDL Ver: " + SystemInfo::SdlVersion() + "\r\n";
        text += "libc Ver: " + SystemInfo::LibcVersion() + "\r\n";
        if (!facts.programInfo.empty()) text += "\r\n" + facts.programInfo;
    }
    // Copied before the map file is applied, so the clipboard text keeps the unresolved addresses
    // while errorText gets the rewritten ones.
    clipboardText = text;

    const std::string mapPath = MapFile::FindInFolder(mapFolder);
    MapFile map;
    if (!mapPath.empty() && map.Load(mapPath)) text = map.Rewrite(text);
    errorText = text;

    // Cleared first so that a second Build doesn't inherit a file. The explicit attachment is
    // assigned after the demo and therefore wins when both are set.
    hasAttachment = false;
    attachmentFile.clear();
    if (!facts.demoFile.empty()) attachmentFile = facts.demoFile, hasAttachment = true;
    if (!facts.attachment.empty()) attachmentFile = facts.attachment, hasAttachment = true;
    reportHost = facts.reportHost;
    product = facts.product;
    version = facts.version;
    fields = facts.fields;
}

// Saves errorText, so it writes the version resolved with the map file. The extra newline goes
// only into the file, not into the submitted text. Returns whether the write succeeded.
bool CrashReport::WriteReportFile(const std::string& folder) const {
    const std::string path = folder.empty() ? "crash.txt" : DropTrailingSeparator(folder) + "/crash.txt";
    const std::string content = errorText + "\n";
    return FileSystem::WriteFileAtomically(path, content.data(), content.size());
}

// Builds the multipart form: the application's fields first, then the fixed ones, then the file.
// Null `attachmentBytes` leaves the file part out; hasAttachment isn't consulted, so the caller
// decides by what it passes.
std::string CrashReport::BuildSubmitBody(const std::string& userText, const std::string* attachmentBytes) const {
    const std::string boundary = BOUNDARY;
    std::string body;
    auto part = [&](const std::string& name, const std::string& value) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
                "\r\n";
    };
    for (const auto& [name, value] : fields) part(name, value);  // a std::map keeps name order
    part("prod", product);
    part("version", version);
    part("usertext", userText);
    part("errortitle", errorTitle);
    part("errortext", errorText);
    if (attachmentBytes != nullptr) {
        body += "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"vantor.dmo\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n";
        body += *attachmentBytes;
        body += "\r\n";
    }
    // The two dashes after the boundary mark the end of the form; without them a receiver would
    // expect another part.
    body += "--" + boundary + "--\r\n";
    return body;
}

std::string CrashReport::BuildSubmitRequest(const std::string& userText, const std::string* attachmentBytes) const {
    // Built before the headers because Content-Length needs its size in bytes. The boundary named
    // in the header must be the one used inside the body, so both take it from the same constant.
    const std::string body = BuildSubmitBody(userText, attachmentBytes);
    return std::string("POST /prime_error.php HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=") + BOUNDARY +
           "\r\nUser-Agent: Mozilla/4.0 (compatible; vantor)\r\n" + "Host: " + reportHost + "\r\n" +
           "Content-Length: " + std::to_string(body.size()) + "\r\n" + "Connection: close\r\n" + "\r\n" + body;
}

}  // namespace Kesto
