// The board's mouse and keys: shots and state steps, the developer keys and
// the level editor.
#include "../graphics/FakeFont.h"
#include "GameTestSupport.h"
#include "game/Board.h"
#include "graphics/Graphics.h"
#include "platform/WindowMessage.h"

#include <cmath>
#include <tuple>

namespace Kesto {
namespace {

class BoardInputTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Write("levels/maps/map01.txt", "hero 300 300\nball 100 100 1 2 0\nball 200 100 2 2 0\n");
        Write("levels/maps/map02.txt", "hero 300 300\nball 100 500 3 3 0\n");
        board = std::make_unique<Board>(nullptr);
        board->StartGame();
    }
    std::unique_ptr<Board> board;
};

TEST_F(BoardInputTest, ClicksStepThroughTheStates) {
    EXPECT_EQ(board->state, STATE_INTRO);
    board->stateTicks = 20;
    board->MouseDown(10, 10, 1);
    EXPECT_EQ(board->state, STATE_INTRO);  // too early
    board->stateTicks = 21;
    board->MouseDown(10, 10, 1);
    EXPECT_EQ(board->state, STATE_PLAYING);
    board->MouseDown(400, 300, -1);  // a right click shoots too
    EXPECT_FLOAT_EQ(board->hero->vx, 2.0f);
    board->SetState(STATE_COMPLETED);
    board->MouseDown(0, 0, 1);
    EXPECT_EQ(board->levelNumber, 2);
    EXPECT_EQ(board->state, STATE_INTRO);
    ASSERT_EQ(board->balls.size(), 1u);
    board->SetState(STATE_FAILED);
    board->balls[0]->x = 5;
    board->MouseDown(0, 0, 1);
    EXPECT_EQ(board->levelNumber, 2);
    EXPECT_EQ(board->balls[0]->x, 100);  // reloaded from its files
}

// The power meter shows the shot a click would give: the same speed, filling
// the meter at twelve pixels an update.
TEST_F(BoardInputTest, ThePowerMeterShowsTheShotsOwnSpeed) {
    Write("levels/maps/map01.txt", "hero 300 300\n");
    Board board(nullptr);
    board.LoadLevel();
    const std::tuple<int, int, int> cases[] = {
        {300, 300, 0},   {300, 140, 12}, {300, 10, 23}, {1000, 300, 48},
        {-400, 300, 48}, {370, 300, 5},  {0, 700, 40},
    };
    for (const auto& [x, y, fill] : cases) {
        EXPECT_EQ(board.PowerMeterFill(x, y), fill) << x << "," << y;
        const double shown = board.hero->LaunchSpeed(x, y);
        board.hero->Launch(x, y);
        EXPECT_EQ(std::sqrt(static_cast<double>(board.hero->vx) * board.hero->vx +
                            static_cast<double>(board.hero->vy) * board.hero->vy),
                  shown)
            << x << "," << y;
    }
}

// A long level name or description never spills out of the intro: the
// description loses words from its end ("..." shows it), the name takes the
// small font; "click to start" says what ends the intro.
TEST_F(BoardInputTest, TheIntroFitsLongTextsAndSaysHowToStart) {
    struct WideFont : Testing::FakeFont {
        int StringWidth(const std::string& s) override { return 20 * static_cast<int>(s.size()); }
    };
    WideFont big;
    Testing::FakeFont small;
    Art().fontShow = &big;
    Art().fontNolt = &small;
    Write("levels/lev01.txt", "name \"" + std::string(31, 'N') + "\" desc \"" + std::string(60, 'w') + " " +
                                  std::string(40, 'x') + " tail words that go on and on and on and on\"");
    Board board(nullptr);
    board.LoadLevel();
    MemoryImage screen(nullptr);
    screen.Create(626, 600);
    Graphics g(&screen);
    g.SetFont(&small);
    const std::string words = "one two three four five six seven eight nine ten";
    EXPECT_EQ(Board::FitWordWrapped(&g, words, Rect(0, 0, 7 * 16, 28)), "one two three four five six...");
    EXPECT_EQ(Board::FitWordWrapped(&g, words, Rect(0, 0, 600, 14)), words);

    board.SetState(STATE_INTRO);
    board.stateTicks = 150;
    small.drawn.clear();
    board.Draw(&g);
    bool start = false;
    for (const auto& text : small.drawn) {
        EXPECT_LE(text.x + 7 * static_cast<int>(text.text.size()), 626) << text.text;
        if (text.text == "click to start") start = true;
    }
    EXPECT_TRUE(start);
    ASSERT_FALSE(small.drawn.empty());
    EXPECT_EQ(small.drawn.front().text, "Level 1: " + std::string(31, 'N'));  // 800 pixels in the big font
    Art().fontShow = nullptr;
    Art().fontNolt = nullptr;
}

// With ball symbols on, the intro names each of the level's colours beside
// its disc and mark, so the description's colour words can be matched to the
// marks; without them the intro is as before.
TEST_F(BoardInputTest, TheIntroKeysTheColoursToTheirSymbols) {
    Testing::FakeFont small;
    Art().fontNolt = &small;
    Write("levels/maps/map01.txt",
          "hero 300 500\nball 100 100 4 2 0\nball 200 100 1 2 0\nball 300 100 1 2 0\n");
    Board board(nullptr);
    board.LoadLevel();
    board.SetState(STATE_INTRO);
    board.stateTicks = 150;
    MemoryImage screen(nullptr);
    screen.Create(626, 600);
    Graphics g(&screen);
    auto pixel = [&](int x, int y) { return screen.GetPixels()[y * 626 + x]; };
    auto drawn = [&](const std::string& text) {
        for (const auto& d : small.drawn) {
            if (d.text == text) return std::pair{d.x, d.y};
        }
        return std::pair{-1, -1};
    };
    board.Draw(&g);
    EXPECT_EQ(drawn("red"), std::pair(-1, -1));

    board.ballSymbols = true;
    small.drawn.clear();
    board.Draw(&g);
    // Red then green, in colour order: 17-pixel discs, names 4 pixels after,
    // 14 between entries, the row centred on the table, 300 under the panel.
    EXPECT_EQ(drawn("red"), std::pair(278, 480));
    EXPECT_EQ(drawn("green"), std::pair(334, 480));
    EXPECT_EQ(pixel(265 + 6, 476), 0xFFFF2020u);
    EXPECT_EQ(pixel(265 - 3, 476 - 3), 0xFF000000u);  // the red square's corner
    EXPECT_EQ(pixel(321 + 6, 476), 0xFF20FF20u);
    EXPECT_EQ(pixel(321, 476), 0xFF000000u);  // the green filled disc
    Art().fontNolt = nullptr;
}

TEST_F(BoardInputTest, TheHeroIsRingedAndAPlainWhiteBallIsNot) {
    Write("levels/maps/map01.txt", "hero 300 300\nball 100 100 0 2 0\n");
    Board board(nullptr);
    board.LoadLevel();
    board.SetState(STATE_PLAYING);
    board.editMode = true;  // no aim line or meter in the way
    board.hero->alpha = 1;
    MemoryImage screen(nullptr);
    screen.Create(626, 600);
    Graphics g(&screen);
    board.Draw(&g);
    auto pixel = [&](int x, int y) { return screen.GetPixels()[y * 626 + x]; };
    const int ring = 40 / 2 + 2;  // the 40 pixel hero picture: the ring's middle
    for (const auto& [x, y] :
         {std::pair{300 + ring, 300}, std::pair{300 - ring, 300}, std::pair{300, 300 + ring}}) {
        EXPECT_EQ(pixel(x, y) & 0xFFFFFFu, 0xFEFEFEu) << x << "," << y;  // white at alpha 200
        EXPECT_NE(pixel(x, y) >> 24, 0u) << x << "," << y;
    }
    EXPECT_EQ(pixel(300 + ring + 3, 300), 0u);
    EXPECT_EQ(pixel(100 + 16 + 2, 100), 0u);  // the normal white ball has none
}

// The intro comes back during play (the I key, a click on the panel's
// rules) over the table standing still, and a click goes on from there.
TEST_F(BoardInputTest, TheIntroReopensOverTheTableAsItWas) {
    Write("levels/maps/map01.txt", "hero 300 300\nball 100 100 1 2 0\n");
    Board board(nullptr);
    board.LoadLevel();
    board.SetState(STATE_PLAYING);
    board.hero->Launch(300, 100);
    board.Update();
    const float heroY = board.hero->y;
    board.KeyDown('I');
    EXPECT_EQ(board.state, STATE_INTRO);
    board.Update();
    EXPECT_EQ(board.hero->y, heroY);  // nothing moves under the intro
    board.MouseDown(400, 400, 1);
    EXPECT_EQ(board.state, STATE_PLAYING);
    EXPECT_EQ(board.shots, 0);  // the click that ends the intro shoots nothing
    board.Update();
    EXPECT_LT(board.hero->y, heroY);
    board.editMode = true;
    board.KeyDown('I');
    EXPECT_EQ(board.state, STATE_PLAYING);  // not while editing
}

TEST_F(BoardInputTest, ADragMovesTheSightWithIt) {
    Board board(nullptr);
    board.LoadLevel();
    board.SetState(STATE_PLAYING);
    board.editMode = true;
    board.MouseMove(100, 100);
    board.MouseDown(100, 100, 1);
    board.MouseDrag(180, 140);
    EXPECT_EQ(board.aimX, 180);
    EXPECT_EQ(board.aimY, 140);
}

TEST_F(BoardInputTest, DeveloperKeys) {
    board->KeyDown(VK_SUBTRACT);
    EXPECT_EQ(board->levelNumber, 1);
    EXPECT_EQ(board->state, STATE_INTRO);
    board->KeyDown(VK_ADD);
    EXPECT_EQ(board->levelNumber, 2);
    board->KeyDown(VK_F1);
    board->KeyDown(VK_F1 + 1);
    board->KeyDown(VK_F1 + 2);
    board->KeyDown(VK_F1 + 3);
    EXPECT_TRUE(board->repelField && board->heavyHero && board->vanishOnTouch && board->sharedPush);
    board->SetState(STATE_PLAYING);
    board->stateTicks = 70;
    board->KeyDown(VK_F1 + 10);  // reload, play on without the intro
    EXPECT_EQ(board->state, STATE_PLAYING);
    EXPECT_EQ(board->stateTicks, 0);
    EXPECT_FALSE(board->repelField);
    board->KeyDown(VK_F1 + 9);
    board->KeyDown(VK_F1 + 9);
    EXPECT_FALSE(board->editMode);
    EXPECT_FALSE(board->editLock);
    EXPECT_EQ(board->selectedBall, nullptr);
}

TEST_F(BoardInputTest, EditorSelectsAddsDeletesAndRestyles) {
    board->SetState(STATE_PLAYING);
    board->KeyDown(VK_F1 + 9);
    ASSERT_TRUE(board->editMode);

    board->MouseDown(500, 500, 2);  // a double click on empty space never creates
    EXPECT_EQ(board->balls.size(), 2u);
    EXPECT_EQ(board->selectedBall, nullptr);
    board->MouseDown(500, 500, 1);
    ASSERT_EQ(board->balls.size(), 3u);
    EXPECT_EQ(board->selectedBall, board->balls[2]);
    EXPECT_EQ(board->balls[2]->sizeKind, 2);
    EXPECT_EQ(board->hero->vx, 0.0f);  // edit mode shoots nothing

    board->KeyDown('5');
    board->KeyDown(VK_INSERT);
    board->KeyDown(VK_RIGHT);
    EXPECT_EQ(board->balls[2]->colorIndex, 5u);
    EXPECT_TRUE(board->balls[2]->hasEyes);
    EXPECT_EQ(board->balls[2]->x, 501.0f);

    board->MouseDrag(510, 495);
    EXPECT_EQ(board->balls[2]->x, 511.0f);
    EXPECT_EQ(board->balls[2]->y, 495.0f);

    board->MouseDown(300, 300, -1);  // right click on the hero: selected, not deleted
    EXPECT_EQ(board->selectedBall, board->hero);
    board->KeyDown(VK_TAB);
    EXPECT_EQ(board->hero->image, Art().imageBallTiny);
    EXPECT_EQ(board->hero->mass, 0.5);
    EXPECT_TRUE(board->hero->isHero);

    board->MouseDown(100, 100, -1);  // right click on a ball deletes it
    EXPECT_EQ(board->balls.size(), 2u);
    EXPECT_EQ(board->selectedBall, nullptr);
    board->MouseDown(700, 50, -1);  // on empty space only clears the selection
    EXPECT_EQ(board->balls.size(), 2u);
}

TEST_F(BoardInputTest, LockMovesEverythingButNeedsASelection) {
    board->KeyDown(VK_SPACE);
    EXPECT_TRUE(board->editLock);
    board->KeyDown(VK_LEFT);  // nothing selected: nothing moves
    EXPECT_EQ(board->balls[0]->x, 100.0f);
    board->editMode = true;
    board->SetState(STATE_PLAYING);
    board->MouseDown(100, 100, 1);
    board->KeyDown('3');
    board->KeyDown(VK_DOWN);
    EXPECT_EQ(board->balls[0]->colorIndex, 3u);
    EXPECT_EQ(board->balls[1]->colorIndex, 3u);
    EXPECT_EQ(board->balls[1]->y, 101.0f);
    EXPECT_EQ(board->hero->y, 301.0f);
    EXPECT_EQ(board->hero->colorIndex, 0u);  // the hero only moves
}

TEST_F(BoardInputTest, InEditModeTheClickThatLeavesAnIntroOrOutcomeAddsNoBall) {
    board->editMode = true;
    for (const int state : {STATE_INTRO, STATE_COMPLETED, STATE_FAILED}) {
        board->LoadLevel();
        board->SetState(state);
        board->stateTicks = 50;
        board->MouseDown(400, 500, 1);  // empty table
        const auto dropped = [&] {
            return std::any_of(board->balls.begin(), board->balls.end(),
                               [](const Ball* b) { return b->x == 400.0f && b->y == 500.0f; });
        };
        EXPECT_FALSE(dropped()) << state;
        EXPECT_EQ(board->state, state == STATE_INTRO ? STATE_PLAYING : STATE_INTRO) << state;
    }
    board->SetState(STATE_PLAYING);
    board->MouseDown(400, 500, 1);  // in play it adds one
    ASSERT_NE(board->selectedBall, nullptr);
    EXPECT_EQ(board->selectedBall->x, 400.0f);
}

TEST_F(BoardInputTest, F12SaysWhereTheMapWentForAMoment) {
    board->editMode = true;
    board->SetState(STATE_PLAYING);
    board->KeyDown(VK_F1 + 11);
    EXPECT_EQ(board->note, "saved to levels/maps/map01.txt");
    EXPECT_EQ(board->noteTicks, Board::kNoteUpdates);
    for (int i = 0; i < Board::kNoteUpdates; ++i) board->Update();
    EXPECT_EQ(board->noteTicks, 0);
}

TEST_F(BoardInputTest, SaveKeyWritesTheCurrentLayout) {
    board->balls[0]->x = 150.5f;
    board->KeyDown(VK_F1 + 11);
    EXPECT_EQ(Read("levels/maps/map01.txt"), "hero 300 300\nball 150 100 1 2 0\nball 200 100 2 2 0\n");
}

TEST_F(BoardInputTest, AimColourByDistance) {
    struct Case {
        double distance;
        uint32_t packed;
    };
    const Case cases[] = {{0, 0x8000C800}, {250, 0x80646400}, {500, 0x80C80000}, {900, 0x80C80000}, {100, 0x8028A000}};
    for (const Case& c : cases) EXPECT_EQ(Board::AimColor(c.distance).ToInt(), c.packed) << c.distance;
}

TEST_F(BoardInputTest, DrawsEachStateWithoutFonts) {
    MemoryImage screen(nullptr);
    screen.Create(626, 600);
    Graphics g(&screen);
    board->Draw(&g);  // intro
    board->SetState(STATE_PLAYING);
    board->MouseMove(300, 300);
    board->Draw(&g);
    EXPECT_EQ(board->hero->eyeAngle, 0.0f);  // looks at the mouse: straight right when on its centre
    board->SetState(STATE_FAILED);
    board->Draw(&g);
}

}  // namespace
}  // namespace Kesto
