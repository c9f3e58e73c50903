// The real game on a virtual X server with Mesa: the capability test at the
// first start, the hardware path switched on by a "vhw.dat" naming the card,
// a level played that way, and F8 to software and back showing the same
// picture but for filtering.
#include "game/ScratchGame.h"
#include "LiveGameTest.h"
#include "app/FakeClock.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/TitleScreen.h"
#include "graphics/D3DInterface.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "platform/EventInjector.h"
#include "platform/FileSystem.h"
#include "widgets/HyperlinkWidget.h"
#include "widgets/WidgetManager.h"

#include "imagelib/ImageLib.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>
#include <vector>

namespace Kesto {
namespace {

// Starts the real game on a fake clock, plays a small level with injected clicks, and compares
// whole frames read from the card or from the software screen. PlayOnTheCard brings the game to
// the playing state, and Frame repaints everything and returns the pixels. Message boxes are
// recorded and answered at once, so that the notices of a mode switch can be checked without
// anyone pressing a button. The tests that play end in a fixed order: close the window, wait for
// quitting, wait for the loading thread, delete the game.
class ScriptedGame : public ScratchGame {
public:
    int MessageBox(const std::string& text, const std::string& caption, int) override {
        boxes.push_back(caption + "|" + text);
        return IDOK;
    }
    std::vector<std::string> boxes;
};

class GameHardwareTest : public LiveGameTest<ScriptedGame> {
protected:
    void SetUp() override {
        LiveGameTest::SetUp();
        // The ball lies straight above the hero, both at x = 313, so a click at (313, 150) shoots
        // at it.
        WriteLevel("name \"Test\" desc \"One ball\"", "hero 313 300\nball 313 60 4 2 1\n");
    }
    // The game started with the card accepted ("vhw.dat" names llvmpipe), its
    // settings under `key`, and level 1 brought into play.
    void PlayOnTheCard(const char* key) {
        // Must be on disk before Init, which runs the capability test; without it llvmpipe is
        // refused and the game stays in software.
        std::ofstream("vhw.dat") << "llvmpipe\n";
        game = new ScriptedGame();
        game->registryKey = key;
        game->SetClock(&clock);
        game->SetCommandLine(0, nullptr);
        game->Init();
        EXPECT_EQ(game->acceleration.testWarning, "");
        ASSERT_TRUE(game->display->Is3DActive()) << game->display->GetErrorText();
        game->inMainLoop = true;
        game->LaunchLoadingThread();
        ASSERT_TRUE(RunUntil([&] { return game->loadingCompleted; }, 1000000));
        ContinueToBoard();
        ASSERT_TRUE(RunUntil([&] { return game->board->stateTicks > 25; }, 10000));
        // This click brings the level into play; the tests make their shot with a later one.
        Click(400, 400);
        ASSERT_TRUE(RunUntil([&] { return game->board->state == STATE_PLAYING; }, 100));
    }
    // The whole screen drawn again now, as 0xRRGGBB words.
    std::vector<uint32_t> Frame() {
        game->widgetManager->InvalidateAll();
        game->forcePresent = true;
        game->Redraw();
        // Starts out black, so if the software screen has no pixels the result is a black frame
        // and not stray memory.
        std::vector<uint32_t> out(800 * 600);
        if (game->display->Is3DActive()) {
            EXPECT_TRUE(game->display->GetD3D()->ReadFrame(0, 0, 800, 600, out.data()));
        } else {
            const uint32_t* pixels = game->display->GetScreenImage()->GetPixels();
            if (pixels != nullptr) std::copy_n(pixels, out.size(), out.begin());
        }
        // The top byte is dropped so that frames from both paths can be compared word for word.
        for (uint32_t& p : out) p &= 0xFFFFFF;
        return out;
    }
};

TEST_F(GameHardwareTest, UnlistedLlvmpipeStaysInSoftwareAndTheVerdictIsStored) {
    game = new ScriptedGame();
    game->registryKey = "KestoTest\\GameGl1";
    game->SetClock(&clock);
    game->SetCommandLine(0, nullptr);
    game->Init();
    EXPECT_TRUE(game->acceleration.testRan);
    // rfind from position 0 tests only the beginning, since the rest of the renderer's name
    // differs between machines.
    EXPECT_EQ(game->acceleration.testWarning.rfind("Unsupported video card: llvmpipe", 0), 0u)
        << game->acceleration.testWarning;
    EXPECT_FALSE(game->display->Is3DActive());
    int version = 0;
    EXPECT_TRUE(game->SettingsReadInteger("Test3D\\Version", version));
    EXPECT_EQ(version, 2);
    delete game;
}

TEST_F(GameHardwareTest, ListedLlvmpipePlaysALevelInHardwareAndF8SwitchesBothWays) {
    PlayOnTheCard("KestoTest\\GameGl2");
    // An ASSERT inside the helper leaves only the helper, so the test has to stop here itself
    // before it uses the board.
    if (HasFatalFailure()) return;
    Board* board = game->board;
    Click(313, 150);
    // Waits for any end of play and checks which one afterwards, so a lost level shows up as a
    // wrong state and not as a timeout.
    ASSERT_TRUE(RunUntil([&] { return board->state != STATE_PLAYING; }, 100000));
    EXPECT_EQ(board->state, STATE_COMPLETED);
    ASSERT_TRUE(game->display->Is3DActive());
    EXPECT_FALSE(AccelerationPolicy::problems3D);

    const std::vector<uint32_t> hardware = Frame();
    // 0x77 is F8. The first press goes to software, the second back to the card, each with its own
    // notice.
    game->DebugKey(0x77);
    ASSERT_FALSE(game->display->Is3DActive());
    const std::vector<uint32_t> software = Frame();
    game->DebugKey(0x77);
    ASSERT_TRUE(game->display->Is3DActive());
    const std::vector<uint32_t> again = Frame();
    EXPECT_EQ(game->boxes, (std::vector<std::string>{"Mode Switch|3D-Mode: OFF", "Mode Switch|3D-Mode: ON"}));
    // No updates run between the three frames, so the picture stands still and the card must give
    // back exactly the same pixels after the round trip.
    EXPECT_EQ(again, hardware);
    // A real picture: the table, the balls, the panel's texts.
    std::set<uint32_t> colours(hardware.begin(), hardware.end());
    // Guards the comparisons, which two blank frames would pass as well.
    EXPECT_GT(colours.size(), 200u);
    if (const char* artefacts = std::getenv("KESTO_ARTEFACTS")) {
        std::filesystem::create_directories(artefacts);
        ImageLib::Image picture(800, 600);
        // Frame cleared the top byte, so it is set to opaque again for the saved picture.
        for (size_t i = 0; i < hardware.size(); ++i) picture.bits[i] = 0xFF000000u | hardware[i];
        EXPECT_TRUE(ImageLib::WritePng(std::string(artefacts) + "/game-hardware.png", picture));
    }
    // Filtering of scaled and rotated pictures aside, the pictures agree.
    int over = 0;
    // A pixel counts once, at its first channel that is more than 24 apart: 0x80 against 0x98
    // still passes, 0x99 does not. One in a hundred may differ, 4800 of the 480000.
    for (size_t i = 0; i < hardware.size(); ++i)
        for (int shift : {16, 8, 0})
            if (std::abs(static_cast<int>((hardware[i] >> shift) & 0xFF) - static_cast<int>((software[i] >> shift) & 0xFF)) >
                24) {
                ++over;
                break;
            }
    std::printf("[ game frame ] %d of %zu pixels beyond 24\n", over, hardware.size());
    EXPECT_LE(over, static_cast<int>(hardware.size() / 100));

    ASSERT_TRUE(EventInjector::CloseWindow(game->MainWindow().Id()));
    ASSERT_TRUE(RunUntil([&] { return game->quitting.load(); }, 100));
    // The thread was started from this game, so it must have ended before the game is deleted.
    game->AwaitLoadingThread();
    delete game;
}

TEST_F(GameHardwareTest, FramesPaintedFromWhatChangedEqualWholeRepaintsOnTheCard) {
    // With more balls, play need not end at the first hit, which leaves time for the 20
    // comparisons asked for below.
    WriteLevel("name \"Test\" desc \"Three balls\"", "hero 313 300\nball 313 60 4 2 1\nball 200 200 4 1 1\nball 450 420 4 3 1\n");
    PlayOnTheCard("KestoTest\\GameGl3");
    if (HasFatalFailure()) return;
    Board* board = game->board;
    // The aim follows the mouse, the shot sets the balls rolling and the
    // sparks flying: each frame is painted from what changed, then anew.
    Click(313, 150);
    int partial = 0, checks = 0;
    for (; checks < 40 && board->state == STATE_PLAYING; ++checks) {
        Wait(3);
        // Presents without invalidating, so the widgets paint only what has changed since the last
        // frame.
        game->forcePresent = true;
        game->Redraw();
        int64_t area = 0;
        // Read before Frame repaints everything. Overlapping rectangles are added twice, so the
        // sum can overstate the painted area but not understate it. Below 187800 the frame counts
        // as partial.
        for (const Rect& r : game->widgetManager->paintedRects) area += static_cast<int64_t>(r.width) * r.height;
        partial += area < 626 * 600 / 2 ? 1 : 0;
        std::vector<uint32_t> painted(800 * 600);
        ASSERT_TRUE(game->display->GetD3D()->ReadFrame(0, 0, 800, 600, painted.data()));
        for (uint32_t& p : painted) p &= 0xFFFFFF;
        // The partly painted frame had to be read first, because this call draws over it.
        const std::vector<uint32_t> anew = Frame();
        size_t first = 0;
        while (first < anew.size() && painted[first] == anew[first]) ++first;
        // first reaches the size only if no pixel differs. Otherwise it gives the place: index
        // 1605 is pixel (5, 2).
        ASSERT_EQ(first, anew.size()) << "update " << game->updateNumber << ": pixel (" << first % 800 << ", "
                                      << first / 800 << ") differs";
    }
    EXPECT_GE(checks, 20);
    // If most frames were painted whole, the loop would compare whole repaints with each other and
    // show nothing about partial ones.
    EXPECT_GE(partial, checks / 2);
    ASSERT_TRUE(game->display->Is3DActive());
    ASSERT_TRUE(EventInjector::CloseWindow(game->MainWindow().Id()));
    ASSERT_TRUE(RunUntil([&] { return game->quitting.load(); }, 100));
    game->AwaitLoadingThread();
    delete game;
}

}  // namespace
}  // namespace Kesto
