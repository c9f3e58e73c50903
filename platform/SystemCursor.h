// The desktop's mouse cursor: the arrow, the text beam, the no-entry sign,
// none, and our two built-in hands (a pointing hand and a grabbing hand)
// made from 32 x 32 bit masks.
#pragma once

#include <cstdint>

namespace Kesto {

enum class CursorShape { Arrow = 0, Hand = 1, DragHand = 2, TextBeam = 3, NoEntry = 4, None = 5 };

class SystemCursor {
public:
    // Shows `shape` as the desktop cursor (None hides it). Needs SDL video.
    static void Show(CursorShape shape);
    // Frees the cursors made so far.
    static void Release();

    // The bit masks of a built-in hand: 32 rows of 4 bytes, most significant
    // bit leftmost. `data` set with `mask` set is black, `mask` alone white.
    // False for shapes that are not built in.
    static bool BuiltInMask(CursorShape shape, uint8_t data[128], uint8_t mask[128], int& hotX, int& hotY);
};

}  // namespace Kesto
