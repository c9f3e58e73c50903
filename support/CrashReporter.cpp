/*
 * Decides at program start whether this process is the crash reporter, and if so does the whole
 * job. The first argument carries the path of a raw facts file; Run reads and deletes that file,
 * parses it, builds the report and writes it out. The result then goes to stderr or to the crash
 * windows.
 */
#include "support/CrashReporter.h"

#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "support/CrashHandler.h"
#include "support/CrashReport.h"
#include "support/CrashWindows.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace Kesto {

namespace {
constexpr const char* kSwitch = "--crash-report=";
// The raw facts are small; the module map of a large program is the bulk.
constexpr size_t kMaxRawBytes = 64u * 1024 * 1024;
}  // namespace

// True means the process was the reporter and `exitStatus` is set; false leaves `exitStatus`
// untouched.
bool CrashReporter::RunIfRequested(int argc, char** argv, int& exitStatus) {
    if (argc < 2 || argv[1] == nullptr || std::strncmp(argv[1], kSwitch, std::strlen(kSwitch)) != 0) {
        CrashHandler::EnableReporter();
        return false;
    }
    exitStatus = Run(argv[1] + std::strlen(kSwitch));
    return true;
}

int CrashReporter::Run(const std::string& rawPath) {
    CrashHandler::Uninstall();
    std::vector<uint8_t> bytes;
    const bool read = FileSystem::ReadFile(rawPath, bytes, kMaxRawBytes);
    // Nothing but the report (and the demo) may stay behind.
    if (read) unlink(FileSystem::NativePath(rawPath).c_str());
    CrashFacts facts;
    std::string error;
    // The raw file is already deleted here, so one that does not parse cannot be tried again.
    if (!read || !CrashReport::ParseRawFacts(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                             facts, error)) {
        std::fprintf(stderr, "crash report: cannot read %s: %s\n", rawPath.c_str(),
                     read ? error.c_str() : std::strerror(errno));
        return 1;
    }
    CrashReport report;
    report.Build(facts, "");
    // A failed write is only noted: the report is still shown and the status stays 0.
    if (!report.WriteReportFile(facts.folder))
        std::fprintf(stderr, "crash report: cannot write crash.txt: %s\n", std::strerror(errno));
    if (Desktop::IsHeadless() || !facts.showWindow) {
        std::fwrite(report.errorText.data(), 1, report.errorText.size(), stderr);
        std::fputc('\n', stderr);
        return 0;
    }
    CrashWindows windows(report, facts.appPresent, facts.allowSubmit);
    windows.Run(!facts.playingBack);
    return 0;
}

}  // namespace Kesto
