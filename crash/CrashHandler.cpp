// The fault handler. Everything reachable from OnFault is async-signal-safe:
// raw system calls, fixed buffers filled earlier, no allocation, no locks
// (the unwinder is the one exception the whole industry accepts: it reads
// the unwind tables of the loaded objects and allocates nothing).
//
// Raw file layout (read by CrashReport::ReadRawFacts): records of the form
// "<key> <length>\n<length bytes>\n"; the last record, "maps *\n", runs to the
// end of the file and holds a copy of /proc/self/maps.
#include "crash/CrashHandler.h"

#include "platform/Desktop.h"
#include "platform/Threads.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#ifndef KESTO_REPORT_HOST
#define KESTO_REPORT_HOST ""
#endif

extern char** environ;

namespace Kesto {

// --- SignalSafeText --------------------------------------------------------

SignalSafeText& SignalSafeText::Add(const char* text) { return Add(text, text != nullptr ? std::strlen(text) : 0); }

SignalSafeText& SignalSafeText::Add(const char* text, size_t length) {
    for (size_t i = 0; i < length && used < room; ++i) out[used++] = text[i];
    return *this;
}

SignalSafeText& SignalSafeText::Decimal(unsigned long long value, int minDigits) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 24);
    while (count < minDigits && count < 24) digits[count++] = '0';
    while (count > 0) Add(&digits[--count], 1);
    return *this;
}

SignalSafeText& SignalSafeText::Hex(unsigned long long value, int minDigits) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    } while (value != 0 && count < 20);
    while (count < minDigits && count < 20) digits[count++] = '0';
    while (count > 0) Add(&digits[--count], 1);
    return *this;
}

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr size_t kSettingsBytes = 32 * 1024;
constexpr size_t kPathBytes = 4096;

// --- settings, kept ready for the handler -----------------------------------

struct Settings {
    std::string folder;
    std::string reporter;
    std::string host = KESTO_REPORT_HOST;
    bool allowSubmit = true;
    bool showWindow = true;
    std::string product;
    std::string version;
    std::map<std::string, std::string> fields;
    std::string attachment;
    bool appPresent = false;
    bool playingBack = false;
};

Settings& CurrentSettings() {
    static Settings settings;
    return settings;
}

// Two blocks, so a fault during an update reads a complete older one.
struct Block {
    char bytes[kSettingsBytes];
    size_t length;
    char rawFolder[kPathBytes];  // where the raw file goes: "" or a folder ending in '/'
    char reporter[kPathBytes];   // the executable to start
    char programName[kPathBytes];  // its argv[0]: the real path, not "/proc/self/exe"
    bool waitForReporter;          // no window can show the report: the faulting process waits for it
};
Block blocks[2];
std::atomic<int> activeBlock{0};
std::atomic<bool> installed{false};
std::atomic<CrashDemoSource*> demoSource{nullptr};
std::atomic<CrashInfoSource*> infoSource{nullptr};
std::atomic<long> handlingThread{0};
std::atomic<bool> reporterReady{false};
struct sigaction previousActions[std::size(kSignals)];

void CopyText(char* to, size_t room, const std::string& text) {
    const size_t n = text.size() < room - 1 ? text.size() : room - 1;
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

void AddRecord(std::string& out, const char* key, const std::string& value) {
    out += key;
    out += ' ';
    out += std::to_string(value.size());
    out += '\n';
    out += value;
    out += '\n';
}

// KESTO_CRASH_FOLDER, read once at installation.
std::string& EnvironmentFolder() {
    static std::string folder;
    return folder;
}

std::string EffectiveFolder(const Settings& s) { return EnvironmentFolder().empty() ? s.folder : EnvironmentFolder(); }

void Publish() {
    const Settings& s = CurrentSettings();
    std::string text;
    AddRecord(text, "folder", EffectiveFolder(s));
    AddRecord(text, "host", s.host);
    AddRecord(text, "submit", s.allowSubmit ? "1" : "0");
    AddRecord(text, "window", s.showWindow ? "1" : "0");
    AddRecord(text, "product", s.product);
    AddRecord(text, "version", s.version);
    for (const auto& [name, value] : s.fields) {
        AddRecord(text, "fieldname", name);
        AddRecord(text, "fieldvalue", value);
    }
    AddRecord(text, "attach", s.attachment);
    AddRecord(text, "app", s.appPresent ? "1" : "0");
    AddRecord(text, "playback", s.playingBack ? "1" : "0");
    if (text.size() > kSettingsBytes) text.resize(kSettingsBytes);  // only huge extra fields are lost

    const int next = 1 - activeBlock.load(std::memory_order_relaxed);
    Block& block = blocks[next];
    std::memcpy(block.bytes, text.data(), text.size());
    block.length = text.size();
    std::string folder = EffectiveFolder(s);
    if (!folder.empty() && folder.back() != '/') folder += '/';
    CopyText(block.rawFolder, kPathBytes - 64, folder);
    // This executable by its /proc name, which stays valid even when the
    // file is replaced while the program runs.
    CopyText(block.reporter, kPathBytes, s.reporter.empty() ? std::string("/proc/self/exe") : s.reporter);
    char self[kPathBytes];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    CopyText(block.programName, kPathBytes,
             !s.reporter.empty() || n <= 0 ? std::string(block.reporter) : std::string(self, static_cast<size_t>(n)));
    // Without a window the reporter only writes the report and says it on
    // stderr: a script that looks for crash.txt once the program ended, or
    // a terminal whose prompt comes back, must find it done. Decided here,
    // since the handler can ask nothing.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    block.waitForReporter = !s.showWindow || Desktop::IsHeadless() ||
                            ((display == nullptr || *display == '\0') && (wayland == nullptr || *wayland == '\0'));
    activeBlock.store(next, std::memory_order_release);
}

// --- the handler's tools -----------------------------------------------------

long ThreadId() { return syscall(SYS_gettid); }

// Reads memory that may not be mapped: the kernel reports a bad address as an
// error instead of a second fault.
bool SafeRead(uintptr_t address, void* to, size_t size) {
    iovec local{to, size};
    iovec remote{reinterpret_cast<void*>(address), size};
    return syscall(SYS_process_vm_readv, getpid(), &local, 1UL, &remote, 1UL, 0UL) == static_cast<long>(size);
}

class RawWriter {
public:
    explicit RawWriter(int fd) : fd(fd) {}
    void Bytes(const char* data, size_t length) {
        while (length > 0) {
            if (used == sizeof buffer) Flush();
            size_t n = sizeof buffer - used;
            if (n > length) n = length;
            std::memcpy(buffer + used, data, n);
            used += n;
            data += n;
            length -= n;
        }
    }
    void Record(const char* key, const char* value, size_t length) {
        char head[64];
        SignalSafeText text(head, sizeof head);
        text.Add(key).Add(" ").Decimal(length).Add("\n");
        Bytes(head, text.Length());
        Bytes(value, length);
        Bytes("\n", 1);
    }
    void Record(const char* key, const char* value) { Record(key, value, std::strlen(value)); }
    void Number(const char* key, unsigned long long value) {
        char digits[24];
        SignalSafeText text(digits, sizeof digits);
        text.Hex(value);
        Record(key, digits, text.Length());
    }
    // A full disk shows here: the write fails (or stops short) while the
    // open succeeded.
    void Flush() {
        size_t done = 0;
        while (done < used) {
            const ssize_t n = write(fd, buffer + done, used - done);
            if (n <= 0) {
                failed = true;
                break;
            }
            done += static_cast<size_t>(n);
        }
        used = 0;
    }
    bool Failed() const { return failed; }

private:
    int fd;
    char buffer[4096];
    size_t used = 0;
    bool failed = false;
};

struct Frame {
    uintptr_t frame;
    uintptr_t ip;
    uintptr_t params[4];
};

struct WalkState {
    uintptr_t faultIp;     // the instruction pointer the unwinder sees for the fault
    uintptr_t reportedIp;  // what the report names for it
    bool started;
    int count;
    Frame frames[kMaxFrames];
};

void ReadParams(uintptr_t at, uintptr_t* params) {
    for (int i = 0; i < 4; ++i)
        if (!SafeRead(at + 8 * i, &params[i], sizeof params[i])) params[i] = 0;
}

_Unwind_Reason_Code CollectFrame(_Unwind_Context* context, void* argument) {
    auto* state = static_cast<WalkState*>(argument);
    int beforeInstruction = 0;
    const uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
    // The handler's own frames and the signal trampoline come first.
    if (!state->started) {
        if (ip == 0) return _URC_END_OF_STACK;
        if (ip != state->faultIp) return _URC_NO_REASON;
        state->started = true;
    }
    // The unwinder hands each frame its own instruction pointer but the
    // callee's frame address (the stack pointer inside it): a frame's own
    // address, where its stack arguments start, arrives with its caller.
    if (state->count > 0) {
        Frame& previous = state->frames[state->count - 1];
        previous.frame = _Unwind_GetCFA(context);
        ReadParams(previous.frame, previous.params);
    }
    if (ip == 0 || state->count == kMaxFrames) return _URC_END_OF_STACK;
    Frame& f = state->frames[state->count++];
    f.frame = 0;
    f.ip = state->count == 1 ? state->reportedIp : ip;
    for (uintptr_t& p : f.params) p = 0;
    return _URC_NO_REASON;
}

// The frame-pointer chain, for when the unwind tables do not reach the
// faulting frame.
void WalkFrameChain(WalkState& state, uintptr_t ip, uintptr_t fp) {
    state.count = 0;
    while (state.count < kMaxFrames) {
        Frame& f = state.frames[state.count++];
        f.frame = fp;
        f.ip = ip;
        ReadParams(fp + 16, f.params);
        uintptr_t next[2];
        if (fp % 8 != 0 || !SafeRead(fp, next, sizeof next)) break;
        if (next[0] <= fp || next[0] % 8 != 0 || next[1] == 0) break;
        fp = next[0];
        ip = next[1];
    }
}

void CopyMaps(RawWriter& out) {
    out.Bytes("maps *\n", 7);
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) out.Bytes(chunk, static_cast<size_t>(n));
    close(fd);
}

// The facts the reporter can use when no raw file could be written at all:
// "--crash-facts=<signal>,<code>,<address>,<instruction>,<stack>,<pid>,<tid>,<errno>".
char factsArgument[256];

// A report nobody waits on at a window is waited for here, ten seconds at most.
constexpr int kReporterWaitMs = 10000;

void StartReporter(const Block& block, char* argument) {
    const long child = syscall(SYS_fork);  // no fork handlers: they may take locks the fault holds
    if (child < 0) return;
    if (child > 0) {
        if (!block.waitForReporter) return;
        for (int waited = 0; waited < kReporterWaitMs; waited += 10) {
            // WNOWAIT: the reporter is left to be reaped by whoever inherits
            // it, so its exit status still reaches them.
            siginfo_t ended;
            ended.si_pid = 0;
            const long done = syscall(SYS_waitid, P_PID, child, &ended, WEXITED | WNOHANG | WNOWAIT, nullptr);
            if ((done == 0 && ended.si_pid == child) || (done < 0 && errno != EINTR)) return;
            struct timespec tick {0, 10 * 1000 * 1000};
            syscall(SYS_nanosleep, &tick, nullptr);
        }
        return;
    }
    sigset_t none;
    sigemptyset(&none);
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof(unsigned long));
    char* argv[] = {const_cast<char*>(block.programName), argument, factsArgument, nullptr};
    execve(block.reporter, argv, environ);
    syscall(SYS_exit_group, 127);
}

void DefaultAction(int signal) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Ends the process with the fault's signal, whatever it was: a trap does not
// run its instruction again, and a sent signal is not sent twice.
[[noreturn]] void EndProcess(int signal) {
    DefaultAction(signal);
    syscall(SYS_tgkill, getpid(), ThreadId(), signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    syscall(SYS_rt_sigprocmask, SIG_UNBLOCK, &only, nullptr, sizeof(unsigned long));
    syscall(SYS_exit_group, 128 + signal);
    __builtin_unreachable();
}

// An int3 leaves the instruction pointer after it; the report names the
// breakpoint itself.
bool IsBreakpoint(int signal, int code) { return signal == SIGTRAP && (code == SI_KERNEL || code == TRAP_BRKPT); }

// The report being written, so that a second fault inside the handler can
// still hand the reporter what is there.
struct Progress {
    int fd = -1;
    RawWriter* writer = nullptr;
    const char* stage = nullptr;  // what is being written now
    const Block* block = nullptr;
    char* argument = nullptr;
};
Progress progress;
std::atomic<int> nesting{0};

struct FaultFacts {
    int signal;
    const siginfo_t* info;
    const greg_t* regs;  // as the fault left them
    uintptr_t reportedIp;
    long thread;
};

void WriteFacts(RawWriter& out, const FaultFacts& fault, const WalkState& walk, bool unwound, const Block& block) {
    progress.stage = "fault";
    out.Bytes("KESTO-CRASH 1\n", 14);
    out.Number("signal", static_cast<unsigned>(fault.signal));
    out.Number("code", static_cast<unsigned>(fault.info->si_code));
    out.Number("addr", reinterpret_cast<uintptr_t>(fault.info->si_addr));
    out.Number("pid", static_cast<unsigned long long>(getpid()));
    out.Number("tid", static_cast<unsigned long long>(fault.thread));
    static constexpr struct {
        const char* name;
        int index;
    } kRegisters[] = {{"rax", REG_RAX}, {"rbx", REG_RBX}, {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI},
                      {"rdi", REG_RDI}, {"r8", REG_R8},   {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11},
                      {"r12", REG_R12}, {"r13", REG_R13}, {"r14", REG_R14}, {"r15", REG_R15}, {"rsp", REG_RSP},
                      {"rbp", REG_RBP}, {"flags", REG_EFL}};
    for (const auto& r : kRegisters) out.Number(r.name, static_cast<unsigned long long>(fault.regs[r.index]));
    out.Number("rip", fault.reportedIp);
    const auto csgsfs = static_cast<unsigned long long>(fault.regs[REG_CSGSFS]);
    out.Number("cs", csgsfs & 0xFFFF);
    out.Number("gs", (csgsfs >> 16) & 0xFFFF);
    out.Number("fs", (csgsfs >> 32) & 0xFFFF);
    // The data segment registers do not change in user mode, so the
    // handler's are the fault's.
    unsigned short ss = 0, ds = 0, es = 0;
    asm volatile("mov %%ss, %0" : "=r"(ss));
    asm volatile("mov %%ds, %0" : "=r"(ds));
    asm volatile("mov %%es, %0" : "=r"(es));
    out.Number("ss", ss);
    out.Number("ds", ds);
    out.Number("es", es);

    progress.stage = "stack";
    out.Record("walk", unwound ? "unwind" : "chain");
    for (int i = 0; i < walk.count; ++i) {
        char line[160];
        SignalSafeText text(line, sizeof line);
        const Frame& f = walk.frames[i];
        text.Hex(f.frame).Add(" ").Hex(f.ip);
        for (uintptr_t p : f.params) text.Add(" ").Hex(p);
        out.Record("frame", line, text.Length());
    }

    progress.stage = "settings";
    out.Bytes(block.bytes, block.length);
    if (CrashInfoSource* source = infoSource.load()) {
        progress.stage = "program information";
        static char info[8192];
        const size_t n = source->WriteProgramInfo(info, sizeof info);
        out.Record("info", info, n < sizeof info ? n : sizeof info);
    }
    if (CrashDemoSource* source = demoSource.load()) {
        progress.stage = "recorded demo";
        if (const char* demo = source->WriteCrashDemo()) out.Record("demo", demo);
    }
    progress.stage = "module map";
    CopyMaps(out);
    out.Flush();
    progress.stage = nullptr;
}

// Opens the raw file at `path` (inside `argument`) for the handler.
int OpenRaw(const char* path, bool shared) {
    // A shared folder: only a file of our own making, never one planted there.
    const int flags = shared ? O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    return open(path, flags, 0600);
}

// A second fault while the report is written: what is written so far goes
// to the reporter, with the part that was being written named as missing.
void OnNestedFault(int signal) {
    if (nesting.fetch_add(1) == 0 && progress.writer != nullptr && progress.fd >= 0) {
        RawWriter& out = *progress.writer;
        out.Flush();
        if (progress.stage != nullptr) {
            out.Record("missing", progress.stage);
            if (std::strcmp(progress.stage, "module map") != 0) CopyMaps(out);
            out.Flush();
        }
        close(progress.fd);
        progress.fd = -1;
        StartReporter(*progress.block, progress.argument);
    }
    EndProcess(signal);
}

void OnFault(int signal, siginfo_t* info, void* contextArgument) {
    if (!reporterReady.load()) {
        // A program that cannot be its own reporter (a test program, say)
        // keeps the handling it had before: the fault re-executes under it.
        for (size_t i = 0; i < std::size(kSignals); ++i)
            if (kSignals[i] == signal) sigaction(signal, &previousActions[i], nullptr);
        if (info->si_code <= 0 || signal == SIGTRAP) syscall(SYS_tgkill, getpid(), ThreadId(), signal);
        return;
    }
    const long self = ThreadId();
    long expected = 0;
    if (!handlingThread.compare_exchange_strong(expected, self)) {
        // A fault inside the handler ends the process after handing over
        // what was written; a fault on another thread waits for the first
        // report, which ends the process.
        if (expected == self) OnNestedFault(signal);
        for (;;) pause();
    }
    const Block& block = blocks[activeBlock.load(std::memory_order_acquire)];
    auto* context = static_cast<ucontext_t*>(contextArgument);
    greg_t* regs = context->uc_mcontext.gregs;
    static greg_t faultRegs[NGREG];
    std::memcpy(faultRegs, regs, sizeof faultRegs);
    FaultFacts fault{signal, info, faultRegs, static_cast<uintptr_t>(regs[REG_RIP]), self};
    if (IsBreakpoint(signal, info->si_code)) fault.reportedIp -= 1;

    {
        SignalSafeText facts(factsArgument, sizeof factsArgument - 1);
        facts.Add("--crash-facts=").Hex(static_cast<unsigned>(signal)).Add(",");
        facts.Hex(static_cast<unsigned>(info->si_code)).Add(",").Hex(reinterpret_cast<uintptr_t>(info->si_addr));
        facts.Add(",").Hex(fault.reportedIp).Add(",").Hex(static_cast<unsigned long long>(regs[REG_RSP]));
        facts.Add(",").Hex(static_cast<unsigned long long>(getpid()));
        facts.Add(",").Hex(static_cast<unsigned long long>(self)).Add(",0");
        factsArgument[facts.Length()] = '\0';
    }

    // A call through a null (or wild) function pointer leaves the
    // instruction pointer outside every mapping, where the unwinder cannot
    // start: the walk starts at the return address the call pushed, as if
    // the call had returned. The registers are put back afterwards.
    static WalkState walk;
    uint8_t probe;
    const bool ipMapped = SafeRead(static_cast<uintptr_t>(regs[REG_RIP]), &probe, 1);
    uintptr_t returnAddress = 0;
    const bool restart = !ipMapped && SafeRead(static_cast<uintptr_t>(regs[REG_RSP]), &returnAddress, sizeof returnAddress);
    if (restart) {
        regs[REG_RIP] = static_cast<greg_t>(returnAddress);
        regs[REG_RSP] += 8;
    }
    walk.faultIp = static_cast<uintptr_t>(regs[REG_RIP]);
    walk.reportedIp = restart ? returnAddress : fault.reportedIp;
    walk.started = false;
    walk.count = 0;
    _Unwind_Backtrace(&CollectFrame, &walk);
    const bool unwound = walk.count > 0;
    if (!unwound) WalkFrameChain(walk, walk.reportedIp, static_cast<uintptr_t>(regs[REG_RBP]));
    std::memcpy(regs, faultRegs, sizeof faultRegs);

    // The raw file is named after the process, which a fork may have changed.
    static char argument[kPathBytes + 32];
    SignalSafeText argumentText(argument, sizeof argument - 1);
    argumentText.Add("--crash-report=").Add(block.rawFolder).Add("crash-").Decimal(getpid()).Add(".raw");
    argument[argumentText.Length()] = '\0';
    static char firstArgument[kPathBytes + 32];
    std::memcpy(firstArgument, argument, sizeof argument);
    char* rawPath = argument + std::strlen("--crash-report=");

    // The configured folder first; when it cannot be opened or written (an
    // installed program's data folder, a full disk) the temporary folder.
    bool written = false;
    int lastError = 0;
    for (int attempt = 0; attempt < 2 && !written; ++attempt) {
        if (attempt == 1) {
            SignalSafeText fallback(argument, sizeof argument - 1);
            fallback.Add("--crash-report=/tmp/crash-").Decimal(getpid()).Add(".raw");
            argument[fallback.Length()] = '\0';
        }
        const int fd = OpenRaw(rawPath, attempt == 1);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        RawWriter out(fd);
        progress.fd = fd;
        progress.writer = &out;
        progress.block = &block;
        progress.argument = argument;
        WriteFacts(out, fault, walk, unwound, block);
        progress.writer = nullptr;
        progress.fd = -1;
        written = !out.Failed() && (fsync(fd) == 0 || errno == EINVAL);
        if (!written) lastError = errno != 0 ? errno : EIO;
        close(fd);
        if (!written) unlink(rawPath);
    }
    if (!written) {
        // Nothing could be kept: the reporter builds what it can from the
        // facts on its command line, under the name first tried.
        std::memcpy(argument, firstArgument, sizeof argument);
        const size_t length = std::strlen(factsArgument);
        if (length >= 2) {
            SignalSafeText tail(factsArgument + length - 1, sizeof factsArgument - length);
            tail.Hex(static_cast<unsigned>(lastError));
            factsArgument[length - 1 + tail.Length()] = '\0';
        }
    }
    StartReporter(block, argument);
    EndProcess(signal);
}

struct StaticInstaller {
    StaticInstaller() { CrashHandler::Install(); }
};
StaticInstaller staticInstaller;

}  // namespace

// --- CrashHandler --------------------------------------------------------------

void CrashHandler::Install() {
    if (const char* folder = std::getenv("KESTO_CRASH_FOLDER")) EnvironmentFolder() = folder;
    Publish();
    PrepareThread();
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = &OnFault;
    sigemptyset(&action.sa_mask);
    // NODEFER: a second fault inside the handler comes back to it instead
    // of killing the process before the reporter has what was written.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction previous;
        if (sigaction(kSignals[i], &action, &previous) == 0 && !installed) previousActions[i] = previous;
    }
    installed = true;
}

void CrashHandler::Uninstall() {
    for (int signal : kSignals) DefaultAction(signal);
    installed = false;
}

bool CrashHandler::IsInstalled() { return installed; }

void CrashHandler::EnableReporter() { reporterReady = true; }

void CrashHandler::PrepareThread() { Threads::PrepareSignalStack(); }

void CrashHandler::SetCrashFolder(std::string_view folder) {
    CurrentSettings().folder = std::string(folder);
    Publish();
}

void CrashHandler::SetReporterPath(std::string_view path) {
    CurrentSettings().reporter = std::string(path);
    if (!path.empty()) reporterReady = true;
    Publish();
}

void CrashHandler::SetReportHost(std::string_view host) {
    CurrentSettings().host = std::string(host);
    Publish();
}

void CrashHandler::SetAllowSubmit(bool allow) {
    CurrentSettings().allowSubmit = allow;
    Publish();
}

void CrashHandler::SetShowCrashWindow(bool show) {
    CurrentSettings().showWindow = show;
    Publish();
}

void CrashHandler::SetProductInfo(std::string_view name, std::string_view version) {
    CurrentSettings().product = std::string(name);
    CurrentSettings().version = std::string(version);
    Publish();
}

void CrashHandler::SetExtraFormFields(const std::map<std::string, std::string>& fields) {
    CurrentSettings().fields = fields;
    Publish();
}

void CrashHandler::SetAttachmentFile(std::string_view path) {
    CurrentSettings().attachment = std::string(path);
    Publish();
}

void CrashHandler::SetApplicationState(bool present, bool playingBack) {
    CurrentSettings().appPresent = present;
    CurrentSettings().playingBack = playingBack;
    Publish();
}

void CrashHandler::SetDemoSource(CrashDemoSource* source) { demoSource = source; }
void CrashHandler::SetInfoSource(CrashInfoSource* source) { infoSource = source; }

std::string CrashHandler::GetReportHost() { return CurrentSettings().host; }
std::string CrashHandler::GetCrashFolder() { return EffectiveFolder(CurrentSettings()); }

}  // namespace Kesto
