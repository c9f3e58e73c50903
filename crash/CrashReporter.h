// The reporter process: the executable started again by the fault handler
// with "--crash-report=<raw file>". It reads and removes the raw facts,
// writes "crash.txt" and shows the report windows (CrashWindows); headless
// (no display) it prints the report to stderr instead. It runs with the
// fault handler removed, so a fault in the reporter ends only the reporter.
#pragma once

#include <string>

namespace Kesto {

/// The reporter process: the executable started again by the fault handler
/// with "--crash-report=<raw file>". It reads and removes the raw facts,
/// writes "crash.txt" and shows the report windows; headless it prints the
/// report to stderr instead. A fault in the reporter ends only the reporter.
class CrashReporter {
public:
    /// The program's first call in main: true when this process is a reporter,
    /// which has then run; main returns `exitStatus`. Otherwise it enables the
    /// fault handler's reporting for this program.
    static bool RunIfRequested(int argc, char** argv, int& exitStatus);
    /// Reports the crash recorded in `rawPath`, or, when the handler could
    /// write no record there, the crash that `factsArgument` describes (see
    /// CrashReport::ParseFactsArgument); the exit status.
    static int Run(const std::string& rawPath, const std::string& factsArgument = "");
};

}  // namespace Kesto
