// The per-update motion of a ball, the contact impulse between two balls and
// the hero's shot. Stored fields keep the widths the game was tuned with
// (32-bit positions and velocities, 64-bit mass, damping and alpha).
#include "game/Ball.h"

#include "app/MTRand.h"
#include "game/Blink.h"
#include "game/Board.h"
#include "game/GameArt.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

#include <cmath>

namespace Kesto {

namespace {

constexpr double kDegree = 0.017453292519943295;

struct Vec {
    double x, y;
};

// The two axis tests reject far vectors before the square root is taken. The comparison is strict,
// so a radius of 0 contains nothing, not even the zero vector.
bool WithinRadius(Vec v, double r) {
    return std::fabs(v.x) < r && std::fabs(v.y) < r && std::sqrt(v.x * v.x + v.y * v.y) < r;
}

// A zero vector comes back unchanged instead of dividing by zero, so callers must accept a
// direction of length 0.
Vec Normalize(Vec v) {
    const double length = std::sqrt(v.x * v.x + v.y * v.y);
    if (length == 0) return v;
    const double scale = 1 / length;
    return {v.x * scale, v.y * scale};
}

int WidthOf(const Image* image) { return image != nullptr ? image->width : 0; }
int HeightOf(const Image* image) { return image != nullptr ? image->height : 0; }

}  // namespace

Ball::Ball(Board* theBoard, int px, int py, int index, int kind, bool eyes)
    : board(theBoard), x(static_cast<float>(px)), y(static_cast<float>(py)), hasEyes(eyes) {
    // A whole number of degrees, turned into radians. The draw order matters: the random sequence
    // is shared, so swapping or adding draws changes everything drawn after it.
    eyeAngle = static_cast<float>((NextRandom() % 360) * M_PI / 180);
    nextBlinkAge = NextRandom() % 20;
    SetSizeKind(kind);
    SetColorIndex(index);
}

void Ball::SetColorIndex(int index) {
    colorIndex = static_cast<uint32_t>(index);
    color = ColourOf(index);
}

const char* const* Ball::SymbolOf(int index) {
    static const char* const kSymbols[7][7] = {
        {"#######", "#######", "##...##", "##...##", "##...##", "#######", "#######"},  // red: square
        {"...#...", "..###..", "..###..", ".#####.", ".#####.", "#######", "#######"},  // orange: triangle
        {"..###..", "..###..", "#######", "#######", "#######", "..###..", "..###.."},  // yellow: plus
        {"..###..", ".#####.", "#######", "#######", "#######", ".#####.", "..###.."},  // green: disc
        {"##...##", "###.###", ".#####.", "..###..", ".#####.", "###.###", "##...##"},  // light blue: cross
        {"...#...", "..###..", ".#####.", "#######", ".#####.", "..###..", "...#..."},  // blue: diamond
        {"#######", "#######", ".......", ".......", ".......", "#######", "#######"},  // pink: two bars
    };
    return index >= 1 && index <= 7 ? kSymbols[index - 1] : nullptr;
}

void Ball::DrawSymbol(Graphics* g, int index, int cx, int cy) {
    // Subtracting 3 puts the middle of the seven rows and columns on (cx, cy).
    if (const char* const* rows = SymbolOf(index)) DrawMask(g, rows, 7, cx - 3, cy - 3);
}

Color Ball::ColourOf(int index) {
    switch (index) {
        case 1:
            return Color(255, 32, 32);
        case 2:
            return Color(255, 128, 32);
        case 3:
            return Color(192, 192, 32);
        case 4:
            return Color(32, 255, 32);
        case 5:
            return Color(32, 192, 255);
        case 6:
            return Color(32, 32, 255);
        case 7:
            return Color(255, 32, 192);
        default:
            return Color(255, 255, 255);
    }
}

void Ball::SetSizeKind(int kind) {
    sizeKind = kind;
    const GameArt& art = Art();
    switch (kind) {
        case 0:
            image = art.imageBallHero;
            mass = 1.5;
            isHero = true;
            break;
        case 1:
            image = art.imageBallTiny;
            mass = 0.5;
            break;
        case 2:
            image = art.imageBallNormal;
            mass = 1.0;
            break;
        case 3:
            image = art.imageBallBig;
            mass = 1.5;
            break;
        default:
            break;
    }
}

int Ball::Radius() const { return WidthOf(image) >> 1; }

bool Ball::IsOffBoard() const {
    const int hw = WidthOf(image) >> 1;
    const int hh = HeightOf(image) >> 1;
    return x < -hw || y < -hh || x > board->width + hw || y > board->height + hh;
}

bool Ball::ContainsPoint(int px, int py) const {
    return WithinRadius({static_cast<double>(x - static_cast<float>(px)), static_cast<double>(y - static_cast<float>(py))},
                        Radius());
}

// The launch speed is a fiftieth of the distance, replacing any earlier velocity. With damping at
// 0.99 an unhindered ball rolls about 100 times its launch speed, so roughly twice the distance: a
// target 100 pixels away gives 2 pixels an update and a roll of nearly 200.
void Ball::Launch(int targetX, int targetY) {
    vx = (static_cast<float>(targetX) - x) * 0.02f;
    vy = (static_cast<float>(targetY) - y) * 0.02f;
    atRest = false;
}

double Ball::LaunchSpeed(int targetX, int targetY) const {
    // The very float arithmetic of Launch(), so what is shown is what is shot.
    const float launchX = (static_cast<float>(targetX) - x) * 0.02f;
    const float launchY = (static_cast<float>(targetY) - y) * 0.02f;
    return std::sqrt(static_cast<double>(launchX) * launchX + static_cast<double>(launchY) * launchY);
}

// Forces enter the velocity first, then the ball moves, then damping applies. Forces are cleared
// on each update, so a lasting push has to be added again every time.
void Ball::Update() {
    ++age;
    vx = static_cast<float>(vx + forceX / mass);
    vy = static_cast<float>(vy + forceY / mass);
    forceX = forceY = 0;
    // Collide() compares these with the current positions to find how fast two balls closed in.
    prevX = x;
    prevY = y;
    x += vx;
    y += vy;

    if (!atRest) {
        if (x > 0 && x < board->width && y > 0 && y < board->height) {
            vx = static_cast<float>(vx * damping);
            vy = static_cast<float>(vy * damping);
            // The direction is taken before the velocity is cleared, so the resting eyes look the
            // way the ball was rolling.
            if (WithinRadius({vx, vy}, 0.01)) {
                const Vec e = Normalize({vx, vy});
                vx = vy = 0;
                atRest = true;
                eyeAngle = static_cast<float>(std::atan2(-e.y, e.x));
            }
        } else {
            // Past an edge balls speed up and leave rather than creep back.
            vx = static_cast<float>(vx * (2 - damping));
            vy = static_cast<float>(vy * (2 - damping));
        }
    } else if (hasEyes) {
        eyeAngle = static_cast<float>(eyeAngle + (NextRandom() % 3 - 1) * kDegree);
    }

    // Alpha is tested before it is stepped below, so a ball whose fade reaches 0 in this update is
    // marked gone in the next one.
    if (IsOffBoard() || alpha <= 0) gone = true;

    // Each step is clamped to the target, so alpha lands on it exactly and the comparison settles.
    // Fading in from 0.1 to 1 takes about 45 updates.
    if (alpha != targetAlpha) {
        if (alpha < targetAlpha) {
            alpha = alpha + 0.02 >= targetAlpha ? targetAlpha : alpha + 0.02;
        } else {
            alpha = alpha - 0.02 <= targetAlpha ? targetAlpha : alpha - 0.02;
        }
    }

    // Separate statements fix the order of the two draws, x before y; as arguments of one call
    // their order would be unspecified.
    if (!atRest && board->LogicClock() % 3 == 0) {
        const float px = x + static_cast<float>(NextRandom() % 10 - 5 - 10);
        const float py = y + static_cast<float>(NextRandom() % 10 - 5 - 10);
        board->SpawnParticle(px, py, 0.2f, Color(color.red, color.green, color.blue, isHero ? 128 : 64));
    }

    if (hasEyes) {
        // The first blink falls due within the first 20 updates, later ones 200 to 399 updates
        // apart.
        if (age >= nextBlinkAge) {
            blinkStep = 1;
            nextBlinkAge = age + 200 + NextRandom() % 200;
        }
        if (blinkStep != 0 && age % 5 == 0) {
            StepBlink(blinkFrame, blinkStep, Art().imageEyes != nullptr ? Art().imageEyes->celColumns : 1);
        }
    }
}

void Ball::Collide(Ball* other) {
    if (board->editMode) return;
    Ball& a = *this;
    Ball& b = *other;
    // The widths are added before halving, so two balls 15 pixels wide touch below 15 pixels,
    // where adding their Radius() values would give 14.
    const int r = (WidthOf(a.image) + WidthOf(b.image)) >> 1;
    const Vec d{static_cast<double>(b.x - a.x), static_cast<double>(b.y - a.y)};
    // Points from A to B. With coinciding centres it is zero, so the contact wakes both balls but
    // pushes neither.
    const Vec n = Normalize(d);

    if (WithinRadius(d, r)) {
        if (board->vanishOnTouch && !b.isHero) {
            b.targetAlpha = 0;
            return;
        }
        const double px = static_cast<double>(a.prevX) - b.prevX;
        const double py = static_cast<double>(a.prevY) - b.prevY;
        const double p = std::sqrt(px * px + py * py);
        const double c = std::sqrt(d.x * d.x + d.y * d.y);
        // The impulse grows with the change in distance since the previous positions. From 30 to
        // 28 pixels u is 8; with both masses 1, k is 0.25 and each ball gains 2 pixels an update.
        double u = 4 * std::fabs(p - c);
        // An unchanged distance, as when both balls move in step, would give no impulse and leave
        // them overlapping.
        if (u == 0) u = 4;
        board->NoteKnock(u, (static_cast<double>(a.x) + b.x) / 2);
        const double k = 0.5 / (a.mass + b.mass);
        double mB = b.mass;
        // Only A's recoil uses the halved mass; k and B's push keep the full one. For a hero of
        // 1.5 against a ball of 1 with u at 8, the recoil drops from 1.6 to 0.8 while B still gets
        // 2.4.
        if (a.isHero && board->heavyHero) mB /= 2;

        a.vx += static_cast<float>(-n.x * (k * mB * u));
        a.vy += static_cast<float>(-n.y * (k * mB * u));
        a.atRest = false;
        const float pushX = static_cast<float>(n.x * (k * a.mass * u));
        const float pushY = static_cast<float>(n.y * (k * a.mass * u));
        b.vx += pushX;
        b.vy += pushY;
        b.atRest = false;
        if (a.isHero && board->sharedPush) {
            for (Ball* ball : board->balls) {
                // B already has this push from above.
                if (ball == &b) continue;
                ball->vx += pushX;
                ball->vy += pushY;
                ball->atRest = false;
            }
        }
    } else if (board->repelField && a.isHero) {
        const double dist = std::sqrt(d.x * d.x + d.y * d.y);
        if (dist < 200) {
            // The force fades linearly from 0.1 at the centre to 0 at 200 pixels, being 0.05 at
            // 100. It is stored, not applied: B's next Update() divides it by B's mass.
            b.forceX = static_cast<float>(b.forceX + n.x * (0.1 - 0.0005 * dist));
            b.forceY = static_cast<float>(b.forceY + n.y * (0.1 - 0.0005 * dist));
            b.atRest = false;
        }
    }
}

}  // namespace Kesto
