// The reporter's side of a crash: reads the raw facts the fault handler wrote
// (CrashHandler), builds the plain-text report, "crash.txt" and the multipart
// request that sends it. Nothing here runs in the faulting process.
//
// The report keeps the classic layout; addresses and registers are 64-bit and
// printed with 16 hexadecimal digits where a 32-bit program printed 8.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Kesto {

/// What the fault handler wrote about a crash, as the reporter reads it.
struct CrashFacts {
    /// The signal, and its si_code.
    ///@{
    int signal = 0;
    int code = 0;          // si_code
    ///@}
    /// si_addr: the faulting data address where there is one.
    uint64_t address = 0;  // si_addr: the faulting data address where there is one
    /// The process and the faulting thread.
    ///@{
    uint64_t pid = 0;
    uint64_t threadId = 0;
    ///@}
    /// "rax" .. "r15", "rip", "rsp", "rbp", "flags", "cs" ...
    std::map<std::string, uint64_t> registers;  // "rax" .. "r15", "rip", "rsp", "rbp", "flags", "cs" ...
    /// One stack frame.
    struct Frame {
        /// The canonical frame address (or the frame pointer).
        uint64_t frame = 0;  // the canonical frame address (or the frame pointer)
        /// The return address.
        uint64_t ip = 0;
        /// The first words above the frame.
        uint64_t params[4] = {};
    };
    /// The frames come from the frame-pointer chain.
    bool frameChain = false;  // the frames come from the frame-pointer chain
    /// The stack frames, innermost first.
    std::vector<Frame> frames;
    /// The process's /proc/self/maps.
    std::string maps;  // the process's /proc/self/maps

    /// Settings of the crashed program.
    ///@{
    std::string folder;
    std::string reportHost;
    bool allowSubmit = true;
    bool showWindow = true;
    std::string product;
    std::string version;
    std::map<std::string, std::string> fields;
    /// The application's own attachment ("" for none).
    std::string attachment;  // the application's own attachment ("" for none)
    bool appPresent = false;
    bool playingBack = false;
    std::string programInfo;
    /// The demo saved by the handler ("" for none).
    std::string demoFile;  // the demo saved by the handler ("" for none)
    ///@}
    /// What the report lacks, when the handler could not write everything
    /// (a second fault, a full disk): named in the report; "" when complete.
    std::string missing;

    /// The register's value; 0 when it was not recorded.
    uint64_t Register(const std::string& name) const {
        auto it = registers.find(name);
        return it == registers.end() ? 0 : it->second;
    }
};

/// The reporter's side of a crash: reads the raw facts the fault handler
/// wrote, builds the plain-text report, "crash.txt" and the multipart
/// request that sends it. Nothing here runs in the faulting process.
class CrashReport {
public:
    /// Parses the raw file's bytes; false with `error` when they are not a raw
    /// crash file or are cut short. Cut short, `facts` keeps what came before
    /// the cut.
    [[nodiscard]] static bool ParseRawFacts(std::string_view raw, CrashFacts& facts, std::string& error);
    /// The handler's fallback when no raw file could be written:
    /// "<signal>,<code>,<address>,<instruction>,<stack>,<pid>,<thread>,<errno>" in
    /// hexadecimal. False when the text is not that.
    [[nodiscard]] static bool ParseFactsArgument(std::string_view text, CrashFacts& facts, int& writeError);

    /// The exception code the fault stands for, and its name (null for a code
    /// the table does not list).
    ///@{
    static uint32_t ExceptionCode(const CrashFacts& facts);
    static const char* ExceptionName(uint32_t code);
    ///@}

    /// Builds errorTitle and errorText from the facts, symbolising with the
    /// loaded modules' ELF symbols and with "*.map" files in `mapFolder`.
    void Build(const CrashFacts& facts, const std::string& mapFolder);

    /// "crash.txt" in `folder` ("" the current one), the report followed by a
    /// newline; false when it cannot be written.
    [[nodiscard]] bool WriteReportFile(const std::string& folder) const;

    /// The multipart body and the whole request of a sent report.
    ///@{
    static constexpr const char* BOUNDARY = "---------------------------7d3e1f30eec";
    std::string BuildSubmitBody(const std::string& userText, const std::string* attachmentBytes) const;
    std::string BuildSubmitRequest(const std::string& userText, const std::string* attachmentBytes) const;
    ///@}

    /// The report's title line and text.
    ///@{
    std::string errorTitle;
    std::string errorText;
    ///@}
    /// The text before the map-file step, for the clipboard.
    std::string clipboardText;  // the text before the map-file step
    /// The file sent with the report, when there is one.
    ///@{
    std::string attachmentFile;
    bool hasAttachment = false;
    ///@}
    /// Where the report is posted, and the product and fields it carries.
    ///@{
    std::string reportHost;
    std::string product;
    std::string version;
    std::map<std::string, std::string> fields;
    ///@}
};

}  // namespace Kesto
