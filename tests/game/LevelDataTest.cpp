// Every shipped level loads whole: a hero and balls from its map, every
// colour a rule names present, texts within their fields, balls on the table
// and apart from each other.
#include "GameTestSupport.h"
#include "game/Board.h"

#include "imagelib/ImageLib.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace Kesto {
namespace {

class LevelDataTest : public GameTest {};

TEST_F(LevelDataTest, EveryShippedLevelIsComplete) {
    const char* source = std::getenv("KESTO_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "run through ctest, which says where the data is";
    std::filesystem::current_path(std::filesystem::path(source) / "data");
    UseShippedBallArt();
    int levels = 0;
    for (int number = 1; std::filesystem::exists(Board::LevelFileName(number)); ++number) {
        ++levels;
        SCOPED_TRACE("level " + std::to_string(number));
        ASSERT_TRUE(std::filesystem::exists(Board::MapFileName(number)));
        Board board(nullptr);
        board.levelNumber = number;
        board.LoadLevel();
        EXPECT_NE(board.levelName, "<empty>");
        EXPECT_LT(board.levelName.size(), Board::kLevelNameSize - 1);  // not cut
        EXPECT_NE(board.levelDesc, "<empty>");
        EXPECT_LT(board.levelDesc.size(), Board::kLevelDescSize - 1);
        ASSERT_NE(board.hero, nullptr);
        EXPECT_TRUE(board.hero->hasEyes);  // a map hero, not the fallback
        ASSERT_FALSE(board.balls.empty());

        std::set<int> colours;
        for (const Ball* ball : board.balls) colours.insert(static_cast<int>(ball->colorIndex));
        for (int colour : board.colorSequence) EXPECT_TRUE(colours.count(colour)) << "sequence colour " << colour;
        for (const auto& [colour, side] : board.exitSides) {
            EXPECT_TRUE(colours.count(colour)) << "side colour " << colour;
            EXPECT_NE(std::string("lurd").find(side), std::string::npos);
        }
        if (!board.exitSides.empty()) {
            // A ball of an unlisted colour could never leave: every colour needs a side.
            for (int colour : colours) EXPECT_TRUE(board.exitSides.count(colour)) << "colour " << colour;
        }

        std::vector<const Ball*> all(board.balls.begin(), board.balls.end());
        all.push_back(board.hero);
        for (size_t i = 0; i < all.size(); ++i) {
            const Ball& a = *all[i];
            EXPECT_GT(a.x - a.Radius(), 0);
            EXPECT_LT(a.x + a.Radius(), 626);
            EXPECT_GT(a.y - a.Radius(), 0);
            EXPECT_LT(a.y + a.Radius(), 600);
            for (size_t j = i + 1; j < all.size(); ++j) {
                const Ball& b = *all[j];
                EXPECT_GT(std::hypot(a.x - b.x, a.y - b.y), a.Radius() + b.Radius()) << i << " and " << j;
            }
        }
    }
    EXPECT_GE(levels, 30);
}

}  // namespace
}  // namespace Kesto
