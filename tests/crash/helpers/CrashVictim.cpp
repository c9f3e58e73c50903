// A program that faults on purpose, for the crash handler's tests. It is its
// own crash reporter too, as every program using the handler is:
//   CrashVictim <fault> [--folder=DIR] [--host=HOST] [--demo=FILE] [--noapp]
//               [--nested] [--full-disk] [--file-limit=BYTES]
// Faults: null, divzero, recursion, abort, illegal, trap (int3), nullcall
// (a call through a null function pointer), params (a fault in a function
// with ten arguments), thread-recursion (an overflow on a thread the
// framework's helper starts), std-thread-recursion (the same on a thread a
// game starts with std::thread itself), audio-recursion (an overflow in the
// audio callback); "unready" writes through null before enabling the reporter.
// With --demo a recording is "saved" by the crash hook into FILE; --nested
// makes the program information fault while the report is written;
// --full-disk puts the raw file of this process on /dev/full; --file-limit
// caps the size of every file the process and its reporter write.
#include "platform/AudioDevice.h"
#include "platform/Threads.h"
#include "crash/CrashHandler.h"
#include "crash/CrashReporter.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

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

// The breakpoint is the function's first instruction, so the report must
// name it at offset 0.
extern "C" void TrapFaultEntry();
asm(".text\n.globl TrapFaultEntry\n.type TrapFaultEntry,@function\nTrapFaultEntry:\n"
    ".cfi_startproc\n int3\n ud2\n.cfi_endproc\n.size TrapFaultEntry,.-TrapFaultEntry\n");

FAULTING void NullCallFault() {
    void (*volatile nowhere)() = nullptr;
    nowhere();
}

// Arguments seven to ten travel on the stack, where the report's "Params"
// must find them for this frame.
#if defined(__clang__)
#define OPAQUE __attribute__((noinline, optnone))
#else
#define OPAQUE __attribute__((noipa))
#endif
OPAQUE FAULTING long TenArgumentFault(long a1, long a2, long a3, long a4, long a5, long a6, long a7, long a8, long a9,
                                      long a10) {
    volatile long* volatile nowhere = nullptr;
    *nowhere = a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10;
    return *nowhere;
}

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

bool nestedFault = false;

class Info : public Kesto::CrashInfoSource {
public:
    size_t WriteProgramInfo(char* out, size_t capacity) noexcept override {
        if (nestedFault) NullWriteFault();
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
        if (arg == "--nested") nestedFault = true;
        if (arg == "--full-disk") {
            // A disk that takes the file but none of its bytes.
            const std::string raw = Kesto::CrashHandler::GetCrashFolder();
            const std::string link = (raw.empty() ? std::string(".") : raw) + "/crash-" + std::to_string(getpid()) + ".raw";
            if (symlink("/dev/full", link.c_str()) != 0) return 4;
        }
        if (arg.rfind("--file-limit=", 0) == 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = std::stoul(arg.substr(13));
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 5;
        }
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
    if (fault == "trap") TrapFaultEntry();
    if (fault == "nullcall") NullCallFault();
    if (fault == "params") return static_cast<int>(TenArgumentFault(1, 2, 3, 4, 5, 6, 0x7777, 0x8888, 0x9999, 0xAAAA));
    if (fault == "thread-recursion") {
        std::thread worker = Kesto::Threads::Start([] { RecurseForever(0); });
        worker.join();
    }
    if (fault == "std-thread-recursion") {
        std::thread worker([] { RecurseForever(0); });
        worker.join();
    }
    if (fault == "audio-recursion") {
        static Kesto::AudioDevice device;
        std::string error;
        if (!device.Open([](int16_t*, size_t) { RecurseForever(0); }, error)) return 6;
        std::this_thread::sleep_for(std::chrono::seconds(10));
    }
    // A trap that did not end the program comes here.
    return 3;
}
