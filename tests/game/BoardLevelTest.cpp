// Level and map files: the word rules, the rules they set, the fallback
// layout and the save/reload round trip.
#include "game/Board.h"
#include "GameTestSupport.h"
#include "graphics/Graphics.h"

#include <cmath>
#include <filesystem>
#include <tuple>

namespace Kesto {
namespace {

// Feeds level and map texts to Board and checks what it makes of them. A typical test writes files
// under relative paths, builds a Board on a null argument, calls LoadLevel and then reads the
// board's public fields. The files must be written before LoadLevel, and levelNumber set before it
// too when a test uses another level than 1. The save tests go on to change hero and balls in
// memory, call SaveMap and compare the file's text. A few cases call Board's static helpers or
// DrawPosition directly and need no files.
class BoardLevelTest : public GameTest {};

TEST_F(BoardLevelTest, LevelFileEntries) {
    // Texts may be quoted, with spaces and line breaks kept, or a single bare word. The unknown
    // rule "bogus" and the unknown background "Other" must pass without disturbing the rest.
    Write("levels/lev01.txt",
          "name \"Two  words\nacross lines\" desc Single\n"
          "//comment rule colSeq 9\n"  // glued slashes: its words are read as words
          "// rule colSeq 8 is a real comment\n"
          "rule colSeq { 1 2 2 } rule colSeq 3 rule colSeq { }\n"
          "rule colSide 0x4 right rule colSide 5 up rule colSide 5 down rule colSide 010 left\n"
          "rule bogus back Other\n");
    Board board(nullptr);
    // Cleared before the load, so that the last check speaks for LoadLevel and not for whatever
    // the constructor had set.
    board.background = nullptr;
    board.LoadLevel();
    EXPECT_EQ(board.levelName, "Two  words\nacross lines");
    EXPECT_EQ(board.levelDesc, "Single");
    // Sequence rules add up in file order: 9 from the glued line, 1 2 2 from the braces with the
    // duplicate kept, then the bare 3. Empty braces add nothing, and the 8 in the real comment is
    // skipped.
    EXPECT_EQ(board.colorSequence, (std::deque<int>{9, 1, 2, 2, 3}));
    // Numbers follow C prefixes, so 0x4 is 4 and 010 is octal 8. Side 5 is given twice and the
    // later "down" replaces "up". The map holds just the first letter of the direction.
    EXPECT_EQ(board.exitSides, (std::map<int, char>{{4, 'r'}, {5, 'd'}, {8, 'l'}}));
    EXPECT_EQ(board.background, nullptr);  // only "BackGreen" changes it
}

// Two digits are a minimum width: 100 keeps its three digits instead of being cut.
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
    // The back entry stands after the overlong description, so finding it shows that the surplus
    // characters were consumed and not read as further entries.
    EXPECT_EQ(board.background, Art().imageBackGreen);
}

// With neither file written, the board still gets a hero and one ball to play with, at fixed
// places.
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
    // The numbers of a ball are x, y, colour, size kind and eyes. Of two hero lines the first
    // counts, so the hero stays at 100, 32 (0x20).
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
    // Six ball lines less the two bad ones leave four, so indexes 2 and 3 below are the lines
    // starting 50 60 and 70 80.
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
    // An eyes value of -1 counts as no eyes, so a plain test for nonzero would be wrong here.
    EXPECT_FALSE(board.balls[2]->hasEyes);
    EXPECT_EQ(board.balls[3]->image, Art().imageBallTiny);
    EXPECT_EQ(board.balls[3]->mass, 0.5);
}

TEST_F(BoardLevelTest, SaveAndReloadReproducesTheLayout) {
    Write("levels/maps/map03.txt", "hero 100 200\nball 10 20 1 2 1\nball 30 40 5 3 0\n");
    Board board(nullptr);
    board.levelNumber = 3;
    board.LoadLevel();
    // Saving cuts fractions toward zero: 10.9 becomes 10 and -3.7 becomes -3, where rounding down
    // would give -4.
    board.balls[0]->x = 10.9f;
    board.balls[1]->y = -3.7f;
    board.SaveMap();
    EXPECT_EQ(Read("levels/maps/map03.txt"), "hero 100 200\nball 10 20 1 2 1\nball 30 -3 5 3 0\n");
    // Loading into a board already filled must replace its balls; adding to them would give four
    // here instead of two.
    board.LoadLevel();
    ASSERT_EQ(board.balls.size(), 2u);
    EXPECT_EQ(board.balls[1]->colorIndex, 5u);
    EXPECT_EQ(board.balls[1]->sizeKind, 3);

    board.hero->x = 1e20f;  // far beyond any int: held at the range's end
    board.SaveMap();
    // Sixteen characters cover "hero ", the ten digits and the space after them. In C++,
    // converting a float that does not fit an int is undefined, so the limit has to be applied
    // before the conversion.
    EXPECT_EQ(Read("levels/maps/map03.txt").substr(0, 16), "hero 2147483647 ");
}

TEST_F(BoardLevelTest, WindowsLineEndsLeaveNoCarriageReturnInTexts) {
    Write("levels/lev01.txt", "name \"Two\r\nlines\"\r\ndesc \"a\r\n\r\nb\" rule colSide 1 left\r\n");
    Write("levels/maps/map01.txt", "hero 1 2\r\nball 3 4 1 2 1\r\n");
    Board board(nullptr);
    board.LoadLevel();
    EXPECT_EQ(board.levelName, "Two\nlines");
    EXPECT_EQ(board.levelDesc, "a\n\nb");
    // The carriage return must not stick to a bare word or number at a line's end either; the eyes
    // check below covers the last number of a ball line.
    EXPECT_EQ(board.exitSides, (std::map<int, char>{{1, 'l'}}));
    ASSERT_EQ(board.balls.size(), 1u);
    EXPECT_TRUE(board.balls[0]->hasEyes);
}

TEST_F(BoardLevelTest, AMapNotReadWholeIsNeverSavedOver) {
    struct Case {
        const char* what;
        std::string map;
        size_t ballsRead;
    };
    // Filled until it is longer than the read limit by at least one byte. The part that is read
    // still holds enough balls to reach the ball limit, hence the same expected count in both
    // cases.
    std::string overlong = "hero 100 100\n";
    while (overlong.size() <= Board::kMaxFileBytes) overlong += "ball 10 20 1 2 1 // padding the line out\n";
    std::string crowded = "hero 100 100\n";
    for (size_t i = 0; i < Board::kMaxMapBalls + 5; ++i) crowded += "ball 10 20 1 2 1\n";
    const Case cases[] = {{"longer than the read limit", overlong, Board::kMaxMapBalls},
                          {"more balls than the limit", crowded, Board::kMaxMapBalls}};
    for (const Case& c : cases) {
        Write("levels/maps/map01.txt", c.map);
        Board board(nullptr);
        // One capture spans both load and save, so the messages of both are in the string.
        // GoogleTest allows one stderr capture at a time, so the checks before it is collected are
        // EXPECT: an ASSERT would return and leave it open.
        testing::internal::CaptureStderr();
        board.LoadLevel();
        EXPECT_EQ(board.balls.size(), c.ballsRead) << c.what;
        EXPECT_TRUE(board.mapIncomplete) << c.what;
        EXPECT_FALSE(board.SaveMap()) << c.what;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("levels/maps/map01.txt"), std::string::npos) << said;
        EXPECT_NE(said.find("The map was not saved"), std::string::npos) << said;
        // Comparing the full text proves that the refusal comes before the file is opened for
        // writing. Saving the part that was read would lose the balls beyond the limit.
        EXPECT_EQ(Read("levels/maps/map01.txt"), c.map) << c.what;
    }
}

TEST_F(BoardLevelTest, SavingKeepsAWriteProtectedMapAndWritesThroughALink) {
    Write("levels/maps/real.txt", "hero 1 1\n");
    // The target is relative to the link's own directory, so it names levels/maps/real.txt. Write
    // comes first because the directory must exist by then.
    std::filesystem::create_symlink("real.txt", "levels/maps/map02.txt");
    Board board(nullptr);
    board.levelNumber = 2;
    board.LoadLevel();
    board.hero->x = 7;
    EXPECT_TRUE(board.SaveMap());
    // A save that renamed a new file over the path would turn the link into a plain file and leave
    // real.txt with the old text.
    EXPECT_TRUE(std::filesystem::is_symlink("levels/maps/map02.txt"));
    EXPECT_EQ(Read("levels/maps/real.txt"), "hero 7 1\n");

    std::filesystem::permissions("levels/maps/real.txt", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::group_read |
                                                             std::filesystem::perms::others_read);
    board.hero->x = 9;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(board.SaveMap());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("may not be written"), std::string::npos);
    EXPECT_EQ(Read("levels/maps/real.txt"), "hero 7 1\n");
    // The permission bits must also be as they were, so a save may not lift the protection or swap
    // in a fresh file on its way to failing.
    EXPECT_EQ(std::filesystem::status("levels/maps/real.txt").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                  std::filesystem::perms::others_read);
}

// A forgotten closing quote costs its own text only: the entries after it
// still count, and the game says where the quote began.
TEST_F(BoardLevelTest, AnUnclosedQuoteEndsBeforeTheNextEntry) {
    struct Case {
        const char* what;
        std::string level, name, desc, said;
        std::map<int, char> sides;
    };
    // An open text ends at the line break before a line that begins with an entry word, even an
    // indented one, and that break is dropped: "Two\n  lines". With no such line it runs to the
    // end of the file and keeps its last line break. In the first case, taking the next quote as
    // the closing one would swallow the word desc into the name.
    const Case cases[] = {
        {"name left open",
         "name \"My Level\ndesc \"Reds out left\"\nback BackGreen\nrule colSide 1 left\n",
         "My Level",
         "Reds out left",
         "levels/lev01.txt:1: the quote of name is not closed: its text ends before line 2\n",
         {{1, 'l'}}},
        {"desc left open over lines",
         "name \"A\"\ndesc \"Two\n  lines\n  rule colSide 4 right\n",
         "A",
         "Two\n  lines",
         "levels/lev01.txt:2: the quote of desc is not closed: its text ends before line 4\n",
         {{4, 'r'}}},
        {"desc left open at the end",
         "rule colSide 2 up\nname \"A\" desc \"Open to the end\n",
         "A",
         "Open to the end\n",
         "levels/lev01.txt:2: the quote of desc is not closed: its text ends at the end of the file\n",
         {{2, 'u'}}},
    };
    for (const Case& c : cases) {
        Write("levels/lev01.txt", c.level);
        Board board(nullptr);
        testing::internal::CaptureStderr();
        board.LoadLevel();
        // The whole of stderr is compared, so an extra message, or the same one twice, fails.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.what;
        EXPECT_EQ(board.levelName, c.name) << c.what;
        EXPECT_EQ(board.levelDesc, c.desc) << c.what;
        EXPECT_EQ(board.exitSides, c.sides) << c.what;
        std::string listed;
        // ReadLevelName gets the name without loading a board and must end an open quote at the
        // same place as LoadLevel.
        EXPECT_TRUE(Board::ReadLevelName(nullptr, 1, listed));
        EXPECT_EQ(listed, c.name) << c.what;
    }
}

TEST_F(BoardLevelTest, ParComesFromTheLevelFileElseOneShotABall) {
    struct Case {
        const char* what;
        std::string level;
        int par;
    };
    const Case cases[] = {
        {"given", "name \"A\" par 4", 4},
        {"none: one shot a ball", "name \"A\"", 3},
        {"not a number", "par many name \"A\"", 3},
        {"zero", "par 0", 3},
        {"missing before the next entry", "par\nname \"Kept\"", 3},
    };
    // Three balls and a hero: the default par is 3, so the hero is not counted. The given par of 4
    // differs from it on purpose of telling the two apart.
    Write("levels/maps/map01.txt", "hero 300 300\nball 10 20 1 2 1\nball 100 20 1 2 1\nball 200 20 1 2 1\n");
    for (const Case& c : cases) {
        Write("levels/lev01.txt", c.level);
        Board board(nullptr);
        board.LoadLevel();
        EXPECT_EQ(board.par, c.par) << c.what;
        EXPECT_EQ(board.shots, 0) << c.what;
    }
    Board board(nullptr);
    // A par without its number must leave the next word alone; taking "name" as the number would
    // lose the level's name.
    Write("levels/lev01.txt", "par\nname \"Kept\"");
    board.LoadLevel();
    EXPECT_EQ(board.levelName, "Kept");
}

TEST_F(BoardLevelTest, StarsCountShotsAgainstPar) {
    // Each row is shots, par, stars. Up to par gives three stars, up to twice par two, beyond that
    // one: with par 3, 6 shots still earn two and 7 earn one. In the last row twice par is
    // 2147483648, one more than an int holds, so the doubling must not be done in int.
    const std::tuple<int, int, int> cases[] = {{1, 3, 3},
                                               {3, 3, 3},
                                               {4, 3, 2},
                                               {6, 3, 2},
                                               {7, 3, 1},
                                               {0, 1, 3},
                                               {2147483647, 2147483647, 3},
                                               {2147483647, 1073741824, 2}};
    for (const auto& [shots, par, stars] : cases) {
        EXPECT_EQ(Board::StarsFor(shots, par), stars) << shots << " against " << par;
    }
}

TEST_F(BoardLevelTest, AShortMapEntryKeepsTheEntryAfterIt) {
    // The first ball lacks its eyes number and the second hero its y. An entry word found where a
    // number is due ends the short entry and starts the next, so the balls at 30 and 50 survive; a
    // stray word such as the x in MapEntries is consumed instead.
    Write("levels/maps/map01.txt",
          "hero 100 200\nball 10 20 1 2\nball 30 40 5 3 0\nhero 7\nball 50 60 4 1 1\n");
    Board board(nullptr);
    board.LoadLevel();
    ASSERT_NE(board.hero, nullptr);
    EXPECT_EQ(board.hero->x, 100);
    ASSERT_EQ(board.balls.size(), 2u);
    EXPECT_EQ(board.balls[0]->x, 30);
    EXPECT_EQ(board.balls[0]->colorIndex, 5u);
    EXPECT_EQ(board.balls[1]->x, 50);
}

// Saving keeps what the designer wrote around the entries; only the numbers
// of the hero and the balls change, in the map's own order.
TEST_F(BoardLevelTest, SavingKeepsCommentsAndTheOrderOfLines) {
    struct Case {
        const char* what;
        std::string map;
        int removeBall;  // -1: none
        bool addBall;
        std::string saved;
    };
    const std::string commented =
        "// the first level\n\nball 10 20 1 2 1   // the red one\nhero 100 200\n// greens\nball 30 40 4 3 "
        "0\n\n// end\n";
    const Case cases[] = {
        {"moved", commented, -1, false,
         "// the first level\n\nball 11 20 1 2 1   // the red one\nhero 101 200\n// greens\nball 30 40 4 3 "
         "0\n\n// end\n"},
        {"a ball removed", commented, 0, false,
         "// the first level\n\nhero 101 200\n// greens\nball 30 40 4 3 0\n\n// end\n"},
        {"a ball added", commented, -1, true,
         "// the first level\n\nball 11 20 1 2 1   // the red one\nhero 101 200\n// greens\nball 30 40 4 3 "
         "0\n"
         "ball 300 300 0 2 0\n\n// end\n"},
        {"an entry over two lines is written plain", "hero 100\n 200 // hero\nball 10 20 1 2 1\n", -1, false,
         "hero 101 200\nball 11 20 1 2 1\n"},
        {"no hero line yet: the stand-in hero and ball are new", "// only balls\nball 10 20 1 2 1\n", -1,
         false, "// only balls\nhero 314 300\nball 11 20 1 2 1\nball 313 200 4 2 0\n"},
    };
    for (const Case& c : cases) {
        Write("levels/maps/map01.txt", c.map);
        Board board(nullptr);
        board.LoadLevel();
        board.hero->x += 1;
        if (c.removeBall < 0) board.balls[0]->x += 1;
        if (c.removeBall >= 0) {
            // The vector holds plain pointers, so the ball is deleted and its slot erased
            // together; a slot left behind would have SaveMap read a deleted ball.
            delete board.balls[c.removeBall];
            board.balls.erase(board.balls.begin() + c.removeBall);
        }
        // This ball came from no line of the file, so saving has to make one for it: 300 300 0 2
        // 0, the false becoming 0.
        if (c.addBall) board.balls.push_back(new Ball(&board, 300, 300, 0, 2, false));
        EXPECT_TRUE(board.SaveMap()) << c.what;
        EXPECT_EQ(Read("levels/maps/map01.txt"), c.saved) << c.what;
        // Saved again unchanged, the file stays as it is: each ball knows its new line.
        EXPECT_TRUE(board.SaveMap()) << c.what;
        EXPECT_EQ(Read("levels/maps/map01.txt"), c.saved) << c.what;
    }
}

TEST_F(BoardLevelTest, DrawingABallFarOffTheBoardIsSafe) {
    // Coordinates at both ends of the int range, where adding an offset or a ball's size in int
    // arithmetic would overflow.
    Write("levels/maps/map01.txt", "hero 2147483647 -2147483648\nball -2147483648 2147483647 1 2 1\n");
    Board board(nullptr);
    board.LoadLevel();
    board.SetState(STATE_PLAYING);
    board.aimX = 3e38f;
    MemoryImage screen(nullptr);
    screen.Create(626, 600);
    Graphics g(&screen);
    board.Draw(&g);  // the sanitizers see any overflowing conversion
    // DrawPosition holds large values at 16777216 either way and cuts fractions toward zero, so
    // -7.9 gives -7.
    EXPECT_EQ(DrawPosition(3e38), 16777216);
    EXPECT_EQ(DrawPosition(-3e38), -16777216);
    EXPECT_EQ(DrawPosition(-7.9), -7);
    // Comparisons with NaN are false, so limits alone may let it through to an undefined
    // conversion; it has to come out as 0.
    EXPECT_EQ(DrawPosition(std::nan("")), 0);
}

}  // namespace
}  // namespace Kesto
