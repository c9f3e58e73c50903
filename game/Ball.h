// One ball on the board; the hero is a Ball too. Positions are the ball's
// centre in board pixels; every speed is pixels per update and every timer
// counts updates, so a recorded game replays exactly.
#pragma once

#include "graphics/Color.h"

#include <cstdint>

namespace Kesto {

// A position as the whole pixel it is drawn at, truncated toward zero. Far
// off-board positions are held at +-2^24, a range the drawing's offsets and
// translations cannot overflow (a float beyond the int range would not even
// convert).
inline int DrawPosition(double value) {
    constexpr double kLimit = 16777216.0;
    if (!(value > -kLimit)) return value != value ? 0 : -16777216;
    if (!(value < kLimit)) return 16777216;
    return static_cast<int>(value);
}

class Board;
class Graphics;
class Image;

class Ball {
public:
    // Draws two shared random numbers, eye angle first, then the blink time.
    Ball(Board* board, int x, int y, int colorIndex, int sizeKind, bool hasEyes);

    void SetColorIndex(int index);
    // The shape that tells colour index `index` apart without its colour (the
    // "ball symbols" option): seven rows of a 7 x 7 mask, '#' set; null for
    // white, which needs none.
    static const char* const* SymbolOf(int index);
    // Draws that shape centred at (cx, cy) in the graphics' colour.
    static void DrawSymbol(Graphics* g, int index, int cx, int cy);
    // The tint of colour index `index` (1 red .. 7 pink; anything else white).
    static Color ColourOf(int index);
    // Kinds 0 hero, 1 tiny, 2 normal, 3 big; anything else keeps the kind but
    // has no image and the mass of a normal ball.
    void SetSizeKind(int kind);

    void Update();
    // Contact of this ball (A) with `other` (B); not symmetric.
    void Collide(Ball* other);
    void Launch(int targetX, int targetY);
    // The speed Launch() towards (targetX, targetY) gives, in pixels an update.
    double LaunchSpeed(int targetX, int targetY) const;
    // Draws the ball tinted with its colour and faded by `alpha` (the caller
    // switches image tinting on), with its eyes once at rest.
    void Draw(Graphics* g) const;
    bool ContainsPoint(int px, int py) const;
    // Half the image width (integer division); 0 without an image.
    int Radius() const;
    // Beyond an edge by more than half the image size.
    bool IsOffBoard() const;

    Board* board;
    Image* image = nullptr;
    uint32_t colorIndex = 0;
    Color color;
    int32_t sizeKind = 0;
    int32_t age = 0;
    float x, y;
    float vx = 0, vy = 0;
    float forceX = 0, forceY = 0;
    float prevX = 0, prevY = 0;
    double mass = 1.0;
    double damping = 0.99;
    bool isHero = false;
    bool hasEyes;
    bool atRest = true;
    bool gone = false;
    double alpha = 0.1;
    double targetAlpha = 1.0;
    float eyeAngle;
    int32_t nextBlinkAge;
    int32_t blinkFrame = 0;
    int32_t blinkStep = 0;
    // The map file line the ball was read from (0: placed since), so a saved
    // map keeps each ball's comment with it.
    int32_t mapLine = 0;
};

}  // namespace Kesto
