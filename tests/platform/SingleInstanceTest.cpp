// One running copy per product: a second holder is refused and its notify
// message reaches the first.
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace Kesto {
namespace {

TEST(SingleInstanceTest, SecondCopyNotifiesTheFirst) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    SingleInstance first;
    ASSERT_EQ(first.Acquire("KestoTest Product", "NotifyKestoTest Product", folder), SingleInstance::Result::First);
    EXPECT_FALSE(first.TakeNotification());

    SingleInstance second;
    EXPECT_EQ(second.Acquire("KestoTest Product", "NotifyKestoTest Product", folder),
              SingleInstance::Result::AlreadyRunning);
    EXPECT_TRUE(first.TakeNotification());
    EXPECT_FALSE(first.TakeNotification());  // once per message

    SingleInstance other;
    EXPECT_EQ(other.Acquire("OtherProduct", "NotifyOtherProduct", folder), SingleInstance::Result::First);

    first.Release();
    SingleInstance third;
    EXPECT_EQ(third.Acquire("KestoTest Product", "NotifyKestoTest Product", folder), SingleInstance::Result::First);
}

TEST(SingleInstanceTest, ProductNamesCannotEscapeTheFolder) {
    EXPECT_EQ(SingleInstance::SafeName("../../etc/passwd"), "_.._.._etc_passwd");
    EXPECT_EQ(SingleInstance::SafeName("Zorbit"), "Zorbit");
    EXPECT_EQ(SingleInstance::SafeName(""), "_");
}

TEST(SingleInstanceTest, WithoutARuntimeFolderTheLockLivesInAPrivateFolder) {
    const auto parent = std::filesystem::temp_directory_path() / ("kesto_si_" + std::to_string(getpid()));
    std::filesystem::remove_all(parent);
    std::filesystem::create_directories(parent);
    std::string reason;
    const std::string folder = SingleInstance::PrivateFolder(parent.string(), reason);
    ASSERT_FALSE(folder.empty()) << reason;
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // Opened up to others, or replaced by a link, it is no longer trusted.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    EXPECT_EQ(SingleInstance::PrivateFolder(parent.string(), reason), "");
    EXPECT_NE(reason.find("not a private folder"), std::string::npos) << reason;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory_symlink("/tmp", folder);
    EXPECT_EQ(SingleInstance::PrivateFolder(parent.string(), reason), "");
    EXPECT_NE(reason.find("is not a folder"), std::string::npos) << reason;
    std::filesystem::remove_all(parent);
}

TEST(SingleInstanceTest, ALinkAtTheLockPathOrAMissingFolderFailsWithAReason) {
    const auto folder = std::filesystem::temp_directory_path() / ("kesto_si_link_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string lock = (folder / ("Linked_ProductMutex-" + std::to_string(getuid()) + ".lock")).string();
    std::filesystem::create_symlink(folder / "elsewhere", lock);
    SingleInstance linked;
    EXPECT_EQ(linked.Acquire("Linked Product", "x", folder.string()), SingleInstance::Result::Failed);
    EXPECT_NE(linked.FailureReason().find(lock), std::string::npos) << linked.FailureReason();
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));  // never followed

    SingleInstance missing;
    EXPECT_EQ(missing.Acquire("P", "x", (folder / "none").string()), SingleInstance::Result::Failed);
    EXPECT_FALSE(missing.FailureReason().empty());
    std::filesystem::remove_all(folder);
}


// A process the holder forks (a system message box shows its window from
// one) must not keep the lock once the holder has ended.
TEST(SingleInstanceTest, AChildLeftByTheHolderDoesNotKeepLaterCopiesOut) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    int named[2];
    ASSERT_EQ(pipe(named), 0);
    const pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        SingleInstance first;
        if (first.Acquire("KestoTest Leftover", "n", folder) != SingleInstance::Result::First) std::_Exit(3);
        const pid_t leftover = fork();
        if (leftover == 0) {
            for (;;) pause();
        }
        if (write(named[1], &leftover, sizeof leftover) != sizeof leftover) std::_Exit(4);
        std::_Exit(0);
    }
    pid_t leftover = 0;
    ASSERT_EQ(read(named[0], &leftover, sizeof leftover), static_cast<ssize_t>(sizeof leftover));
    int status = 0;
    ASSERT_EQ(waitpid(holder, &status, 0), holder);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The child lets go of the lock as it starts to run, which a loaded
    // machine may delay a little: a later copy gets in within moments, never
    // only once the child has ended (it never ends by itself here).
    std::unique_ptr<SingleInstance> later;
    SingleInstance::Result result = SingleInstance::Result::AlreadyRunning;
    for (int tries = 0; tries < 100 && result != SingleInstance::Result::First; ++tries) {
        if (tries > 0) usleep(50000);
        later = std::make_unique<SingleInstance>();
        result = later->Acquire("KestoTest Leftover", "n", folder, 10);
    }
    EXPECT_EQ(result, SingleInstance::Result::First);
    kill(leftover, SIGKILL);
}

// A later copy learns whether the holder answered, and which process it is,
// so it can say why it does not start instead of leaving without a word.
TEST(SingleInstanceTest, ALaterCopyLearnsWhetherTheHolderAnsweredAndWhoItIs) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    for (const bool answers : {true, false}) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t holder = fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            SingleInstance first;
            if (first.Acquire("KestoTest Answer", "NotifyKestoTest Answer", folder) != SingleInstance::Result::First)
                std::_Exit(3);
            const char byte = 1;
            if (write(ready[1], &byte, 1) != 1) std::_Exit(4);
            for (;;) {
                if (answers) first.TakeNotification();
                usleep(5000);
            }
        }
        char byte;
        ASSERT_EQ(read(ready[0], &byte, 1), 1);
        SingleInstance later;
        EXPECT_EQ(later.Acquire("KestoTest Answer", "NotifyKestoTest Answer", folder, 1000),
                  SingleInstance::Result::AlreadyRunning);
        EXPECT_EQ(later.HolderAnswered(), answers);
        EXPECT_EQ(later.HolderProcess(), holder);
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        close(ready[0]);
        close(ready[1]);
    }
}

}  // namespace
}  // namespace Kesto
