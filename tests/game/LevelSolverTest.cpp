// Every shipped level can be won: a greedy search shoots the hero from the
// level's start, trying shots in every direction at a few strengths and
// keeping the one that removes the most balls without failing, until the
// level completes.
#include "GameTestSupport.h"
#include "game/Board.h"
#include "imagelib/ImageLib.h"

#include <cmath>
#include <cstdlib>

namespace Kesto {
namespace {

std::unique_ptr<Board> Clone(const Board& source) {
    auto copy = std::make_unique<Board>(nullptr);
    copy->levelNumber = source.levelNumber;
    copy->colorSequence = source.colorSequence;
    copy->exitSides = source.exitSides;
    copy->state = source.state;
    copy->stateTicks = source.stateTicks;
    auto cloneBall = [&](const Ball* ball) {
        auto* twin = new Ball(*ball);
        twin->board = copy.get();
        return twin;
    };
    copy->hero = cloneBall(source.hero);
    for (const Ball* ball : source.balls) copy->balls.push_back(cloneBall(ball));
    return copy;
}

// Shoots and lets the table come to rest; false when the level failed.
void Play(Board& board, int targetX, int targetY) {
    board.stateTicks = 100;  // past the hero's grace period
    board.hero->Launch(targetX, targetY);
    for (int i = 0; i < 4000 && board.state == STATE_PLAYING; ++i) {
        board.Update();
        bool moving = !board.hero->atRest;
        for (const Ball* ball : board.balls) moving = moving || !ball->atRest || ball->alpha < 1.0;
        if (!moving) break;
    }
    board.particles.clear();
}

class LevelSolverTest : public GameTest {};

TEST_F(LevelSolverTest, EveryShippedLevelCanBeWon) {
    const char* source = std::getenv("KESTO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::filesystem::current_path(std::filesystem::path(source) / "data");
    UseShippedBallArt();

    for (int number = 1; std::filesystem::exists(Board::LevelFileName(number)); ++number) {
        SCOPED_TRACE("level " + std::to_string(number));
        Board board(nullptr);
        board.levelNumber = number;
        board.LoadLevel();
        board.SetState(STATE_PLAYING);
        for (Ball* ball : board.balls) ball->alpha = 1.0;
        board.hero->alpha = 1.0;

        int shots = 0;
        while (board.state == STATE_PLAYING && shots < 15) {
            std::unique_ptr<Board> best;
            int bestScore = -1;
            for (int angle = 0; angle < 360 && bestScore < 1000; angle += 6) {
                for (int reach : {120, 220, 350}) {
                    const double radians = angle * M_PI / 180;
                    const int tx = static_cast<int>(board.hero->x + std::cos(radians) * reach);
                    const int ty = static_cast<int>(board.hero->y - std::sin(radians) * reach);
                    auto trial = Clone(board);
                    Play(*trial, tx, ty);
                    if (trial->state == STATE_FAILED) continue;
                    int score = trial->state == STATE_COMPLETED
                                    ? 1000
                                    : 10 * static_cast<int>(board.balls.size() - trial->balls.size());
                    // Prefer a hero that stays clear of the edges.
                    const float hx = trial->hero->x, hy = trial->hero->y;
                    score += std::min({hx, 626 - hx, hy, 600 - hy}) > 80 ? 1 : 0;
                    if (score > bestScore) {
                        bestScore = score;
                        best = std::move(trial);
                    }
                }
            }
            ASSERT_NE(best, nullptr) << "every shot fails after " << shots << " shots";
            // Take over the best outcome.
            board.balls.swap(best->balls);
            std::swap(board.hero, best->hero);
            for (Ball* ball : board.balls) ball->board = &board;
            board.hero->board = &board;
            board.colorSequence = best->colorSequence;
            board.exitSides = best->exitSides;
            board.state = best->state;
            ++shots;
        }
        EXPECT_EQ(board.state, STATE_COMPLETED) << "not won in " << shots << " shots";
    }
}

}  // namespace
}  // namespace Kesto
