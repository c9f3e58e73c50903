// The board's simulation and rules: motion, contact, the effects,
// particles, the outcome when balls leave, the combo and the intro.
#include "game/Board.h"
#include "GameTestSupport.h"
#include "graphics/Graphics.h"

#include <cmath>
#include <deque>
#include <map>
#include <tuple>

namespace Kesto {
namespace {

// Tests start from the state NewBoard leaves and then write to the fields of Board and Ball
// directly, so positions, speeds and rules are set by hand and not taken from a level.
class BoardTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        NewBoard();
    }
    // A board in play with the hero alone on it.
    void NewBoard() {
        // Assigning a new Board destroys the former one, so Ball pointers and references to the
        // hero taken before a NewBoard call must not be used after it. RulesTest calls it again
        // for each case for a fresh start.
        board = std::make_unique<Board>(nullptr);
        board->LoadLevel();
        // The list holds plain pointers, so the balls are deleted one by one first; clear() alone
        // would drop the pointers without freeing the balls.
        for (Ball* ball : board->balls) delete ball;
        board->balls.clear();
        board->SetState(STATE_PLAYING);
    }
    // Puts a fully visible ball straight into the board's list and returns it for the test to set
    // up further. The pointer is good as long as the ball is on the board; once it has left, the
    // test must not read it. Kind 1 is tiny, 2 normal and 3 big, as the intro test's pictures
    // show.
    Ball* AddBall(int x, int y, int colour, int kind = 2) {
        Ball* ball = new Ball(board.get(), x, y, colour, kind, false);
        ball->alpha = 1.0;
        board->balls.push_back(ball);
        return ball;
    }
    std::unique_ptr<Board> board;
};

TEST_F(BoardTest, ShotRollsToRestInItsUpdate528) {
    Ball& hero = *board->hero;
    hero.x = 100;
    hero.y = 300;
    // Aiming 100 pixels to the right gives a speed of 2 along x and none along y. Just the hero's
    // own Update runs below, so no rules and no other balls take part.
    hero.Launch(200, 300);
    EXPECT_EQ(hero.vx, 2.0f);
    EXPECT_EQ(hero.vy, 0.0f);
    int updates = 0;
    // The bound ends the loop if the hero does not come to rest, so a broken friction shows as a
    // wrong count and not as a hang.
    while (!hero.atRest && updates < 10000) {
        hero.Update();
        ++updates;
    }
    // The numbers agree with a speed that loses one percent per update: 2 x 0.99^528 is about
    // 0.0099, just under 0.01, and the steps up to there add up to about 199 pixels. A change to
    // the friction or to the speed that counts as rest moves both.
    EXPECT_EQ(updates, 528);
    EXPECT_NEAR(hero.x - 100, 199, 1);
    EXPECT_EQ(hero.eyeAngle, 0.0f);  // the eyes look where the ball went
}

TEST_F(BoardTest, CentreExactlyOnAnEdgeCountsAsOutside) {
    Ball* ball = AddBall(1, 300, 1);
    ball->vx = -1;
    // Writing vx by hand does not touch the rest flag, so it is cleared here as well.
    ball->atRest = false;
    ball->Update();
    EXPECT_EQ(ball->x, 0.0f);
    // One update takes the centre from 1 to exactly 0. The speed then grows by one percent, where
    // on the table it would shrink, and that tells that 0 already counts as beyond the edge.
    EXPECT_FLOAT_EQ(ball->vx, -1.01f);
}

TEST_F(BoardTest, OverlappingBallsAtRestStillPushWithSpeedFour) {
    Ball* a = AddBall(100, 100, 1);
    Ball* b = AddBall(110, 100, 2);
    // Previous and current positions are made equal, so neither ball has moved when Collide runs.
    // The push then comes from the minimum speed of 4 and not from an approach.
    a->prevX = 100;
    a->prevY = 100;
    b->prevX = 110;
    b->prevY = 100;
    a->Collide(b);
    // k = 0.5 / (1 + 1), u = 4: each changes by 0.25 x 1 x 4 along the x axis.
    EXPECT_EQ(a->vx, -1.0f);
    // Equal masses get equal and opposite speeds, so the sum stays zero.
    EXPECT_EQ(b->vx, 1.0f);
    EXPECT_FALSE(a->atRest);
    EXPECT_FALSE(b->atRest);
}

TEST_F(BoardTest, HeavyHeroAndSharedPush) {
    Ball& hero = *board->hero;
    hero.x = hero.prevX = 100;
    hero.y = hero.prevY = 100;
    Ball* hit = AddBall(110, 100, 1);
    hit->prevX = 110;
    hit->prevY = 100;
    Ball* other = AddBall(400, 400, 2);
    // With this flag the hero weighs 1.5 against the ball's 1, which is where the 2.5 in the sum
    // below comes from.
    board->heavyHero = true;
    board->sharedPush = true;
    hero.Collide(hit);
    // k = 0.5 / 2.5 = 0.2; the hero feels half of the partner's mass.
    EXPECT_FLOAT_EQ(hero.vx, -0.4f);
    // The ball feels the hero's full mass: 0.2 x 1.5 x 4 = 1.2. The hero's own change is 0.2 x 0.5
    // x 4 = 0.4.
    EXPECT_FLOAT_EQ(hit->vx, 1.2f);
    // This ball lies far from the contact and was not passed to Collide. It gets the same speed as
    // the ball that was hit because sharedPush hands the push on to it.
    EXPECT_FLOAT_EQ(other->vx, 1.2f);
    EXPECT_FALSE(other->atRest);
}

TEST_F(BoardTest, RepelFieldPushesARestingBallFromItsNextUpdate) {
    Ball& hero = *board->hero;
    hero.x = 100;
    hero.y = 100;
    Ball* ball = AddBall(200, 100, 1);
    board->repelField = true;
    // The two are 100 pixels apart and do not touch, so what Collide does here comes from the
    // field and not from a contact.
    hero.Collide(ball);
    EXPECT_FLOAT_EQ(ball->forceX, 0.05f);
    EXPECT_FALSE(ball->atRest);
    ball->Update();
    EXPECT_GT(ball->x, 200.0f);
    // Update uses the stored force up and sets it back to zero. A lasting push therefore needs a
    // new Collide before each update.
    EXPECT_EQ(ball->forceX, 0.0f);
}

TEST_F(BoardTest, VanishOnTouchFadesOutAndLeavesWithoutImpulse) {
    Ball& hero = *board->hero;
    hero.x = hero.prevX = 100;
    hero.y = hero.prevY = 100;
    Ball* ball = AddBall(110, 100, 1);
    AddBall(500, 500, 2);  // keeps the board from emptying
    board->vanishOnTouch = true;
    hero.Collide(ball);
    EXPECT_EQ(hero.vx, 0.0f);
    EXPECT_EQ(ball->vx, 0.0f);
    // Contact sets just the target; the alpha itself moves towards it in the updates that follow.
    EXPECT_EQ(ball->targetAlpha, 0.0);
    hero.x = 50;  // move the hero away so only the fade goes on
    int updates = 0;
    while (board->balls.size() == 2 && updates < 100) {
        // Holding the counter down keeps the board in the opening phase in which the hero passes
        // through balls, so the contact is not repeated.
        board->stateTicks = 0;  // no hero contact
        board->Update();
        ++updates;
        // Alpha falls from 1 to 0 in 50 updates, and the ball is taken off the board in the next
        // one, hence the 51 below. The value is read inside the loop because the ball is gone when
        // the loop ends.
        if (updates == 50) {
            EXPECT_EQ(ball->alpha, 0.0);
        }
    }
    EXPECT_EQ(updates, 51);
    // A ball that fades away counts as out, just like one that rolls off.
    EXPECT_EQ(board->ballsOutTotal, 1);
}

TEST_F(BoardTest, HeroPassesThroughBallsInTheFirstFiftyUpdates) {
    Ball& hero = *board->hero;
    hero.x = 100;
    hero.y = 100;
    // Hero and ball share the same centre, so contact is certain as soon as it is allowed.
    Ball* ball = AddBall(100, 100, 1);
    AddBall(500, 500, 2);
    // After these updates stateTicks is 50, which still belongs to the free phase; 51 is the first
    // value with contact.
    for (int i = 0; i < 50; ++i) board->Update();
    EXPECT_TRUE(ball->atRest);
    board->Update();  // stateTicks 51
    EXPECT_FALSE(ball->atRest);
}

TEST_F(BoardTest, ParticleFadesEveryEighthUpdateAndLivesSixtyFour) {
    // The particle is driven by UpdateParticles alone, so nothing else on the board can add or
    // remove one.
    board->SpawnParticle(10, 10, 0.2f, Color(1, 2, 3, 255));
    ASSERT_EQ(board->particles.size(), 1u);
    for (int i = 1; i <= 63; ++i) {
        board->UpdateParticles();
        ASSERT_EQ(board->particles.size(), 1u) << i;
        EXPECT_EQ(board->particles[0].frame, i / 8);
        // Update 7 still gives 255, update 8 gives 224, and update 63 gives 255 - 31 x 7 = 38. The
        // 64th update removes the particle.
        EXPECT_EQ(board->particles[0].color.alpha, 255 - 31 * (i / 8));
    }
    board->UpdateParticles();
    EXPECT_TRUE(board->particles.empty());
}

// Each step puts a ball of a colour just past an edge, so it is found gone in
// the next update.
struct Exit {
    int colour;
    // One of l, u, r and d for left, up, right and down; Leave takes any other letter as down.
    char side;
};

class RulesTest : public BoardTest {
protected:
    // Sets the ball 100 pixels or more beyond one edge, with the other coordinate at 300 so that
    // it crosses no second edge, then runs one whole board update in which the rules judge the
    // exit. The ball must not be null, and the caller should not use it afterwards.
    void Leave(Ball* ball, char side) {
        const float positions[4][2] = {{-100, 300}, {300, -100}, {800, 300}, {300, 800}};
        const int index = side == 'l' ? 0 : side == 'u' ? 1 : side == 'r' ? 2 : 3;
        ball->x = positions[index][0];
        ball->y = positions[index][1];
        board->Update();
    }
    // Gives the first ball of a colour in list order, or null if there is none. The cases
    // therefore name colours that are still on the board at that step.
    Ball* Find(int colour) {
        for (Ball* ball : board->balls) {
            if (static_cast<int>(ball->colorIndex) == colour) return ball;
        }
        return nullptr;
    }
};

TEST_F(RulesTest, ColourSequence) {
    struct Case {
        std::vector<int> exits;
        // Runs parallel to exits: entry i is the state expected right after exit i.
        std::vector<int> statesAfter;
    };
    const Case cases[] = {
        {{4, 4, 1}, {STATE_PLAYING, STATE_PLAYING, STATE_COMPLETED}},
        {{1}, {STATE_FAILED}},
        {{4, 1}, {STATE_PLAYING, STATE_FAILED}},
    };
    for (const Case& c : cases) {
        NewBoard();
        board->hero->x = 313;
        // Every ball of colour 4 has to be gone before one of colour 1 may leave. With two of
        // colour 4, the exits 4, 4, 1 complete the level though colour 6 is still there, while 4,
        // 1 fails because one ball of colour 4 remains.
        board->colorSequence = {4, 1};
        AddBall(100, 100, 4);
        AddBall(200, 100, 4);
        AddBall(300, 100, 1);
        AddBall(400, 100, 6);
        for (size_t i = 0; i < c.exits.size(); ++i) {
            Leave(Find(c.exits[i]), 'l');
            EXPECT_EQ(board->state, c.statesAfter[i]) << "exit " << i;
            if (board->state != STATE_PLAYING) break;
        }
    }
}

TEST_F(RulesTest, ExitSides) {
    struct Case {
        std::vector<Exit> exits;
        int finalState;
    };
    const Case cases[] = {
        {{{4, 'u'}}, STATE_FAILED},                  // wrong edge
        {{{4, 'l'}, {4, 'l'}}, STATE_COMPLETED},     // colour 5 remains, unlisted
        {{{5, 'r'}}, STATE_FAILED},                  // unlisted colour leaves
        {{{4, 'l'}, {4, 'd'}}, STATE_FAILED},
    };
    for (const Case& c : cases) {
        NewBoard();
        // Colour 4 has to leave over the left edge, and a colour without an entry has to stay. The
        // level is complete once both balls of colour 4 are out.
        board->exitSides = {{4, 'l'}};
        AddBall(100, 100, 4);
        AddBall(200, 100, 4);
        AddBall(300, 100, 5);
        for (const Exit& exit : c.exits) {
            Leave(Find(exit.colour), exit.side);
            if (board->state != STATE_PLAYING) break;
        }
        EXPECT_EQ(board->state, c.finalState);
    }
}

TEST_F(RulesTest, EmptyingTheBoardCompletesEvenAgainstTheRules) {
    board->exitSides = {{4, 'l'}};
    Ball* last = AddBall(100, 100, 4);
    // The right edge breaks the rule for colour 4, but the exit also empties the board, and that
    // takes precedence.
    Leave(last, 'r');
    EXPECT_EQ(board->state, STATE_COMPLETED);
    // The change of state sets the counter back within the same update.
    EXPECT_EQ(board->stateTicks, 0);
}

TEST_F(RulesTest, HeroOffTheBoardFails) {
    // One ball stays on the table, so the board is not empty and the outcome comes from the hero.
    AddBall(100, 100, 4);
    board->hero->x = -21;  // half the 40-pixel hero beyond the left edge, and one more
    board->Update();
    EXPECT_EQ(board->state, STATE_FAILED);
}

TEST_F(RulesTest, EachOutcomeSaysWhyAndWhatNext) {
    struct Case {
        const char* what;
        // An empty sequence or an empty map of sides means that the case sets no such rule.
        std::deque<int> sequence;
        std::map<int, char> sides;
        std::vector<Exit> exits;  // colour 0: the hero falls off
        int state;
        const char* reason;
        const char* hint;
    };
    const Case cases[] = {
        {"out of order", {4, 1}, {}, {{1, 'l'}}, STATE_FAILED, "A red ball left while green was due.",
         "click to try again"},
        {"wrong edge", {}, {{4, 'l'}}, {{4, 'u'}}, STATE_FAILED,
         "A green ball left over the top edge; green must leave over the left edge.", "click to try again"},
        {"unlisted colour", {}, {{4, 'l'}}, {{5, 'r'}}, STATE_FAILED,
         "A light blue ball left; light blue must stay on the table.", "click to try again"},
        {"hero fell", {}, {}, {{0, 'l'}}, STATE_FAILED, "The hero fell off the table.", "click to try again"},
        {"won by the rules", {}, {{4, 'l'}}, {{4, 'l'}, {4, 'l'}}, STATE_COMPLETED, "", "click to continue"},
        // Every ball leaves in one update: green first, against the rule.
        {"board emptied against the rules", {1}, {}, {}, STATE_COMPLETED, "", "click to continue"},
    };
    for (const Case& c : cases) {
        NewBoard();
        board->hero->x = 313;
        board->colorSequence = c.sequence;
        board->exitSides = c.sides;
        AddBall(100, 100, 4);
        AddBall(200, 100, 4);
        AddBall(300, 100, 5);
        AddBall(400, 100, 1);
        // While the board is in play there is no hint yet.
        EXPECT_EQ(board->OutcomeHint(), "") << c.what;
        for (const Exit& exit : c.exits) {
            if (exit.colour == 0) {
                board->hero->x = -21;
                board->Update();
            } else {
                Leave(Find(exit.colour), exit.side);
            }
            if (board->state != STATE_PLAYING) break;
        }
        // No exits listed stands for the case in which all balls go at once. They are all moved
        // before the single update; an update per ball would judge the first exit alone and fail
        // the level.
        if (c.exits.empty()) {
            for (Ball* ball : board->balls) ball->x = -100;
            board->Update();
        }
        EXPECT_EQ(board->state, c.state) << c.what;
        EXPECT_EQ(board->outcomeReason, c.reason) << c.what;
        EXPECT_EQ(board->OutcomeHint(), c.hint) << c.what;
    }
}

TEST_F(RulesTest, ComboCountsBallsLeavingWithinTheTimer) {
    for (int i = 0; i < 4; ++i) AddBall(100 + 50 * i, 100, 1);
    // The first list entry is looked up again for each exit, because the ball that left is no
    // longer in the list. Of the four balls one stays, so the board does not empty.
    Leave(board->balls[0], 'l');
    EXPECT_EQ(board->comboCount, 1);
    EXPECT_EQ(board->comboTimer, 0.0f);  // the first ball does not start the timer
    // A timer that was not started does not run out, so the count of 1 outlasts these updates and
    // the next ball raises it to 2.
    for (int i = 0; i < 99; ++i) board->Update();
    Leave(board->balls[0], 'l');  // 100 updates later
    EXPECT_EQ(board->comboCount, 2);
    // The second exit sets the timer to 2, and the same update already takes 0.015 off.
    EXPECT_NEAR(board->comboTimer, 2.0f - 0.015f, 1e-6);
    // The remaining 1.985 lasts 133 steps of 0.015, so 199 updates are well past the end of the
    // combo.
    for (int i = 0; i < 199; ++i) board->Update();
    EXPECT_EQ(board->comboCount, 0);  // ran out and was reset
    Leave(board->balls[0], 'l');
    EXPECT_EQ(board->comboCount, 1);
    EXPECT_EQ(board->ballsOutTotal, 3);
}

TEST_F(BoardTest, IntroThrowsFourSparksPerUpdateAfterAHundredUpdates) {
    board->SetState(STATE_INTRO);
    for (int i = 0; i < 100; ++i) board->Update();
    EXPECT_TRUE(board->particles.empty());
    board->Update();
    EXPECT_EQ(board->particles.size(), 4u);
    for (const Particle& p : board->particles) {
        // The sparks have had a single update, and a particle first fades at its eighth, so this
        // is still the alpha they were thrown with.
        EXPECT_EQ(p.color.alpha, 128);
        EXPECT_GE(p.x, 113 + 14 - 15 - 1);
        EXPECT_LE(p.x, 113 + 386 - 6 + 1);  // one update of drift
    }
}

}  // namespace
}  // namespace Kesto

namespace Kesto {
namespace {

TEST_F(BoardTest, IntroShowsAPictureForEachBallSizeTheLevelHas) {
    // These own the pictures while the game art points to them, so they have to outlive the
    // drawing below.
    std::unique_ptr<MemoryImage> tinyPicture, normalPicture, bigPicture;
    const std::tuple<Image* GameArt::*, std::unique_ptr<MemoryImage>*, uint32_t> pictures[] = {
        {&GameArt::imageInfoTinyBalls, &tinyPicture, 0xFFFF0000u},
        {&GameArt::imageInfoBalls, &normalPicture, 0xFF00FF00u},
        {&GameArt::imageInfoBigBalls, &bigPicture, 0xFF0000FFu}};
    // Each size gets a square of one pure colour, so a pixel on the screen tells which picture it
    // came from.
    for (const auto& [field, holder, colour] : pictures) {
        Art().*field = Make(*holder, 64, 64, 1);
        std::fill((*holder)->GetPixels(), (*holder)->GetPixels() + 64 * 64, colour);
        (*holder)->PixelsChanged();
    }
    // Without the background picture its colours cannot get into the row that is scanned.
    Art().imageBackGreen = nullptr;
    struct Case {
        std::vector<int> kinds;
        // A row of n pictures is 64n + 8(n - 1) wide and centred on 313. Two take 136, so the
        // first starts at 313 - 68 = 245 and the second 72 further at 317. Three take 208 and
        // start at 209. The order is tiny, normal, big whatever order the balls were added in, and
        // two balls of one size share a picture.
        std::vector<std::pair<int, uint32_t>> expected;  // picture left x, its colour
    };
    // ox = (626 - 400) / 2 = 113; the pictures are 64 wide, 8 apart, about x = 313.
    const Case cases[] = {
        {{2}, {{281, 0xFF00FF00u}}},
        {{1, 3, 1}, {{245, 0xFFFF0000u}, {317, 0xFF0000FFu}}},
        {{3, 2, 1}, {{209, 0xFFFF0000u}, {281, 0xFF00FF00u}, {353, 0xFF0000FFu}}},
    };
    for (const Case& c : cases) {
        NewBoard();
        for (int kind : c.kinds) AddBall(100, 100, 1, kind);
        board->SetState(STATE_INTRO);
        // The counter is moved ahead by hand. No update runs, so no sparks are thrown that could
        // cross the scanned row.
        board->stateTicks = 100;
        MemoryImage screen(nullptr);
        screen.Create(626, 600);
        Graphics g(&screen);
        board->Draw(&g);
        const uint32_t* pixels = screen.GetPixels();
        // The last 32 is half a picture's height, so the row runs through the middle of the
        // pictures.
        const int y = 176 + 92 + 32;
        size_t seen = 0;
        uint32_t previous = 0;
        std::vector<std::pair<int, uint32_t>> found;
        for (int x = 0; x < 626; ++x) {
            // The renderer's blend of an opaque pixel may miss full by one.
            const uint32_t raw = pixels[y * 626 + x];
            // The pixel is rebuilt with each channel either full or zero. Anything that is not
            // nearly full in some channel becomes black and counts as background.
            uint32_t pixel = 0xFF000000u;
            for (int shift : {16, 8, 0}) {
                if (((raw >> shift) & 0xFF) >= 254) pixel |= 0xFFu << shift;
            }
            // Records just the first pixel of a run. The gap of 8 between pictures sets previous
            // back to black, so each picture starts a run of its own.
            if (pixel != 0xFF000000u && pixel != previous) found.emplace_back(x, pixel);
            previous = pixel;
            seen += pixel != 0xFF000000u;
        }
        EXPECT_EQ(found, c.expected);
        // Counting 64 coloured pixels per picture shows that none is cut short or covered, and
        // that the row holds no other full colour.
        EXPECT_EQ(seen, 64 * c.expected.size());
    }
}

}  // namespace
}  // namespace Kesto
