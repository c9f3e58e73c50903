// The fault side of the crash reporter. A handler for SIGSEGV, SIGBUS,
// SIGFPE, SIGILL, SIGTRAP and SIGABRT, running on an alternate signal stack
// so a stack overflow is caught too, is installed while the program's static
// objects are constructed. When a fault arrives it does only what is safe
// inside a signal handler: it writes the raw facts (signal, code, address,
// registers, the raw return addresses, the module map, the settings below and
// the recorded demo) to a file with plain system calls, starts the reporter
// process (this executable with "--crash-report=<file>", see CrashReporter)
// and lets the fault end the process.
//
// The settings are copied into a ready-made block whenever they change, so
// the handler never formats or allocates; a setter racing a fault on another
// thread may leave the report with the older value.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace Kesto {

/// Called inside the fault handler on the faulting thread while other threads
/// may still run: only async-signal-safe calls (open, write, close), no
/// allocation, no locks.
class CrashDemoSource {
public:
    virtual ~CrashDemoSource() = default;
    /// Closes and saves the demo being recorded and returns the saved file's
    /// path (a string that stays valid), or null when nothing is recorded.
    virtual const char* WriteCrashDemo() noexcept = 0;
};

/// The application's program information for the report, under the same
/// rules as CrashDemoSource. Writes at most `capacity` bytes (lines ended by
/// CR LF) and returns how many.
class CrashInfoSource {
public:
    virtual ~CrashInfoSource() = default;
    /// Writes the program information into `out`.
    virtual size_t WriteProgramInfo(char* out, size_t capacity) noexcept = 0;
};

/// Plain formatting for the sources above: appends into a fixed buffer and
/// silently stops at its end.
class SignalSafeText {
public:
    /// Appends into `buffer`, at most `capacity` bytes.
    SignalSafeText(char* buffer, size_t capacity) : out(buffer), room(capacity) {}
    /// Appends a text, or `length` bytes of it.
    ///@{
    SignalSafeText& Add(const char* text);
    SignalSafeText& Add(const char* text, size_t length);
    ///@}
    /// Unsigned decimal, at least `minDigits` digits (zero-padded).
    SignalSafeText& Decimal(unsigned long long value, int minDigits = 1);
    /// Upper-case hexadecimal, at least `minDigits` digits.
    SignalSafeText& Hex(unsigned long long value, int minDigits = 1);
    /// Bytes written so far.
    size_t Length() const { return used; }

private:
    char* out;
    size_t room;
    size_t used = 0;
};

/// The fault side of the crash reporter: a handler for SIGSEGV, SIGBUS,
/// SIGFPE, SIGILL, SIGTRAP and SIGABRT on an alternate signal stack writes
/// the raw facts (signal, registers, return addresses, module map, the
/// settings below and the recorded demo) with plain system calls, starts the
/// reporter process (this executable with "--crash-report=<file>") and lets
/// the fault end the process. Settings are copied into a ready-made block
/// whenever they change, so the handler never formats or allocates.
class CrashHandler {
public:
    /// Installs the handler and the calling thread's alternate stack; runs at
    /// static construction, again is harmless.
    static void Install();
    /// Back to the default actions: the reporter process, whose own faults
    /// must end only itself.
    static void Uninstall();
    /// The handler is in place.
    static bool IsInstalled();
    /// Says that this executable handles "--crash-report" (CrashReporter::
    /// RunIfRequested does, as the first call in main). Until then, or a
    /// reporter path is set, a fault goes to the handling that was in place
    /// before (the default, or a sanitizer's), so a program that cannot
    /// report never starts itself again.
    static void EnableReporter();
    /// Gives the calling thread an alternate signal stack, so a stack
    /// overflow on it is reported too; released when the thread ends. Threads
    /// started with Threads::Start have one already, as does the thread that
    /// installed the handler.
    static void PrepareThread();

    /// The folder that receives "crash.txt" and the raw facts; empty means
    /// the current folder. The environment variable KESTO_CRASH_FOLDER, when
    /// set as the program starts, takes precedence, so scripts and tests can
    /// collect the reports where they like.
    static void SetCrashFolder(std::string_view folder);
    /// The executable started as the reporter; empty means this executable.
    /// A non-empty path enables reporting.
    static void SetReporterPath(std::string_view path);
    /// Host (optionally ":port") reports are posted to; empty: none is sent.
    static void SetReportHost(std::string_view host);
    /// Whether the user may send the report, and whether the windows are shown.
    ///@{
    static void SetAllowSubmit(bool allow);
    static void SetShowCrashWindow(bool show);
    ///@}
    /// The product's name and version, for the report.
    static void SetProductInfo(std::string_view name, std::string_view version);
    /// Form fields the application adds to a sent report.
    static void SetExtraFormFields(const std::map<std::string, std::string>& fields);
    /// A file sent with the report in place of a recorded demo ("" for none).
    static void SetAttachmentFile(std::string_view path);
    /// Whether an application exists, and whether it is playing a demo back
    /// (then the report is not put on the clipboard).
    static void SetApplicationState(bool present, bool playingBack);
    /// Sources the handler calls; null removes. The objects must outlive
    /// their registration.
    ///@{
    static void SetDemoSource(CrashDemoSource* source);
    static void SetInfoSource(CrashInfoSource* source);
    ///@}

    /// The settings as they stand (for tests and the reporter's defaults).
    ///@{
    static std::string GetReportHost();
    static std::string GetCrashFolder();
    ///@}
};

}  // namespace Kesto
