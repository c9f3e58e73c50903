// A test that runs the real game the way its main loop does: a scratch
// working folder that links every folder of the shipped data but its levels
// (each test writes the levels it needs), one main-loop pass at a time, and
// clicks that travel the desktop's event queue like real ones.
#pragma once

#include "app/FakeClock.h"
#include "app/KestoAppBase.h"
#include "game/Board.h"
#include "platform/EventInjector.h"
#include "widgets/Widget.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace Kesto {

template <typename Game>
class LiveGameTest : public ::testing::Test {
public:
    // The source tree, from the environment ctest sets; empty without it.
    static std::filesystem::path SourceDir() {
        const char* source = std::getenv("KESTO_SOURCE_DIR");
        return source != nullptr ? std::filesystem::path(source) : std::filesystem::path();
    }

protected:
    void SetUp() override {
        ASSERT_FALSE(SourceDir().empty()) << "KESTO_SOURCE_DIR must name the source tree (ctest sets it)";
        previous = std::filesystem::current_path();
        // One folder per test and process: ctest runs the cases side by side.
        folder = std::filesystem::temp_directory_path() /
                 ("zorbit_live_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "levels" / "maps");
        for (const auto& entry : std::filesystem::directory_iterator(SourceDir() / "data")) {
            if (entry.is_directory() && entry.path().filename() != "levels") {
                std::filesystem::create_directory_symlink(entry.path(), folder / entry.path().filename());
            }
        }
        std::filesystem::current_path(folder);
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }

    // Level 1 of the scratch folder: its level and map file texts.
    void WriteLevel(const std::string& level, const std::string& map) {
        std::ofstream(folder / "levels" / "lev01.txt") << level;
        std::ofstream(folder / "levels" / "maps" / "map01.txt") << map;
    }

    // One pass of the main loop, in RunLoop's order.
    void Pass() {
        game->DispatchWindowMessages();
        game->ProcessDemoEvents();
        game->ProcessMessageQueue();
        if (game->quitting) return;
        game->RunFramePass(true);
    }
    template <typename Done>
    bool RunUntil(Done done, int maxPasses = 2000000) {
        for (int i = 0; i < maxPasses && !game->quitting; ++i) {
            if (done()) return true;
            Pass();
        }
        return done();
    }
    // A new game on the scripted clock, recording or replaying `demo` when
    // asked, run until its resources are loaded (the title screen's links).
    void StartLoaded(bool record = false, bool play = false, const std::string& demo = "") {
        game = new Game();
        game->SetClock(&clock);
        game->SetCommandLine(0, nullptr);
        game->recordingDemo = record;
        game->playingDemo = play;
        if (!demo.empty()) game->demoPath = demo;
        game->Init();
        game->inMainLoop = true;
        game->LaunchLoadingThread();
        while (!game->loadingThreadDone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(RunUntil([&] { return game->loadingCompleted; }));
    }
    void Wait(int updates) {
        const int target = game->updateNumber + updates;
        RunUntil([&] { return game->updateNumber >= target; });
    }
    // Closes the window as a player does and ends the game.
    void Quit() {
        ASSERT_TRUE(EventInjector::CloseWindow(game->MainWindow().Id()));
        ASSERT_TRUE(RunUntil([&] { return game->quitting.load(); }, 100));
        EndGame();
    }
    void EndGame() {
        game->AwaitLoadingThread();
        delete game;
        game = nullptr;
    }
    // A left click in the middle of a widget that is showing (a link, a button).
    void ClickOn(const Widget* widget) {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->visible);
        Click(widget->x + widget->width / 2, widget->y + widget->height / 2);
    }
    // From the loaded title screen to the board, through its continue link.
    void ContinueToBoard(int maxPasses = 100) {
        ClickOn(game->titleScreen->continueLink);
        ASSERT_TRUE(RunUntil([&] { return game->board != nullptr; }, maxPasses));
    }
    // Wins the level on the board whose one ball lies straight above the
    // hero at (313, 300): past the intro, one shot up knocks it off the top.
    void WinOneBallLevel() {
        Board* board = game->board;
        ASSERT_TRUE(RunUntil([&] { return board->stateTicks > 25; }, 10000));
        Click(400, 400);
        Click(313, 150);
        ASSERT_TRUE(RunUntil([&] { return board->state != STATE_PLAYING; }, 100000));
        ASSERT_EQ(board->state, STATE_COMPLETED);
    }
    // A left click at (x, y): move, press and release in one pass.
    void Click(int x, int y) {
        const uint32_t window = game->MainWindow().Id();
        ASSERT_TRUE(EventInjector::MouseMove(window, x, y));
        ASSERT_TRUE(EventInjector::MouseButton(window, x, y, 1, true));
        ASSERT_TRUE(EventInjector::MouseButton(window, x, y, 1, false));
        Pass();
    }

    std::filesystem::path previous, folder;
    Game* game = nullptr;
    FakeClock clock;
};

}  // namespace Kesto
