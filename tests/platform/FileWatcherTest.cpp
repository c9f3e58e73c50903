// The watch behind live reloading: a written file is reported once when it
// settles, a save through a temporary renamed over the target counts once
// (and the temporary not at all), and folders made later are watched too.
#include "platform/FileWatcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace Kesto {
namespace {

class FileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = (std::filesystem::temp_directory_path() / ("kesto_watch_" + std::to_string(getpid()))).string();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root + "/levels/maps");
        std::string error;
        ASSERT_TRUE(watcher.AddRoot(root, error)) << error;
    }
    void TearDown() override { std::filesystem::remove_all(root); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(root + "/" + name) << text; }
    // What settles once the events are in (the clock is ours).
    std::vector<std::string> Settle() {
        (void)watcher.TakeChanged(now);
        now += 1000;
        return watcher.TakeChanged(now);
    }

    std::string root;
    FileWatcher watcher;
    double now = 0;
};

TEST_F(FileWatcherTest, AWrittenFileIsReportedOnceWhenItSettles) {
    Write("levels/lev01.txt", "name \"A\"");
    EXPECT_TRUE(watcher.TakeChanged(now).empty());  // not settled yet
    Write("levels/lev01.txt", "name \"B\"");        // a second step of the same save
    EXPECT_EQ(Settle(), std::vector<std::string>{root + "/levels/lev01.txt"});
    EXPECT_TRUE(Settle().empty());
}

TEST_F(FileWatcherTest, ASaveThroughRenameCountsOnceAndTheTemporaryNever) {
    Write("levels/maps/map01.txt", "hero 1 1");
    (void)Settle();
    Write("levels/maps/.map01.txt.swp", "hero 2 2");
    std::filesystem::rename(root + "/levels/maps/.map01.txt.swp", root + "/levels/maps/map01.txt");
    EXPECT_EQ(Settle(), std::vector<std::string>{root + "/levels/maps/map01.txt"});
}

TEST_F(FileWatcherTest, FoldersMadeLaterAreWatched) {
    std::filesystem::create_directories(root + "/images/new");
    (void)Settle();
    Write("images/new/ball.png", "x");
    EXPECT_EQ(Settle(), std::vector<std::string>{root + "/images/new/ball.png"});
}

TEST_F(FileWatcherTest, NothingChangedNothingReported) {
    EXPECT_TRUE(Settle().empty());
    std::string error;
    FileWatcher other;
    EXPECT_FALSE(other.AddRoot(root + "/no-such-folder", error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos);
}

// More events than the kernel queues while nothing reads them: the queue
// overflows and drops the rest, among them the change to a file written
// last. The watcher scans again and reports every file that differs.
TEST_F(FileWatcherTest, ALostEventQueueIsMadeUpByARescan) {
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    int queued = 0;
    ASSERT_TRUE(limit >> queued) << "the kernel's inotify queue length cannot be read";
    Write("levels/lev01.txt", "name \"A\"");
    std::filesystem::create_directories(root + "/bulk");
    ASSERT_EQ(Settle(), std::vector<std::string>{root + "/levels/lev01.txt"});
    // Two events (made, written) a file: past the queue's end.
    const int files = queued / 2 + 100;
    for (int i = 0; i < files; ++i) Write("bulk/" + std::to_string(i), "x");
    Write("levels/lev01.txt", "name \"Changed\"");
    const std::vector<std::string> settled = Settle();
    EXPECT_EQ(settled.size(), static_cast<size_t>(files) + 1);
    EXPECT_TRUE(std::binary_search(settled.begin(), settled.end(), root + "/levels/lev01.txt"));
    const FileWatcher::Rescans rescans = watcher.TakeRescans();
    EXPECT_GE(rescans.count, 1);
    EXPECT_GE(rescans.changedFiles, 1);
    EXPECT_EQ(watcher.TakeRescans().count, 0);
    // What was reported is not reported again by a later rescan.
    EXPECT_TRUE(Settle().empty());
}

TEST_F(FileWatcherTest, FoldersPastTheLimitOfWatchesAreCountedAndTheLimitNamed) {
    std::filesystem::create_directories(root + "/images/new");
    const std::string advice = FileWatcher::WatchLimitAdvice();
    EXPECT_EQ(advice.rfind("the system's limit of watched folders (fs.inotify.max_user_watches = ", 0), 0u)
        << advice;
    EXPECT_NE(advice.find(
                  ") is reached; raise it, for example with: sudo sysctl fs.inotify.max_user_watches=524288"),
              std::string::npos)
        << advice;
    // root, levels, levels/maps, images, images/new: two watched, three not.
    FileWatcher capped;
    capped.maxWatches = 2;
    std::string error;
    ASSERT_TRUE(capped.AddRoot(root, error)) << error;
    EXPECT_EQ(capped.Unwatched(), 3);
    // None left at all: the limit is named, not "No space left on device".
    FileWatcher full;
    full.maxWatches = 1;
    ASSERT_TRUE(full.AddRoot(root + "/levels/maps", error)) << error;
    EXPECT_FALSE(full.AddRoot(root + "/images", error));
    EXPECT_EQ(error, root + "/images: " + advice);
    EXPECT_EQ(full.Unwatched(), 2);
}

}  // namespace
}  // namespace Kesto
