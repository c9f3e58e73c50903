#include "crash/CrashReporter.h"

#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "crash/CrashHandler.h"
#include "crash/CrashReport.h"
#include "crash/CrashWindows.h"
#include "base/StringUtil.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace Kesto {

namespace {
constexpr const char* kSwitch = "--crash-report=";
// Facts the handler passes beside the raw file, for when it could write none.
constexpr const char* kFactsSwitch = "--crash-facts=";
// The raw facts are small; the module map of a large program is the bulk.
constexpr size_t kMaxRawBytes = 64u * 1024 * 1024;

// The name the fault handler gives its raw file: "crash-<process id>.raw".
bool IsRawFileName(const std::string& path) {
    const std::string name = GetFileNamePart(path, false);
    const std::string prefix = "crash-", suffix = ".raw";
    if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size() - suffix.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

}  // namespace

bool CrashReporter::RunIfRequested(int argc, char** argv, int& exitStatus) {
    if (argc < 2 || argv[1] == nullptr || std::strncmp(argv[1], kSwitch, std::strlen(kSwitch)) != 0) {
        CrashHandler::EnableReporter();
        return false;
    }
    std::string facts;
    if (argc >= 3 && argv[2] != nullptr && std::strncmp(argv[2], kFactsSwitch, std::strlen(kFactsSwitch)) == 0)
        facts = argv[2] + std::strlen(kFactsSwitch);
    exitStatus = Run(argv[1] + std::strlen(kSwitch), facts);
    return true;
}

int CrashReporter::Run(const std::string& rawPath, const std::string& factsArgument) {
    CrashHandler::Uninstall();
    // The switch names a file this program deletes: only a raw crash file
    // the fault handler wrote is accepted.
    if (!IsRawFileName(rawPath)) {
        std::fprintf(stderr, "crash report: %s is not a crash record\n", rawPath.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    const bool read = FileSystem::ReadFile(rawPath, bytes, kMaxRawBytes);
    const int readError = errno;
    CrashFacts facts;
    std::string error;
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool parsed = read && CrashReport::ParseRawFacts(raw, facts, error);
    CrashFacts fromArgument;
    int writeError = 0;
    const bool haveArgument = CrashReport::ParseFactsArgument(factsArgument, fromArgument, writeError);
    if (!parsed) {
        if (read && facts.signal != 0) {
            // Cut short (the handler was stopped while writing): the rest is
            // reported as missing.
            if (facts.missing.empty()) facts.missing = "end of the crash record";
        } else if (haveArgument && (!read || bytes.empty())) {
            // The handler could write nothing (a full disk): its facts came
            // on the command line, and the report goes beside the raw file.
            facts = fromArgument;
            facts.folder = DirectoryPart(rawPath, false);
            facts.missing = std::string("crash record (it could not be written: ") +
                            (writeError != 0 ? std::strerror(writeError) : "unknown error") + ")";
        } else {
            std::fprintf(stderr, "crash report: cannot read %s: %s\n", rawPath.c_str(),
                         read ? error.c_str() : std::strerror(readError));
            return 1;
        }
    }
    // Nothing but the report (and the demo) may stay behind.
    if (read) unlink(FileSystem::NativePath(rawPath).c_str());
    CrashReport report;
    report.Build(facts, "");
    if (!report.WriteReportFile(facts.folder))
        std::fprintf(stderr, "crash report: cannot write crash.txt: %s\n", std::strerror(errno));
    if (!facts.showWindow || !Desktop::CanShowWindows()) {
        std::fwrite(report.errorText.data(), 1, report.errorText.size(), stderr);
        std::fputc('\n', stderr);
        return 0;
    }
    CrashWindows windows(report, facts.appPresent, facts.allowSubmit);
    windows.Run(!facts.playingBack);
    return 0;
}

}  // namespace Kesto
