// Demos as tests, run the way kesto_add_demo_test and kesto-demo run them:
// the game program replays a recorded demo against a folder of golden
// frames. A matching replay passes; a changed pixel, a frame the demo never
// reaches, an empty folder and a damaged demo each fail with a line that
// says what went wrong; kesto-demo writes the frames the tests compare.
#include "RunProgram.h"
#include "imagelib/ImageLib.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

namespace Kesto {
namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch folder holding a copy of the recorded demo. A test arranges the
// golden folder inside it, starts the game (Replay) or the kesto-demo tool (KestoDemo) as a
// separate process, and judges the run by its exit status and the text it printed. The pictures
// committed in the source tree are the reference and are only read. Tests that change a demo or a
// frame change the copy in the scratch folder.
class DemoGoldensTest : public ::testing::Test {
public:
    void SetUp() override {
        const char* game = std::getenv("KESTO_GAME_EXE");
        const char* source = std::getenv("KESTO_SOURCE_DIR");
        // Both variables are checked before use, because building a path or string from a null
        // pointer is undefined. A fatal failure in SetUp also makes gtest skip the test body.
        ASSERT_TRUE(game != nullptr && source != nullptr) << "run through ctest, which says where the game is";
        exe = game;
        sourceDir = source;
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        folder = fs::temp_directory_path() / ("kesto_goldens_" + std::to_string(getpid()) + "_" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id would make copy_file below throw,
        // since it does not overwrite by default.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // A copy is used because one case cuts the demo in half.
        fs::copy_file(Fixtures() / "play.dmo", folder / "play.dmo");
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path Fixtures() const { return sourceDir / "tests" / "game" / "data"; }
    // SetUp does not create this folder. The "no folder" case and CopyCommittedGoldens both rely
    // on it being absent.
    fs::path Goldens() const { return folder / "goldens"; }
    // Copying a directory creates the target, but an existing file of the same name would make it
    // throw. The golden folder must therefore be removed before a second copy.
    void CopyCommittedGoldens() const { fs::copy(Fixtures() / "play", Goldens()); }

    // Shell assignments put in front of the command, hence the trailing space. The dummy drivers
    // let SDL run without a screen or sound device, and the home and XDG folders lie in the
    // scratch folder, so a run does not pick up the settings of whoever starts the tests.
    std::string Environment() const {
        return "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTO_HEADLESS=1 HOME='" + folder.string() +
               "' XDG_CONFIG_HOME='" + (folder / "config").string() + "' XDG_DATA_HOME='" +
               (folder / "share").string() + "' ";
    }
    // The program and its arguments, each quoted for the shell.
    static std::string CommandLine(std::initializer_list<std::string> words) {
        // The words a and b c become 'a' 'b c', so spaces in a path survive. A word must not
        // contain a single quote itself, as that would end the quoting.
        std::string line;
        for (const std::string& word : words) {
            line.append(line.empty() ? "'" : " '").append(word).append("'");
        }
        return line;
    }
    // Frames that do not match are written to the "differing" folder, which the first test opens
    // afterwards.
    ProgramOutcome Replay() const {
        return RunProgram(Environment() + CommandLine({exe.string(), "-play", "-demofile=" + (folder / "play.dmo").string(),
                                                       "--goldens=" + Goldens().string(),
                                                       "--golden-failures=" + (folder / "differing").string(),
                                                       "--data=" + (sourceDir / "data").string()}));
    }
    // The updates are appended unquoted on purpose: the shell splits "250 100" into two arguments,
    // and an empty string adds none.
    ProgramOutcome KestoDemo(const std::string& updates) const {
        return RunProgram(CommandLine({(sourceDir / "tools" / "kesto-demo").string(), "goldens", exe.string(),
                                       (folder / "play.dmo").string(), Goldens().string(), "--data",
                                       (sourceDir / "data").string()}) +
                          " " + updates);
    }

    // Replaces each occurrence of name by the path. The search goes on behind the match in the
    // original text, so a path that happens to contain the name is not expanded again.
    static std::string Substituted(const std::string& text, const std::string& name, const fs::path& path) {
        std::string out;
        size_t from = 0;
        for (size_t at; (at = text.find(name, from)) != std::string::npos; from = at + name.size())
            out += text.substr(from, at - from) + path.string();
        return out + text.substr(from);
    }

    // Pixel for pixel, opaque colours only (what the demo tests compare).
    static void ExpectSamePicture(const fs::path& a, const fs::path& b) {
        const auto first = ImageLib::ReadPicture(a.string(), false);
        const auto second = ImageLib::ReadPicture(b.string(), false);
        // The pointers must be checked before the sizes are read. A failed ASSERT leaves only this
        // helper; the calling test goes on.
        ASSERT_TRUE(first && second) << a << " or " << b << " is unreadable";
        // Equal sizes are required before the loop, which uses the first picture's size to index
        // both.
        ASSERT_EQ(first->width, second->width);
        ASSERT_EQ(first->height, second->height);
        int differing = 0;
        // The mask drops the top byte: 0xFF102030 and 0x00102030 differ by 0xFF000000, which masks
        // to 0 and counts as equal.
        for (int i = 0; i < first->width * first->height; ++i)
            differing += ((first->bits[i] ^ second->bits[i]) & 0xFFFFFFu) != 0;
        EXPECT_EQ(differing, 0) << a << " against " << b;
    }

    fs::path exe, sourceDir, folder;
};

// Runs the cases one after another in the same scratch folder, so whatever a case damages has to
// be restored before the next one.
TEST_F(DemoGoldensTest, ReplayPassesOnlyWhenEveryFrameAndTheEndMatch) {
    struct Case {
        const char* what;
        // Receives the fixture as an argument, so the lambdas need no capture. An ASSERT that
        // fails inside one leaves only the lambda, and the replay still runs.
        std::function<void(DemoGoldensTest&)> prepare;
        int status;
        // Text that must occur somewhere in the output. GOLDENS and FOLDER stand for paths known
        // only at run time.
        std::string says;
    };
    const Case cases[] = {
        {"the committed frames", [](DemoGoldensTest& t) { t.CopyCommittedGoldens(); }, 0,
         "demo test: 4 frames compared, 689 updates replayed\n"},
        {"one pixel changed",
         [](DemoGoldensTest& t) {
             t.CopyCommittedGoldens();
             const fs::path path = t.Goldens() / "344.png";
             auto picture = ImageLib::ReadPicture(path.string(), false);
             ASSERT_NE(picture, nullptr);
             // Row 20, column 10, which the message reports as (10, 20). Flipping the lowest bit
             // of the middle colour byte is the smallest change that channel can have, so the
             // comparison must have no tolerance.
             picture->bits[20 * picture->width + 10] ^= 0x000100u;
             ASSERT_TRUE(ImageLib::WritePng(path.string(), *picture));
         },
         1, "demo test: frame 344: 1 pixels differ from GOLDENS/344.png, the first at (10, 20); this run's frame is "
            "FOLDER/differing/344.png\n"},
        {"a frame past the end",
         [](DemoGoldensTest& t) {
             t.CopyCommittedGoldens();
             // The demo has 689 updates, so frame 5000 is never reached. The file is a copy of a
             // valid picture, which leaves its number as the only thing wrong.
             fs::copy_file(t.Goldens() / "689.png", t.Goldens() / "5000.png");
         },
         1, "demo test: the replay ended at update 689, before frame 5000\n"},
        {"no frames", [](DemoGoldensTest& t) { fs::create_directories(t.Goldens()); }, 1,
         "demo test: no golden frames (<update>.png) in GOLDENS; write them with --update-goldens\n"},
        {"no folder", [](DemoGoldensTest&) {}, 1, "demo test: there is no golden folder GOLDENS\n"},
        {"a damaged demo",
         [](DemoGoldensTest& t) {
             t.CopyCommittedGoldens();
             // Keeps the first half of the file. The expected text stops before the update number,
             // so the test does not depend on where the cut falls.
             fs::resize_file(t.folder / "play.dmo", fs::file_size(t.folder / "play.dmo") / 2);
         },
         1, "The demo is damaged at update"},
    };
    for (const Case& c : cases) {
        // Only the goldens and the demo are reset. The "differing" folder stays, because the check
        // after the loop reads the frame kept there.
        fs::remove_all(Goldens());
        fs::copy_file(Fixtures() / "play.dmo", folder / "play.dmo", fs::copy_options::overwrite_existing);
        c.prepare(*this);
        const ProgramOutcome outcome = Replay();
        EXPECT_EQ(outcome.status, c.status) << c.what << "\n" << outcome.output;
        // GOLDENS is replaced first. The search is case-sensitive, so the lower-case "goldens" in
        // the folder's name is left alone.
        const std::string says = Substituted(Substituted(c.says, "GOLDENS", Goldens()), "FOLDER", folder);
        EXPECT_NE(outcome.output.find(says), std::string::npos) << c.what << " should say\n" << says << "\n" << outcome.output;
    }
    // The frame that differed is kept for a look: it is the replay's own.
    ExpectSamePicture(folder / "differing" / "344.png", Fixtures() / "play" / "344.png");
}

TEST_F(DemoGoldensTest, KestoDemoWritesTheFramesTheTestsCompare) {
    // With nothing given, four frames spread over the demo: the committed ones.
    ProgramOutcome outcome = KestoDemo("");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("demo test: 4 frames written, 689 updates replayed"), std::string::npos) << outcome.output;
    // These are the quarters of 689 rounded down: 172.25, 344.5, 516.75 and 689. The pictures are
    // compared by pixels, so a different PNG encoding of the same frame does not matter.
    for (const char* frame : {"172.png", "344.png", "516.png", "689.png"})
        ExpectSamePicture(Goldens() / frame, Fixtures() / "play" / frame);

    // Chosen updates; then the ones already there are refreshed, and compare.
    fs::remove_all(Goldens());
    // The updates are given out of order on purpose; both frames must still be written.
    outcome = KestoDemo("250 100");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_TRUE(fs::exists(Goldens() / "100.png") && fs::exists(Goldens() / "250.png"));
    // Counts the folder's entries: the two chosen frames and nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(Goldens()), fs::directory_iterator()), 2);
    const auto written = fs::last_write_time(Goldens() / "100.png");
    // The same empty argument now means something else: with frames already in the folder, those
    // two are rewritten instead of the four quarters.
    outcome = KestoDemo("");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("2 frames written"), std::string::npos) << outcome.output;
    // Equal times are accepted, since two writes may fall within one step of the file system's
    // clock. The output line checked above is what proves the rewrite.
    EXPECT_GE(fs::last_write_time(Goldens() / "100.png"), written);
    outcome = Replay();
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("demo test: 2 frames compared, 689 updates replayed"), std::string::npos)
        << outcome.output;

    // Updates that are not positive numbers are refused before anything runs.
    outcome = KestoDemo("0");
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("--golden-frames wants updates above 0 separated by commas, not \"0\""),
              std::string::npos)
        << outcome.output;
}

}  // namespace

// A symbolic link in the goldens folder is never written through: the file
// it points to is a player's own, not a golden frame.
TEST_F(DemoGoldensTest, UpdatingRefusesALinkInTheGoldensFolderAndSaysSo) {
    fs::create_directories(Goldens());
    {
        // The inner block closes the stream, so the text is on disk before the tool runs.
        std::ofstream precious(folder / "precious");
        precious << "mine";
    }
    // The link has the very name of the frame asked for below, so writing that frame would go
    // through it.
    fs::create_symlink(folder / "precious", Goldens() / "100.png");
    const ProgramOutcome outcome = KestoDemo("100");
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_NE(outcome.output.find("demo test: cannot write " + (Goldens() / "100.png").string() +
                                  ": a symbolic link is there, and files are never written through one\n"),
              std::string::npos)
        << outcome.output;
    std::ifstream precious(folder / "precious");
    std::string kept;
    std::getline(precious, kept);
    EXPECT_EQ(kept, "mine");
    // The link must still be a link. Replacing it with a new picture would leave the player's file
    // intact and pass the check above, but not this one.
    EXPECT_TRUE(fs::is_symlink(Goldens() / "100.png"));
}

}  // namespace Kesto
