// The leak report: its exact lines, singular and plural, the total, and
// nothing written while the tracker is off.
#include "devtools/LeakTracker.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace Kesto {
namespace {

// The process id in the file name keeps test processes that run side by side from sharing a
// report.
class LeakTrackerTest : public ::testing::Test {
protected:
    void TearDown() override { unlink(path.c_str()); }

    // Returns an empty string when the file does not exist, since nothing can be read from the
    // stream.
    std::string ReadReport() {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string path = ::testing::TempDir() + "kesto_mem_leaks_" + std::to_string(getpid()) + ".txt";
};

TEST_F(LeakTrackerTest, ListsWhatIsStillAllocatedWithItsTotal) {
    LeakTracker tracker;
    tracker.SetEnabled(true);
    // The addresses serve only as keys. Nothing is allocated here, so the sizes are just numbers,
    // even 64 for a place inside an array of 8.
    const char* blocks[3] = {};
    char storage[8];
    blocks[0] = storage;
    blocks[1] = storage + 2;
    blocks[2] = storage + 4;
    tracker.RecordAllocation(blocks[0], 1, "game/Board.cpp", 12);
    tracker.RecordAllocation(blocks[1], 2, "widgets/Widget.cpp", 340);
    tracker.RecordAllocation(blocks[2], 64, "freed.cpp", 1);
    // A released block must vanish from both the list and the total, which is then 1 + 2 = 3.
    tracker.RecordRelease(blocks[2]);
    tracker.WriteLeakReport(path);

    const std::string report = ReadReport();
    std::smatch header;
    ASSERT_TRUE(std::regex_search(report, header,
                                  std::regex("^Memory Leak Report for [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                             "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n\n")))
        << report;
    // The header holds the current time, so it is matched by pattern and cut off by its length
    // before the exact comparison.
    EXPECT_EQ(report.substr(header.length()),
              "game/Board.cpp(12) : Leak 1 byte\n"
              "widgets/Widget.cpp(340) : Leak 2 bytes\n"
              "-----------------------------------------------------------\n"
              "Total Unfreed: 3 bytes\n\n");
}

TEST_F(LeakTrackerTest, WritesNothingWhileDisabled) {
    LeakTracker tracker;
    int block = 0;
    tracker.RecordAllocation(&block, 4, "a.cpp", 1);
    tracker.WriteLeakReport(path);
    EXPECT_NE(access(path.c_str(), F_OK), 0);
    tracker.SetEnabled(true);
    tracker.WriteLeakReport(path);
    EXPECT_NE(ReadReport().find("Total Unfreed: 0 bytes\n\n"), std::string::npos);  // recorded while off: not kept
}

TEST_F(LeakTrackerTest, WritesTheReportAtExitWhenAsked) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // The report at exit has a fixed name in the working directory, so the test moves to the
    // temporary one and removes a leftover file first.
    ASSERT_EQ(chdir(::testing::TempDir().c_str()), 0);
    unlink("mem_leaks.txt");
    {
        // The inner scope ends the tracker's life, and its destructor writes the report before the
        // file is opened below.
        LeakTracker tracker;
        tracker.SetEnabled(true);
        tracker.SetReportAtExit(true);
        int block;
        tracker.RecordAllocation(&block, 4, "a.cpp", 9);
    }
    std::ifstream file("mem_leaks.txt");
    std::stringstream text;
    text << file.rdbuf();
    unlink("mem_leaks.txt");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_NE(text.str().find("a.cpp(9) : Leak 4 bytes\n"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace Kesto
