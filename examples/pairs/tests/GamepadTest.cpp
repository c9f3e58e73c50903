// Pairs played with a gamepad, a virtual one plugged in as a player plugs in
// theirs: the loading screen's Play pressed with A, every pair of a round
// found by walking the ring with the d-pad and turning cards with A, and the
// "won" box answered with A.
#include "PairsApp.h"
#include "Table.h"

#include "platform/EventInjector.h"
#include "platform/WindowMessage.h"
#include "widgets/WidgetManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace Pairs {
namespace {

class PadPairs : public PairsApp {
public:
    PadPairs() { singleInstance = false; }
    bool KeepWorkingDirectory(const std::string&) override { return true; }
};

class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The game's data is its working folder; its settings go to a scratch folder.
        previous = std::filesystem::current_path();
        scratch = std::filesystem::temp_directory_path() / ("pairs_pad_" + std::to_string(::getpid()));
        std::filesystem::create_directories(scratch);
        setenv("XDG_CONFIG_HOME", scratch.c_str(), 1);
        setenv("XDG_DATA_HOME", scratch.c_str(), 1);
        std::filesystem::current_path(PAIRS_DATA_DIR);
    }
    void TearDown() override {
        if (pad >= 0) Kesto::EventInjector::DetachGamepad(pad);
        if (app != nullptr) {
            app->Shutdown();
            app->AwaitLoadingThread();
            delete app;
        }
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(scratch);
    }
    void Pass() {
        app->DispatchWindowMessages();
        app->ProcessMessageQueue();
        if (!app->quitting) app->RunFramePass(true);
    }
    template <typename Done>
    bool RunUntil(Done done, int passes = 200000) {
        for (int i = 0; i < passes && !app->quitting; ++i) {
            if (done()) return true;
            Pass();
        }
        return done();
    }
    void Press(int button) {
        ASSERT_TRUE(Kesto::EventInjector::GamepadButton(pad, button, true));
        Pass();
        ASSERT_TRUE(Kesto::EventInjector::GamepadButton(pad, button, false));
        Pass();
    }
    // Walks the ring to a card with the d-pad and turns it over with A.
    void TurnOver(int card) {
        Table& table = *app->table;
        while (table.cursor != card) {
            const int column = table.cursor % Round::kColumns, row = table.cursor / Round::kColumns;
            const int wantColumn = card % Round::kColumns, wantRow = card / Round::kColumns;
            Press(column < wantColumn   ? Kesto::GAMEPAD_DPAD_RIGHT
                  : column > wantColumn ? Kesto::GAMEPAD_DPAD_LEFT
                  : row < wantRow       ? Kesto::GAMEPAD_DPAD_DOWN
                                        : Kesto::GAMEPAD_DPAD_UP);
        }
        Press(Kesto::GAMEPAD_A);
    }
    std::filesystem::path previous, scratch;
    PadPairs* app = nullptr;
    int pad = -1;
};

TEST_F(GamepadTest, ARoundIsPlayedFromPlayToWonWithAGamepad) {
    app = new PadPairs();
    app->SetCommandLine(0, nullptr);
    app->Init();
    app->inMainLoop = true;
    std::string error;
    pad = Kesto::EventInjector::AttachGamepad(error);
    ASSERT_GE(pad, 0) << "a virtual gamepad could not be plugged in: " << error;
    app->LaunchLoadingThread();
    ASSERT_TRUE(RunUntil([&] { return app->loadingCompleted && app->IsGamepadConnected(0); }));
    // The loading screen's Play: A walks to it and presses it.
    Press(Kesto::GAMEPAD_A);
    ASSERT_TRUE(RunUntil([&] { return app->table != nullptr; }, 100));
    Table& table = *app->table;
    // The first press shows the ring on the first card.
    Press(Kesto::GAMEPAD_DPAD_RIGHT);
    ASSERT_EQ(table.cursor, 0);
    for (int face = 0; face < Round::kFaces; ++face) {
        int first = -1, second = -1;
        for (int card = 0; card < Round::kCards; ++card) {
            if (table.round.Face(card) != face) continue;
            (first < 0 ? first : second) = card;
        }
        TurnOver(first);
        TurnOver(second);
        ASSERT_EQ(table.round.PairsFound(), face + 1) << "face " << face;
    }
    EXPECT_TRUE(table.round.Won());
    EXPECT_EQ(table.round.Moves(), Round::kFaces);
    // The "won" box; A presses its first button, "Play again".
    ASSERT_TRUE(RunUntil([&] { return app->CountDialogs() == 1; }));
    Press(Kesto::GAMEPAD_A);
    EXPECT_EQ(app->CountDialogs(), 0);
    EXPECT_FALSE(app->table->round.Won());
    EXPECT_EQ(app->table->round.PairsFound(), 0);
    // Y asks for a new game; with nothing turned yet it deals at once.
    Press(Kesto::GAMEPAD_Y);
    EXPECT_EQ(app->CountDialogs(), 0);
}

}  // namespace
}  // namespace Pairs
