// Level and map files: the word rules, the rules they set, the fallback
// layout and the save/reload round trip.
#include "game/Board.h"
#include "GameTestSupport.h"

namespace Kesto {
namespace {

class BoardLevelTest : public GameTest {};

TEST_F(BoardLevelTest, LevelFileEntries) {
    Write("levels/lev01.txt",
          "name \"Two  words\nacross lines\" desc Single\n"
          "//comment rule colSeq 9\n"  // glued slashes: its words are read as words
          "// rule colSeq 8 is a real comment\n"
          "rule colSeq { 1 2 2 } rule colSeq 3 rule colSeq { }\n"
          "rule colSide 0x4 right rule colSide 5 up rule colSide 5 down rule colSide 010 left\n"
          "rule bogus back Other\n");
    Board board(nullptr);
    board.background = nullptr;
    board.LoadLevel();
    EXPECT_EQ(board.levelName, "Two  words\nacross lines");
    EXPECT_EQ(board.levelDesc, "Single");
    EXPECT_EQ(board.colorSequence, (std::deque<int>{9, 1, 2, 2, 3}));
    EXPECT_EQ(board.exitSides, (std::map<int, char>{{4, 'r'}, {5, 'd'}, {8, 'l'}}));
    EXPECT_EQ(board.background, nullptr);  // only "BackGreen" changes it
}

TEST_F(BoardLevelTest, LevelNumbersAreZeroPaddedToTwoDigits) {
    EXPECT_EQ(Board::LevelFileName(1), "levels/lev01.txt");
    EXPECT_EQ(Board::LevelFileName(100), "levels/lev100.txt");
    EXPECT_EQ(Board::MapFileName(7), "levels/maps/map07.txt");
}

TEST_F(BoardLevelTest, OverlongValuesAreCutToTheirFields) {
    Write("levels/lev01.txt", "name " + std::string(100, 'n') + " desc \"" + std::string(5000, 'd') +
                                  "\" back BackGreen");
    Board board(nullptr);
    board.LoadLevel();
    EXPECT_EQ(board.levelName, std::string(31, 'n'));
    EXPECT_EQ(board.levelDesc.size(), 1023u);
    EXPECT_EQ(board.background, Art().imageBackGreen);
}

TEST_F(BoardLevelTest, MissingFilesGiveTheFallbackLayout) {
    Board board(nullptr);
    board.LoadLevel();
    EXPECT_EQ(board.levelName, "<empty>");
    ASSERT_NE(board.hero, nullptr);
    EXPECT_EQ(board.hero->x, 313);
    EXPECT_EQ(board.hero->y, 300);
    EXPECT_FALSE(board.hero->hasEyes);
    ASSERT_EQ(board.balls.size(), 1u);
    EXPECT_EQ(board.balls[0]->x, 313);
    EXPECT_EQ(board.balls[0]->y, 200);
    EXPECT_EQ(board.balls[0]->colorIndex, 4u);
    EXPECT_EQ(board.balls[0]->sizeKind, 2);
    EXPECT_TRUE(board.colorSequence.empty());
}

TEST_F(BoardLevelTest, MapEntries) {
    Write("levels/maps/map01.txt",
          "hero 100 0x20\nhero 5 5\n"
          "ball 10 20 1 2 1\n"
          "ball 030 40 0 0 0\n"   // size 0: a second hero-kind ball; 030 is octal 24
          "ball 1 2 3 x 1\n"      // malformed: left out, its words consumed
          "ball 5 6 7 9 1\n"      // size kind outside 0..3: left out
          "ball 50 60 8 3 -1\n"
          "ball 70 80 -1 1 2\n");
    Board board(nullptr);
    board.LoadLevel();
    ASSERT_NE(board.hero, nullptr);
    EXPECT_EQ(board.hero->x, 100);
    EXPECT_EQ(board.hero->y, 32);
    EXPECT_TRUE(board.hero->hasEyes);
    ASSERT_EQ(board.balls.size(), 4u);
    EXPECT_EQ(board.balls[0]->color.red, 255);
    EXPECT_EQ(board.balls[0]->color.green, 32);
    EXPECT_TRUE(board.balls[0]->hasEyes);
    EXPECT_EQ(board.balls[1]->x, 24);
    EXPECT_TRUE(board.balls[1]->isHero);
    EXPECT_EQ(board.balls[1]->mass, 1.5);
    for (int i : {1, 2, 3}) {  // colour 0, 8 and -1 are white
        EXPECT_EQ(board.balls[i]->color.ToInt(), 0xFFFFFFFFu) << i;
    }
    EXPECT_FALSE(board.balls[2]->hasEyes);
    EXPECT_EQ(board.balls[3]->image, Art().imageBallTiny);
    EXPECT_EQ(board.balls[3]->mass, 0.5);
}

TEST_F(BoardLevelTest, SaveAndReloadReproducesTheLayout) {
    Write("levels/maps/map03.txt", "hero 100 200\nball 10 20 1 2 1\nball 30 40 5 3 0\n");
    Board board(nullptr);
    board.levelNumber = 3;
    board.LoadLevel();
    board.balls[0]->x = 10.9f;
    board.balls[1]->y = -3.7f;
    board.SaveMap();
    EXPECT_EQ(Read("levels/maps/map03.txt"), "hero 100 200\nball 10 20 1 2 1\nball 30 -3 5 3 0\n");
    board.LoadLevel();
    ASSERT_EQ(board.balls.size(), 2u);
    EXPECT_EQ(board.balls[1]->colorIndex, 5u);
    EXPECT_EQ(board.balls[1]->sizeKind, 3);

    board.hero->x = 1e20f;  // far beyond any int: held at the range's end
    board.SaveMap();
    EXPECT_EQ(Read("levels/maps/map03.txt").substr(0, 16), "hero 2147483647 ");
}

}  // namespace
}  // namespace Kesto
