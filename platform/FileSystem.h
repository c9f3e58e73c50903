// Every file the program opens goes through here. Names written with
// backslashes ("properties\resources.xml") work as they do on the original
// platform: '\' is taken as '/'.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace Kesto {

/// Every file the program opens goes through here. Names written with
/// backslashes work as they do on the original platform: `\` is taken as '/'.
class FileSystem {
public:
    /// The name with every `\` turned into '/'.
    static std::string NativePath(std::string_view name);
    /// fopen on the native path; null when the file cannot be opened. Reading
    /// opens regular files only: a folder, a FIFO or a device is refused
    /// (errno EISDIR or EINVAL) instead of reading as empty or never ending.
    /// Writing never follows a symbolic link at the name (errno ELOOP).
    static std::FILE* Open(std::string_view name, const char* mode);
    /// Why a write failed, for the player: errno `error` in words, a
    /// symbolic link refused by Open() named as such.
    static std::string WriteErrorText(int error);
    /// Takes an exclusive lock (flock) on the open file `fd`, waiting
    /// `waitMs` at most and giving up early once `stop` (asked several times
    /// a second; may be null) says so. 0 when the lock is held; ETIMEDOUT,
    /// ECANCELED (stopped) or the error otherwise. Waiters are served in the
    /// kernel's order, so a busy writer that takes the lock again and again
    /// cannot keep this one out.
    static int LockExclusive(int fd, int waitMs, bool (*stop)());
    /// The whole file, or its first `maxBytes` when it is longer (then
    /// `*truncated` is set); false (and `out` empty) when it cannot be read.
    /// Never reads more than `maxBytes` + 1 bytes.
    [[nodiscard]] static bool ReadFile(std::string_view name, std::vector<uint8_t>& out,
                                       size_t maxBytes = static_cast<size_t>(-1) - 1, bool* truncated = nullptr);
    /// Writes through a temporary file renamed over the target, so readers
    /// never see half a file; false leaves the old file untouched. A symbolic
    /// link is written through to its target, the replaced file's permissions
    /// are kept, and an existing file without write permission is refused
    /// (errno EACCES). Temporaries left by an earlier writer that died are
    /// removed after a successful write.
    [[nodiscard]] static bool WriteFileAtomically(std::string_view name, const void* data, size_t size);
    /// The file or folder exists where a relative name is read from.
    static bool Exists(std::string_view name);
    /// Last modification time in 100-nanosecond units since 1601-01-01 UTC; 0 when absent.
    static uint64_t ModificationTime(std::string_view name);
    /// Makes the folder and its parents (a relative one where files are
    /// written); false when one cannot be made.
    static bool MakeDirectories(std::string_view path);
    /// The names in a folder the program writes to (where WritePath puts it),
    /// without "." and ".."; empty when it cannot be read.
    static std::vector<std::string> ListFolder(std::string_view folder);

    /// The folder the program's own files are written to when the working
    /// folder (the data folder) may not be written, as in an installed game:
    /// a relative name then writes below `folder` (its folders made as
    /// needed), and reading a relative name finds a copy there first, so what
    /// was saved is what is read back. "" turns this off.
    static void SetUserFolder(std::string_view folder);
    /// See SetUserFolder().
    static const std::string& UserFolder();
    /// True while relative names are written to the working folder itself.
    static bool WritesToWorkingFolder();
    /// Where a relative name is read from and written to (native paths).
    ///@{
    static std::string ReadPath(std::string_view name);
    static std::string WritePath(std::string_view name);
    ///@}
    /// A folder may be written when the user may write it and it has any
    /// write permission at all (a folder made read-only is taken as meant so,
    /// even for a user who could write it anyway).
    static bool IsWritableFolder(std::string_view path);
    /// The first of the candidate folders that holds `marker` (a relative file
    /// name): the executable's own folder, "../data" beside it (a build tree),
    /// "../share/<name>" beside it (an installed program), then "<name>" in
    /// each folder of $XDG_DATA_DIRS. "" when none does.
    static std::string FindDataFolder(std::string_view executableFolder, std::string_view name,
                                      std::string_view marker);

    /// Absolute path of the running executable ("" when unknown).
    static std::string ExecutablePath();
    /// Changes the working folder; false when it cannot.
    static bool SetWorkingDirectory(std::string_view path);
    /// The working folder, absolute.
    static std::string WorkingDirectory();
};

}  // namespace Kesto
