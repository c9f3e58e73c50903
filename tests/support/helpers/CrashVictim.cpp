// A program that faults on purpose, for the crash handler's tests. It is its
// own crash reporter too, as every program using the handler is:
//   CrashVictim <fault> [--folder=DIR] [--host=HOST] [--demo=FILE] [--noapp]
// Faults: null, divzero, recursion, abort, illegal; "unready" writes through
// null before enabling the reporter. With --demo a recording is
// "saved" by the crash hook into FILE.
#include "support/CrashHandler.h"
#include "support/CrashReporter.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

// The faults are what they look like: the sanitizers must not turn them
// into reports of their own first.
#define FAULTING __attribute__((noinline, no_sanitize("address", "undefined")))

volatile int zero = 0;
volatile bool keepGoing = true;

FAULTING void NullWriteFault() {
    int* volatile nowhere = nullptr;
    *nowhere = 42;
}

FAULTING int DivideByZeroFault() { return 1000 / zero; }

FAULTING int RecurseForever(int depth) {
    volatile char frame[512];
    frame[depth % 512] = static_cast<char>(depth);
    const int deeper = keepGoing ? RecurseForever(depth + 1) : 0;
    return deeper + frame[(depth + 1) % 512];
}

FAULTING void AbortFault() { std::abort(); }

FAULTING void IllegalInstructionFault() { __builtin_trap(); }

namespace {

class FileDemo : public Kesto::CrashDemoSource {
public:
    explicit FileDemo(std::string file) : path(std::move(file)) {}
    const char* WriteCrashDemo() noexcept override {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return nullptr;
        static const char bytes[] = "DEMO\0\x01\x02\xff recorded";
        const bool written = write(fd, bytes, sizeof bytes - 1) == static_cast<ssize_t>(sizeof bytes - 1);
        close(fd);
        return written ? path.c_str() : nullptr;
    }
    std::string path;
};

class Info : public Kesto::CrashInfoSource {
public:
    size_t WriteProgramInfo(char* out, size_t capacity) noexcept override {
        Kesto::SignalSafeText text(out, capacity);
        text.Add("Product: Victim\r\nPrimary ThreadId: ").Hex(0x2A).Add("\r\n");
        return text.Length();
    }
};

}  // namespace

int main(int argc, char** argv) {
    // A program that never says it can report: the fault must go where it
    // would have gone without the handler.
    if (argc >= 2 && std::strcmp(argv[1], "unready") == 0) NullWriteFault();
    int status = 0;
    if (Kesto::CrashReporter::RunIfRequested(argc, argv, status)) return status;
    if (argc < 2) return 2;
    static FileDemo* demo = nullptr;
    static Info info;
    bool app = true;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--folder=", 0) == 0) Kesto::CrashHandler::SetCrashFolder(arg.substr(9));
        if (arg.rfind("--host=", 0) == 0) Kesto::CrashHandler::SetReportHost(arg.substr(7));
        if (arg.rfind("--demo=", 0) == 0) demo = new FileDemo(arg.substr(7));
        if (arg == "--noapp") app = false;
    }
    if (app) {
        Kesto::CrashHandler::SetProductInfo("Victim", "1.0");
        Kesto::CrashHandler::SetApplicationState(true, false);
        Kesto::CrashHandler::SetInfoSource(&info);
        Kesto::CrashHandler::SetDemoSource(demo);
    }
    const std::string fault = argv[1];
    if (fault == "null") NullWriteFault();
    if (fault == "divzero") return DivideByZeroFault();
    if (fault == "recursion") return RecurseForever(0);
    if (fault == "abort") AbortFault();
    if (fault == "illegal") IllegalInstructionFault();
    return 3;
}
