// A fading star sprite trailing a moving ball or thrown by the intro's
// fireworks. Stored by value in the board's particle array.
#pragma once

#include "graphics/Color.h"

namespace Kesto {

struct Particle {
    float x = 0, y = 0;    // top-left position of the star cel
    float vx = 0, vy = 0;  // velocity per update
    Color color;           // tint; its alpha fades
    int frame = 0;         // cel of "imageParticleStar"
    int age = 0;           // updates since creation
};

}  // namespace Kesto
