// The board's update: motion, collisions, particles, the rules that decide a
// level when a ball leaves, the combo and the state machine. Random numbers
// are drawn in a fixed order so that a recorded game replays exactly.
#include "game/Board.h"

#include "app/KestoAppBase.h"
#include "app/MTRand.h"
#include "game/GameArt.h"
#include "graphics/Image.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace Kesto {

Board::Board(KestoAppBase* application) : app(application) {
    background = Art().imageBackGreen;
    width = 626;
    height = 600;
    // The background covers the table, and from one frame to the next only
    // the balls, the sparks and the texts move over it.
    partialRepaint = true;
}

Board::~Board() { ClearBalls(); }

// Frees the hero and the balls, which the board owns. selectedBall merely points at one of them,
// so it is nulled along with them.
void Board::ClearBalls() {
    delete hero;
    hero = nullptr;
    for (Ball* ball : balls) delete ball;
    balls.clear();
    selectedBall = nullptr;
}

void Board::OnAddedToManager(WidgetManager* theManager) {
    Widget::OnAddedToManager(theManager);
    StartGame();
}

void Board::StartGame() {
    levelNumber = std::max(1, startLevel);
    LoadLevel();
    ballsOutTotal = 0;
    comboCount = 0;
    comboTimer = 0;
    SetState(STATE_INTRO);
}

std::string Board::ColourName(int colour) {
    static const char* const kNames[] = {"red", "orange", "yellow", "green", "light blue", "blue", "pink"};
    return colour >= 1 && colour <= 7 ? kNames[colour - 1] : "white";
}

std::string Board::EdgeName(char side) {
    switch (side) {
        case 'l': return "left";
        case 'u': return "top";
        case 'r': return "right";
        case 'd': return "bottom";
        default: return "";
    }
}

std::string Board::OutcomeHint() const {
    if (state == STATE_COMPLETED) return "click to continue";
    if (state == STATE_FAILED) return "click to try again";
    return "";
}

int Board::PowerMeterFill(int x, int y) const {
    if (hero == nullptr) return 0;
    const double power = std::min(1.0, hero->LaunchSpeed(x, y) / kFullPowerSpeed);
    return static_cast<int>(power * kPowerMeterWidth);
}

// The doubling is done in 64 bits because twice a large par would overflow an int. With par 3, 3
// shots earn 3 stars, 6 earn 2 and 7 earn 1.
int Board::StarsFor(int shotsTaken, int levelPar) {
    if (shotsTaken <= levelPar) return 3;
    return static_cast<int64_t>(shotsTaken) <= 2 * static_cast<int64_t>(levelPar) ? 2 : 1;
}

// Sounds and callbacks come with a change of state and run while `state` still holds the old
// value. Setting the current state again repeats none of them but does restart stateTicks.
void Board::SetState(int newState) {
    // A reason belongs to the failure that set it; a later completion in the
    // same update (the board emptied) replaces it.
    if (newState != STATE_FAILED) outcomeReason.clear();
    if (newState != state) {
        if (newState == STATE_COMPLETED) PlaySound(Art().soundComplete, 0.9, 0);
        if (newState == STATE_FAILED) PlaySound(Art().soundFail, 0.9, 0);
        if (onProgress && levelNumber < INT_MAX) {
            if (newState == STATE_COMPLETED && shots > 0) onProgress(levelNumber + 1, true);
            if (newState == STATE_PLAYING) onProgress(levelNumber, false);
        }
        // After the progress: a replay of a demo recorded before results
        // were kept meets the records it has in the order it has them.
        if (onLevelWon && newState == STATE_COMPLETED && shots > 0)
            onLevelWon(levelNumber, shots, StarsFor(shots, par));
    }
    state = newState;
    stateTicks = 0;
    UpdateCursor();
}

// Half of 626 is 313, so x = 469.5 gives 0.5 and a pan of 1500. Past the side edges the clamp
// holds the pan at -3000 or 3000.
int Board::PanAt(double x) const {
    const double half = width > 0 ? width / 2.0 : 313.0;
    return static_cast<int>(std::clamp((x - half) / half, -1.0, 1.0) * 3000);
}

// The negated test sends a NaN impulse to silence as well. An impulse of 12 gives 0.5, and 24 or
// more gives full volume.
double Board::KnockVolume(double impulse) {
    // A hard shot meets the first ball with an impulse near 24.
    if (!(impulse >= 0.5)) return 0;
    return std::min(1.0, impulse / 24.0);
}

// 0 pixels give 0.25, 150 give 0.5, and 450 or more give 1.
double Board::ShotVolume(double distance) { return std::clamp(0.25 + distance / 600.0, 0.25, 1.0); }

void Board::NoteKnock(double impulse, double x) { knocks.emplace_back(impulse, x); }

int Board::LogicClock() const { return app != nullptr ? app->updateNumber : 0; }

// The random number becomes a whole degree, which the factor turns into radians. The sine is
// negated because y grows downwards, so 90 degrees moves up. The returned reference holds until
// the next particle is added, as the vector may then move its elements.
Particle& Board::AddParticle(float px, float py, float speed) {
    const double angle = (NextRandom() % 360) * 0.017453292519943295;
    Particle& particle = particles.emplace_back();
    particle.x = px;
    particle.y = py;
    particle.vx = static_cast<float>(std::cos(angle) * speed);
    particle.vy = static_cast<float>(-std::sin(angle) * speed);
    return particle;
}

void Board::SpawnParticle(float px, float py, float speed, const Color& color) {
    AddParticle(px, py, speed).color = color;
}

void Board::SpawnSparkParticle(float px, float py, float speed, int alpha) {
    // The angle is drawn before the colour.
    Particle& particle = AddParticle(px, py, speed);
    // Three statements fix the order of the draws; as arguments of one call they could be
    // evaluated in another order, and a replay would differ.
    const int red = NextRandom() % 255;
    const int green = NextRandom() % 255;
    const int blue = NextRandom() % 255;
    particle.color = Color(red, green, blue, alpha);
}

void Board::UpdateParticles() {
    const int cels = Art().imageParticleStar != nullptr ? std::max(1, Art().imageParticleStar->celColumns) : 1;
    size_t kept = 0;
    for (size_t i = 0; i < particles.size(); ++i) {
        Particle p = particles[i];
        ++p.age;
        p.x += p.vx;
        p.y += p.vy;
        p.vx *= 0.99f;
        p.vy *= 0.99f;
        bool removed = false;
        // Every eighth update moves one cel on and dims by an equal share. With 5 cels the alpha
        // drops by 51 each time, and a particle that starts at frame 0 is removed at age 40.
        if (p.age % 8 == 0) {
            p.color.alpha = std::max(0, p.color.alpha - 255 / cels);
            ++p.frame;
            removed = p.frame >= cels;
        }
        if (!removed) particles[kept++] = p;
    }
    particles.resize(kept);
}

// The ball is still in `balls` here, which is why othersHave skips it. A level with both a colour
// order and exit sides has both checked, and the later SetState() stands.
void Board::BallOut(Ball* ball) {
    ++ballsOutTotal;
    ++ballsOutLevel;
    ++comboCount;
    // From the second ball on, each ball out refills the timer, which Update() drains by 0.015 at
    // a time: about 134 updates.
    if (comboCount > 1) comboTimer = 2.0f;

    auto othersHave = [&](auto&& predicate) {
        for (Ball* other : balls) {
            if (other != ball && predicate(other)) return true;
        }
        return false;
    };

    if (!colorSequence.empty()) {
        const int front = colorSequence.front();
        if (static_cast<int>(ball->colorIndex) != front) {
            SetState(STATE_FAILED);
            outcomeReason = "A " + ColourName(static_cast<int>(ball->colorIndex)) + " ball left while " +
                            ColourName(front) + " was due.";
        } else if (!othersHave([&](Ball* b) { return static_cast<int>(b->colorIndex) == front; })) {
            // A colour stays due until its last ball is out. With the sequence 1, 3, the red balls
            // must all leave before a yellow one may.
            colorSequence.pop_front();
            if (colorSequence.empty()) SetState(STATE_COMPLETED);
        }
    }

    if (!exitSides.empty()) {
        // The sides are tested left, top, right, with bottom as the rest, so a ball past a corner
        // at (-5, -5) counts as left.
        char side = 'd';
        if (ball->x < 0) {
            side = 'l';
        } else if (ball->y < 0) {
            side = 'u';
        } else if (ball->x > width) {
            side = 'r';
        }
        const int colour = static_cast<int>(ball->colorIndex);
        auto entry = exitSides.find(colour);
        if (entry == exitSides.end() || entry->second != side) {
            // An unlisted colour becomes listed with no side: from now on it
            // counts as listed, and no exit matches it.
            const bool listed = entry != exitSides.end() && entry->second != '\0';
            const std::string due = listed ? EdgeName(entry->second) : "";
            if (entry == exitSides.end()) exitSides[colour] = '\0';
            SetState(STATE_FAILED);
            const std::string name = ColourName(colour);
            outcomeReason = listed ? "A " + name + " ball left over the " + EdgeName(side) + " edge; " + name +
                                         " must leave over the " + due + " edge."
                                   : "A " + name + " ball left; " + name + " must stay on the table.";
        } else if (!othersHave([&](Ball* b) { return exitSides.count(static_cast<int>(b->colorIndex)) != 0; })) {
            // Balls of unlisted colours may remain on the table; those with an entry in exitSides
            // hold up the win.
            SetState(STATE_COMPLETED);
        }
    }
}

void Board::Update() {
    knocks.clear();
    // Returning here leaves ticks, timers and the random sequence as they were, so play resumes
    // where it stopped.
    if (paused || away) return;
    if (noteTicks > 0) --noteTicks;
    ++stateTicks;
    if (state == STATE_PLAYING) {
        // The pad's aim point goes where the hero goes.
        if (padAiming) AimFromGamepad();
        if (hero != nullptr) {
            hero->Update();
            if (hero->IsOffBoard()) {
                SetState(STATE_FAILED);
                outcomeReason = "The hero fell off the table.";
            }
        }
        // The index moves on only when the ball stays, because erase() shifts the next ball into
        // slot i.
        for (size_t i = 0; i < balls.size();) {
            Ball* ball = balls[i];
            ball->Update();
            if (ball == selectedBall) {
                const float px = ball->x + static_cast<float>(NextRandom() % 10 - 5 - 10);
                const float py = ball->y + static_cast<float>(NextRandom() % 10 - 5 - 10);
                SpawnSparkParticle(px, py, 0.5f, 128);
            }
            // For the first 50 updates of play the hero does not collide with the balls. A
            // SetState() earlier in this loop zeroes stateTicks, so the balls after it skip the
            // hero too.
            if (stateTicks > 50 && hero != nullptr) hero->Collide(ball);
            if (ball->gone) {
                PlaySound(Art().soundOut, 0.8, PanAt(ball->x));
                BallOut(ball);
                if (selectedBall == ball) selectedBall = nullptr;
                delete ball;
                balls.erase(balls.begin() + static_cast<long>(i));
                // The emptied table completes the level even if BallOut() has just failed it. If
                // BallOut() already completed it, no callback is repeated.
                if (balls.empty()) SetState(STATE_COMPLETED);
                continue;
            }
            ++i;
        }

        // The exact test for 0 works because the drain below clamps to 0.
        if (comboCount > 1 && comboTimer == 0) comboCount = 0;
        if (comboTimer > 0) {
            comboTimer -= 0.015f;
            if (comboTimer < 0) comboTimer = 0;
        }

        // Runs after the loop above has removed the balls that left, so no pair includes a deleted
        // one. Starting b at a + 1 handles each pair once.
        for (size_t a = 0; a < balls.size(); ++a) {
            for (size_t b = a + 1; b < balls.size(); ++b) balls[a]->Collide(balls[b]);
        }

        // The loudest few knocks of this update sound.
        const size_t heard = std::min(knocks.size(), kMaxKnocksPerUpdate);
        std::partial_sort(knocks.begin(), knocks.begin() + static_cast<long>(heard), knocks.end(),
                          [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t i = 0; i < heard; ++i) PlaySound(Art().soundKnock, KnockVolume(knocks[i].first), PanAt(knocks[i].second));
    } else if (state == STATE_INTRO && stateTicks > 100) {
        // Fireworks from the corners of the intro panel.
        const int ox = (width - 400) / 2;
        // Offsets from the panel's top left, which is (113, 176) for a width of 626. Each corner
        // takes six random numbers: two for the position, one for the angle and three for the
        // colour.
        static constexpr int kCorners[4][2] = {{14, 14}, {386, 14}, {14, 233}, {386, 233}};
        for (const auto& corner : kCorners) {
            const float px = static_cast<float>(ox + corner[0] + NextRandom() % 10 - 15);
            const float py = static_cast<float>(176 + corner[1] + NextRandom() % 10 - 15);
            SpawnSparkParticle(px, py, 0.8f, 128);
        }
    }
    UpdateParticles();
    Widget::Update();
    MarkChanged();
}

}  // namespace Kesto
