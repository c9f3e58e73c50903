/*
 * Checks how facts about a fault become a report, without causing a fault. Facts are filled in by
 * hand or parsed from the raw record or the shorter argument string, then Build() turns them into
 * the title, the text and the clipboard copy, looking in the given folder for a map file. The
 * submit tests set the report's members directly and compare the multipart request byte for byte.
 * The map tests use this program's own memory map and one of its functions, so the addresses are
 * real ones.
 */
#include "crash/CrashReport.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace Kesto {
namespace {

// One signal and its si_code, with the two values that tell a stack overflow from another bad
// access: the fault address and the stack pointer.
struct CodeCase {
    int signal, code;
    uint64_t address, stackPointer;
    uint32_t expected;
    const char* name;  // null: not in the table
};

TEST(CrashReportTest, FaultsMapToTheirExceptionCodesAndNames) {
    // A SIGSEGV up to 65536 bytes below the stack pointer counts as a stack overflow, and one byte
    // further is an access violation. Signals outside the table give 0xE0000000 plus the signal
    // number: SIGABRT is 6, so 0xE0000006, and a SIGSEGV sent by a process is 11, so 0xE000000B.
    const CodeCase cases[] = {
        {SIGFPE, FPE_INTDIV, 0, 0x7000, 0xC0000094, "Integer Divide by Zero"},
        {SIGFPE, FPE_INTOVF, 0, 0x7000, 0xC0000095, "Integer Overflow"},
        {SIGFPE, FPE_FLTDIV, 0, 0x7000, 0xC000008E, "Divide by Zero"},
        {SIGFPE, FPE_FLTINV, 0, 0x7000, 0xC0000090, "Float Invalid Operation"},
        {SIGSEGV, SEGV_MAPERR, 0, 0x7FFF0000, 0xC0000005, "Access Violation"},
        {SIGSEGV, SEGV_ACCERR, 0x7FFEFFF8, 0x7FFF0000, 0xC00000FD, "Stack Overflow"},
        {SIGSEGV, SEGV_MAPERR, 0x7FFF0000 - 65536, 0x7FFF0000, 0xC00000FD, "Stack Overflow"},
        {SIGSEGV, SEGV_MAPERR, 0x7FFF0000 - 65537, 0x7FFF0000, 0xC0000005, "Access Violation"},
        {SIGBUS, BUS_ADRALN, 0x1001, 0x7000, 0x80000002, "Data Type Misalignment"},
        {SIGBUS, BUS_ADRERR, 0x1000, 0x7000, 0xC0000006, "In Page Error"},
        {SIGILL, ILL_ILLOPN, 0, 0x7000, 0xC000001D, "Illegal Instruction"},
        {SIGILL, ILL_PRVOPC, 0, 0x7000, 0xC0000096, "Privileged Instruction"},
        {SIGTRAP, TRAP_BRKPT, 0, 0x7000, 0x80000003, "Breakpoint"},
        {SIGTRAP, SI_KERNEL, 0, 0x7000, 0x80000003, "Breakpoint"},
        {SIGTRAP, TRAP_TRACE, 0, 0x7000, 0x80000004, "Single step"},
        {SIGABRT, SI_TKILL, 0, 0x7000, 0xE0000006, nullptr},
        {SIGSEGV, SI_USER, 0, 0x7000, 0xE000000B, nullptr},  // sent, not a real access
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.signal) + "/" + std::to_string(c.code));
        CrashFacts facts;
        facts.signal = c.signal;
        facts.code = c.code;
        facts.address = c.address;
        // Registers are looked up by lower-case name, and ExceptionCode() needs this one for the
        // stack overflow range.
        facts.registers["rsp"] = c.stackPointer;
        EXPECT_EQ(CrashReport::ExceptionCode(facts), c.expected);
        const char* name = CrashReport::ExceptionName(c.expected);
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr);
        else
            EXPECT_STREQ(name, c.name);
    }
}

TEST(CrashReportTest, TheFirstLineCarriesTheCodeInLowerCaseHexadecimal) {
    CrashFacts facts;
    facts.signal = SIGFPE;
    facts.code = FPE_INTDIV;
    facts.threadId = 0x1A2B;
    facts.registers["rip"] = 0xDEADBEEF;
    CrashReport report;
    // A folder that does not exist holds no map file, so none can alter the text.
    report.Build(facts, "/nonexistent-folder");
    EXPECT_EQ(report.errorText.substr(0, report.errorText.find("\r\n")),
              "Exception: Integer Divide by Zero (code 0xc0000094) at address 00000000DEADBEEF in thread 1A2B");
    // The same report is built again, so the second Build() must replace the earlier text. SIGUSR1
    // is 10 on Linux, hence the code 0xe000000a, and a code without a name gives the "Unknown
    // exception:" form.
    facts.signal = SIGUSR1;
    facts.code = SI_USER;
    report.Build(facts, "/nonexistent-folder");
    EXPECT_EQ(report.errorText.substr(0, report.errorText.find("\r\n")),
              "Unknown exception: (code 0xe000000a) at address 00000000DEADBEEF in thread 1A2B");
}

TEST(CrashReportTest, RawFactsReadBackAndDamageIsRefused) {
    // After the header each record is a name, a decimal byte count, a newline, that many bytes and
    // a closing newline. The count lets a value hold line breaks, as the info value of a, CR, LF,
    // b does with 4. Numbers inside values are hexadecimal, so signal B is 11, SIGSEGV. A count of
    // * takes the rest of the input, so maps has to come last.
    const std::string raw = std::string("KESTO-CRASH 1\n") + "signal 1\nB\n" + "code 1\n1\n" + "rip 4\n1234\n" +
                            "walk 6\nunwind\n" + "frame 13\n10 20 1 2 3 4\n" + "host 15\nreports.example\n" +
                            "fieldname 4\nuser\n" + "fieldvalue 3\nbob\n" + "info 4\na\r\nb\n" +
                            "demo 8\nx/ab.dmo\n" + "maps *\n1000-2000 r-xp 00000000 00:00 0 /bin/true\n";
    CrashFacts facts;
    std::string error;
    ASSERT_TRUE(CrashReport::ParseRawFacts(raw, facts, error)) << error;
    EXPECT_EQ(facts.signal, SIGSEGV);
    EXPECT_EQ(facts.code, 1);
    EXPECT_EQ(facts.Register("rip"), 0x1234u);
    ASSERT_EQ(facts.frames.size(), 1u);
    EXPECT_EQ(facts.frames[0].frame, 0x10u);
    EXPECT_EQ(facts.frames[0].ip, 0x20u);
    EXPECT_EQ(facts.frames[0].params[3], 4u);
    EXPECT_EQ(facts.reportHost, "reports.example");
    // A field arrives as two records, the name first and then its value, which are joined into one
    // map entry.
    EXPECT_EQ(facts.fields, (std::map<std::string, std::string>{{"user", "bob"}}));
    EXPECT_EQ(facts.programInfo, "a\r\nb");
    EXPECT_EQ(facts.demoFile, "x/ab.dmo");
    EXPECT_EQ(facts.maps, "1000-2000 r-xp 00000000 00:00 0 /bin/true\n");
    // A frame record short of its six numbers is dropped, not misread.
    ASSERT_TRUE(CrashReport::ParseRawFacts("KESTO-CRASH 1\nframe 7\n10 20 3\n", facts, error));
    // The facts still held a frame from the first parse, so an empty list also shows that parsing
    // starts from a clean list.
    EXPECT_TRUE(facts.frames.empty());

    // In turn: no header, a count of 9 with only two bytes left, a record name without a count, a
    // count that is no number, and a count too large for an integer.
    for (const std::string& damaged :
         {std::string("garbage"), std::string("KESTO-CRASH 1\nsignal 9\nB\n"), std::string("KESTO-CRASH 1\nsignal"),
          std::string("KESTO-CRASH 1\nsignal x\nB\n"), std::string("KESTO-CRASH 1\nsignal 99999999999999999999999\nB\n")}) {
        EXPECT_FALSE(CrashReport::ParseRawFacts(damaged, facts, error)) << damaged;
        EXPECT_FALSE(error.empty());
    }
}

TEST(CrashReportTest, TheHandlersFallbackFactsReadBack) {
    CrashFacts facts;
    int writeError = 0;
    // Eight hexadecimal numbers in fixed order: signal, code, fault address, rip, rsp, process,
    // thread and the errno of the failed write. So b is 11, 3039 is 12345 and 1c is 28, which is
    // ENOSPC on Linux.
    ASSERT_TRUE(CrashReport::ParseFactsArgument("b,1,0,401000,7ffc0000,3039,303a,1c", facts, writeError));
    EXPECT_EQ(facts.signal, 11);
    EXPECT_EQ(facts.code, 1);
    EXPECT_EQ(facts.Register("rip"), 0x401000u);
    EXPECT_EQ(facts.Register("rsp"), 0x7ffc0000u);
    EXPECT_EQ(facts.pid, 12345u);
    EXPECT_EQ(facts.threadId, 12346u);
    EXPECT_EQ(writeError, 28);
    // A far fault address is no stack overflow.
    EXPECT_EQ(CrashReport::ExceptionCode(facts), 0xC0000005u);
    // Refused are an empty string, seven numbers, nine numbers, a digit that is not hexadecimal
    // and an empty place between commas.
    for (const char* bad : {"", "b,1,0,401000,7ffc0000,3039,303a", "b,1,0,401000,7ffc0000,3039,303a,1c,5",
                            "b,1,0,40z000,7ffc0000,3039,303a,1c", "b,,0,401000,7ffc0000,3039,303a,1c"})
        EXPECT_FALSE(CrashReport::ParseFactsArgument(bad, facts, writeError)) << bad;
}

TEST(CrashReportTest, TheRequestIsTheMultipartPostAsWritten) {
    CrashReport report;
    report.reportHost = "reports.example:8080";
    report.product = "Zorbit";
    report.version = "0.2";
    report.errorTitle = "Exception at 000F:000012DA";
    report.errorText = "Exception: x\r\n";
    // Given out of order on purpose: the body lists the fields sorted by name, alpha before zeta,
    // ahead of the fixed parts.
    report.fields = {{"zeta", "last"}, {"alpha", "first"}};
    // The explicit length keeps the bytes after the NUL. The demo also ends in CR LF, which must
    // stay apart from the line break that closes its part.
    const std::string demo("D\0M\r\n", 5);
    // The header names this boundary as it stands. In the body each delimiter has two more dashes
    // in front, and the last one has two behind it as well.
    const std::string b = "---------------------------7d3e1f30eec";
    const std::string body =
        "--" + b + "\r\nContent-Disposition: form-data; name=\"alpha\"\r\n\r\nfirst\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"zeta\"\r\n\r\nlast\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"prod\"\r\n\r\nZorbit\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"version\"\r\n\r\n0.2\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"usertext\"\r\n\r\nIt broke.\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"errortitle\"\r\n\r\nException at 000F:000012DA\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"errortext\"\r\n\r\nException: x\r\n\r\n" +
        "--" + b + "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"vantor.dmo\"\r\n" +
        "Content-Type: application/octet-stream\r\n\r\n" + demo + "\r\n" +
        "--" + b + "--\r\n";
    EXPECT_EQ(report.BuildSubmitBody("It broke.", &demo), body);
    // Content-Length counts the body alone, from the first delimiter to the final line break, and
    // the host keeps its port.
    const std::string request = "POST /prime_error.php HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=" + b +
                                "\r\nUser-Agent: Mozilla/4.0 (compatible; vantor)\r\nHost: reports.example:8080\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    EXPECT_EQ(report.BuildSubmitRequest("It broke.", &demo), request);
    // Without an attachment its part is left out.
    EXPECT_EQ(report.BuildSubmitBody("It broke.", nullptr).find("demofile"), std::string::npos);
}

TEST(CrashReportTest, TheSavedDemoIsAttachedUnlessTheApplicationNamesAFile) {
    // The attach record has length 0, so the application names no file and the demo record can
    // take its place.
    const std::string raw = std::string("KESTO-CRASH 1\n") + "signal 1\nB\n" + "code 1\n1\n" + "host 9\nlocalhost\n" +
                            "product 6\nZorbit\n" + "version 3\n0.2\n" + "attach 0\n\n" + "app 1\n1\n" +
                            "demo 12\n/tmp/run.dmo\n" + "maps *\n";
    CrashFacts facts;
    std::string error;
    ASSERT_TRUE(CrashReport::ParseRawFacts(raw, facts, error)) << error;
    CrashReport report;
    // The test creates neither /tmp/run.dmo nor /tmp/notes.txt, so Build() has to pick the
    // attachment by name alone.
    report.Build(facts, "/nonexistent-folder");
    EXPECT_TRUE(report.hasAttachment);
    EXPECT_EQ(report.attachmentFile, "/tmp/run.dmo");
    EXPECT_EQ(report.reportHost, "localhost");
    EXPECT_EQ(report.product, "Zorbit");
    EXPECT_EQ(report.version, "0.2");
    facts.attachment = "/tmp/notes.txt";
    report.Build(facts, "/nonexistent-folder");
    EXPECT_EQ(report.attachmentFile, "/tmp/notes.txt");
    // With both names empty nothing is attached, and the rebuilt report must drop the attachment
    // it had before.
    facts.attachment.clear();
    facts.demoFile.clear();
    report.Build(facts, "/nonexistent-folder");
    EXPECT_FALSE(report.hasAttachment);
}

// --- symbolising with the running test program itself ---------------------

__attribute__((noinline)) int SymbolTarget(int x) { return x * 3 + 1; }

// Gives the module map in the form the raw record's maps value has, so Build() can place addresses
// of this very process.
std::string SelfMaps() {
    std::ifstream in("/proc/self/maps");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Returns the first line that begins with the prefix, without its CR LF, or an empty string. The
// search includes the preceding line break, so a match in mid-line does not count, and neither
// does the first line of the text.
std::string LineStartingWith(const std::string& text, const std::string& prefix) {
    size_t at = text.find("\r\n" + prefix);
    if (at == std::string::npos) return {};
    at += 2;
    return text.substr(at, text.find("\r\n", at) - at);
}

// Gives each test an empty folder for a map file and facts for a fault inside SymbolTarget.
class CrashReportMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/crashmap-XXXXXX";
        // mkdtemp() writes the real name over the X characters in place, so folder holds the path
        // that was made.
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        facts.signal = SIGSEGV;
        facts.code = SEGV_MAPERR;
        // Four bytes into the function, so a correct lookup must show the offset +4 and not just
        // the name.
        facts.registers["rip"] = reinterpret_cast<uint64_t>(&SymbolTarget) + 4;
        facts.maps = SelfMaps();
        CrashFacts::Frame frame;
        frame.frame = 0x1000;
        // The only frame has the same address as rip, so the stack entry and the logical address
        // describe one place.
        frame.ip = facts.Register("rip");
        facts.frames.push_back(frame);
    }
    void TearDown() override {
        // Fails without harm when the test wrote no map; the file has to go first because rmdir()
        // removes only empty folders.
        unlink((folder + "/zorbit.map").c_str());
        rmdir(folder.c_str());
    }
    std::string folder;
    CrashFacts facts;
};

TEST_F(CrashReportMapTest, WithoutAMapFileTheNumbersStayAndOwnSymbolsNameTheFrames) {
    CrashReport report;
    report.Build(facts, folder);
    const std::string logical = LineStartingWith(report.errorText, "Logical Address: ");
    // Only the length is compared, since section and offset depend on how the test program was
    // linked. The prefix is 17 characters long, so substr(17) is the pair itself.
    ASSERT_EQ(logical.size(), std::string("Logical Address: 000F:00001234").size()) << report.errorText;
    EXPECT_NE(logical.substr(17, 4), "0000");  // a real section
    EXPECT_EQ(report.errorTitle, "Exception at " + logical.substr(17));
    EXPECT_NE(report.errorText.find("SymbolTarget(int)+4\r\n"), std::string::npos) << report.errorText;
    // With no map step to change the text, the clipboard copy equals it.
    EXPECT_EQ(report.clipboardText, report.errorText);
}

TEST_F(CrashReportMapTest, AMapFileTurnsSectionOffsetPairsIntoSymbolsAndLines) {
    CrashReport plain;
    // The folder is still empty, so this first build yields the bare section and offset pair from
    // which a matching map is written.
    plain.Build(facts, folder);
    const std::string pair = LineStartingWith(plain.errorText, "Logical Address: ").substr(17);
    // The pair looks like 000F:000012DA: four hexadecimal digits of section, a colon, then the
    // offset from position 5.
    const unsigned section = std::stoul(pair.substr(0, 4), nullptr, 16);
    const unsigned offset = std::stoul(pair.substr(5), nullptr, 16);
    char symbolLine[128], lineRecords[128];
    // Symbol 4 bytes before the fault, line record 2 bytes before it.
    std::snprintf(symbolLine, sizeof symbolLine, " %04X:%08X       ?Target@@YAHH@Z  00401000 f   game.obj", section,
                  offset - 4);
    std::snprintf(lineRecords, sizeof lineRecords, "%6d %04X:%08X%6d %04X:%08X%6d %04X:%08X%6d %04X:%08X", 10,
                  section, offset - 8, 12, section, offset - 2, 30, section, offset + 0x40, 31, section + 1, 0u);
    ASSERT_EQ(std::string(lineRecords).size(), 80u);
    // The temporary stream closes at the end of the statement, so the map is complete on disk
    // before the next Build() reads it.
    std::ofstream(folder + "/zorbit.map") << " Preferred load address is 00400000\r\n\r\n"
                                          << symbolLine << "\r\n\r\n"
                                          << "Line numbers for .\\Release\\game.obj(C:\\src\\game.cpp) segment .text\r\n\r\n"
                                          << lineRecords << "\r\n";
    CrashReport mapped;
    mapped.Build(facts, folder);
    EXPECT_EQ(LineStartingWith(mapped.errorText, "Logical Address: "), "Logical Address: ?Target@@YAHH@Z+0x4");
    EXPECT_NE(mapped.errorText.find("Logical Address: ?Target@@YAHH@Z+0x4\r\n    C:\\src\\game.cpp line 12 +0x2\r\n"),
              std::string::npos)
        << mapped.errorText;
    // The clipboard has the text from before the map step.
    EXPECT_EQ(mapped.clipboardText, plain.errorText);
}

}  // namespace
}  // namespace Kesto
