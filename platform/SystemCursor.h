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
    // The window's own colour cursor (the program's pointer picture) was put in
    // place or taken away. While it is there, hiding the desktop's cursor with
    // Show(None) leaves it shown: it is the program's pointer, not the
    // desktop's, and hiding it would leave no pointer at all.
    static void NoteColourCursor(bool inPlace);
    // Shows or hides whatever cursor is in place, in step with Show().
    static void SetVisible(bool visible);
    // Frees the cursors made so far.
    static void Release();

    // The bit masks of a built-in hand: 32 rows of 4 bytes, most significant
    // bit leftmost. `data` set with `mask` set is black, `mask` alone white.
    // False for shapes that are not built in.
    static bool BuiltInMask(CursorShape shape, uint8_t data[128], uint8_t mask[128], int& hotX, int& hotY);
};

}  // namespace Kesto
