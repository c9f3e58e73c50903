// The watch behind live reloading: a written file is reported once when it
// settles, a save through a temporary renamed over the target counts once
// (and the temporary not at all), and folders made later are watched too.
#include "platform/FileWatcher.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace
}  // namespace Kesto
