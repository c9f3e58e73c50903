// The rules of a round, driven directly: the deal, turning cards up, the
// clock in updates and the best-time rule.
#include "Round.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace Pairs {
namespace {

// Always answers 0: Fisher-Yates then swaps each card with the first, which
// moves the first card to the end and the rest one place forward.
int First(int) { return 0; }

// The faces in order 0 0 1 1 ... 11 11, dealt by First().
constexpr int kDealt[Round::kCards] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 0};

TEST(RoundTest, DealWithAKnownGeneratorGivesTheOrderWorkedOutByHand) {
    Round round;
    round.Deal(First);
    for (int i = 0; i < Round::kCards; ++i) EXPECT_EQ(round.Face(i), kDealt[i]) << "card " << i;
}

TEST(RoundTest, EveryDealHoldsEachFaceTwiceAndStartsFaceDown) {
    // Seeded deals drawn by a small generator of the test's own.
    for (uint32_t seed : {1u, 2u, 77u, 12345u, 0xDEADBEEFu}) {
        uint32_t state = seed;
        Round round;
        round.Deal([&state](int n) {
            state = state * 1103515245u + 12345u;
            return static_cast<int>((state >> 16) % static_cast<uint32_t>(n));
        });
        std::vector<int> count(Round::kFaces, 0);
        for (int i = 0; i < Round::kCards; ++i) {
            ++count[round.Face(i)];
            EXPECT_EQ(round.State(i), Round::Card::Down);
        }
        EXPECT_EQ(count, std::vector<int>(Round::kFaces, 2)) << "seed " << seed;
        EXPECT_FALSE(round.Started());
        EXPECT_EQ(round.Updates(), 0);
    }
}

// One turn of a card and what must follow, in a table of short games.
struct Step {
    int card;
    Round::Flip flip;
    int moves, pairs;
};

struct Game {
    const char* name;
    std::vector<Step> steps;
};

// Names the game in gtest's messages instead of dumping its bytes.
void PrintTo(const Game& game, std::ostream* out) { *out << game.name; }

class RoundGameTest : public testing::TestWithParam<Game> {};

TEST_P(RoundGameTest, TurnsFollowTheRules) {
    Round round;
    round.Deal(First);
    for (size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        EXPECT_EQ(round.TurnUp(step.card), step.flip) << "step " << i;
        EXPECT_EQ(round.Moves(), step.moves) << "step " << i;
        EXPECT_EQ(round.PairsFound(), step.pairs) << "step " << i;
    }
}

using F = Round::Flip;
INSTANTIATE_TEST_SUITE_P(
    Games, RoundGameTest,
    testing::Values(Game{"match", {{1, F::First, 0, 0}, {2, F::Match, 1, 1}}},
                    Game{"miss", {{0, F::First, 0, 0}, {1, F::Miss, 1, 0}}},
                    Game{"same card twice", {{3, F::First, 0, 0}, {3, F::Ignored, 0, 0}, {4, F::Match, 1, 1}}},
                    Game{"matched card again", {{1, F::First, 0, 0}, {2, F::Match, 1, 1}, {1, F::Ignored, 1, 1}}},
                    Game{"outside the table", {{-1, F::Ignored, 0, 0}, {24, F::Ignored, 0, 0}}},
                    // A third card during a miss turns the miss down and starts a new pair.
                    Game{"third card ends a miss", {{0, F::First, 0, 0}, {1, F::Miss, 1, 0}, {2, F::First, 1, 0},
                                                    {1, F::Match, 2, 1}}},
                    // A card of the missed pair clicked again is ignored, the miss stays up.
                    Game{"missed card again", {{0, F::First, 0, 0}, {1, F::Miss, 1, 0}, {1, F::Ignored, 1, 0}}}),
    [](const testing::TestParamInfo<Game>& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(RoundTest, AMissedPairTurnsBackAfterItsTime) {
    Round round;
    round.Deal(First);
    round.TurnUp(0);
    ASSERT_EQ(round.TurnUp(1), Round::Flip::Miss);
    for (int i = 1; i < Round::kMissShowUpdates; ++i) round.Update();
    EXPECT_EQ(round.State(0), Round::Card::Up);
    EXPECT_EQ(round.State(1), Round::Card::Up);
    round.Update();
    EXPECT_EQ(round.State(0), Round::Card::Down);
    EXPECT_EQ(round.State(1), Round::Card::Down);
}

TEST(RoundTest, TheClockRunsFromTheFirstCardToTheLastPair) {
    Round round;
    round.Deal(First);
    for (int i = 0; i < 50; ++i) round.Update();
    EXPECT_EQ(round.Updates(), 0);  // nothing turned yet
    // Every pair, by position: face f lies at 2f-1 and 2f, face 0 at 0 and 23.
    for (int face = 0; face < Round::kFaces; ++face) {
        const int a = face == 0 ? 0 : 2 * face - 1, b = face == 0 ? 23 : 2 * face;
        EXPECT_EQ(round.TurnUp(a), Round::Flip::First);
        for (int i = 0; i < 10; ++i) round.Update();
        EXPECT_EQ(round.TurnUp(b), Round::Flip::Match) << "face " << face;
    }
    EXPECT_TRUE(round.Won());
    EXPECT_EQ(round.Updates(), 120);
    EXPECT_EQ(round.Moves(), 12);
    round.Update();
    EXPECT_EQ(round.Updates(), 120);  // stopped
    EXPECT_EQ(round.TurnUp(5), Round::Flip::Ignored);
}

TEST(RoundTest, HashFollowsTheState) {
    Round a, b;
    a.Deal(First);
    b.Deal(First);
    EXPECT_EQ(a.Hash(), b.Hash());
    a.TurnUp(0);
    EXPECT_NE(a.Hash(), b.Hash());
    b.TurnUp(0);
    EXPECT_EQ(a.Hash(), b.Hash());
    a.Update();
    EXPECT_NE(a.Hash(), b.Hash());
}

TEST(RoundTest, ClockText) {
    const struct {
        int updates;
        const char* text;
    } cases[] = {{0, "0:00.0"}, {9, "0:00.0"}, {10, "0:00.1"}, {5999, "0:59.9"},
                 {6000, "1:00.0"}, {12345, "2:03.4"}, {60000, "10:00.0"}};
    for (const auto& c : cases) EXPECT_EQ(Round::ClockText(c.updates), c.text) << c.updates;
}

TEST(RoundTest, NewBest) {
    const struct {
        int updates, best;
        bool better;
    } cases[] = {{5000, 0, true}, {5000, 6000, true}, {6000, 6000, false}, {7000, 6000, false}};
    for (const auto& c : cases) EXPECT_EQ(Round::IsNewBest(c.updates, c.best), c.better) << c.updates << " " << c.best;
}

}  // namespace
}  // namespace Pairs
