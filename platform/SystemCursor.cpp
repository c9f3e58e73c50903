/*
 * Puts a mouse cursor on screen for a requested shape, either one of two hands drawn here as text
 * or one of SDL's system cursors. Show() builds a cursor on first use, keeps it in a shared table
 * and reuses it until Release() empties the table. A shared flag remembers whether a colour cursor
 * set elsewhere is in place, which decides whether the "no shape" request hides the pointer.
 * Show() and SetVisible() do nothing until SDL's video is initialised.
 */
#include "platform/SystemCursor.h"

#include <SDL.h>

#include <cstring>

namespace Kesto {

namespace {

// 'X' black outline, '.' white fill, anything else transparent. The hot spot
// of the pointing hand is its fingertip (11, 4); of the grabbing hand the
// middle of the knuckles (15, 10).
constexpr const char* kHand[] = {
    "", "", "", "",
    "           XX",
    "          X..X",
    "          X..X",
    "          X..X",
    "          X..X",
    "          X..XXX",
    "          X..X..XXX",
    "          X..X..X..XX",
    "       XX X..X..X..X.X",
    "      X..XX........X.X",
    "      X...X..........X",
    "       X...X.........X",
    "        X............X",
    "        X...........X",
    "         X..........X",
    "         X.........X",
    "          X........X",
    "          X........X",
    "          XXXXXXXXXX",
};

constexpr const char* kDragHand[] = {
    "", "", "", "", "", "", "", "",
    "           XX XX XX",
    "          X..X..X..XX",
    "        XXX..X..X..X.X",
    "       X..X........X.X",
    "       X.............X",
    "        X............X",
    "        X...........X",
    "         X..........X",
    "         X.........X",
    "          X........X",
    "          X........X",
    "          XXXXXXXXXX",
};

// Packs the text rows into SDL's 32 x 32 cursor format: one bit per pixel, four bytes per row,
// leftmost pixel in the highest bit. The pixel at (11, 4) lands in byte 4 * 4 + 11 / 8 = 17 as bit
// 0x80 >> 3 = 0x10. Short or absent rows stay transparent because both buffers start zeroed.
template <size_t N>
void Rasterise(const char* const (&rows)[N], uint8_t data[128], uint8_t mask[128]) {
    std::memset(data, 0, 128);
    std::memset(mask, 0, 128);
    for (size_t y = 0; y < N && y < 32; ++y) {
        for (size_t x = 0; x < 32 && rows[y][x] != '\0'; ++x) {
            const char c = rows[y][x];
            if (c != 'X' && c != '.') continue;
            const size_t byte = y * 4 + x / 8;
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            mask[byte] |= bit;
            // With the mask bit set, a data bit of 1 shows black and 0 shows white.
            if (c == 'X') data[byte] |= bit;
        }
    }
}

// Indexed by the numeric value of CursorShape, so each shape that reaches the table needs a value
// below 6.
SDL_Cursor* gCursors[6] = {};
// The window's own colour cursor is the one in place (see NoteColourCursor).
bool gColourCursor = false;

}  // namespace

// The hot spots are tied to the drawings: adding or removing a leading empty row or column means
// moving them too. On false the outputs are untouched, and Show() takes a system cursor instead.
bool SystemCursor::BuiltInMask(CursorShape shape, uint8_t data[128], uint8_t mask[128], int& hotX, int& hotY) {
    if (shape == CursorShape::Hand) {
        Rasterise(kHand, data, mask);
        hotX = 11;
        hotY = 4;
        return true;
    }
    if (shape == CursorShape::DragHand) {
        Rasterise(kDragHand, data, mask);
        hotX = 15;
        hotY = 10;
        return true;
    }
    return false;
}

void SystemCursor::Show(CursorShape shape) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    // Returns before the flag is cleared, so repeated None requests keep a colour cursor visible.
    if (shape == CursorShape::None) {
        SetVisible(gColourCursor);
        return;
    }
    gColourCursor = false;  // a shape of the desktop's replaces the picture
    const int index = static_cast<int>(shape);
    if (gCursors[index] == nullptr) {
        uint8_t data[128], mask[128];
        int hotX = 0, hotY = 0;
        if (BuiltInMask(shape, data, mask, hotX, hotY)) {
            gCursors[index] = SDL_CreateCursor(data, mask, 32, 32, hotX, hotY);
        } else {
            SDL_SystemCursor system = SDL_SYSTEM_CURSOR_ARROW;
            if (shape == CursorShape::TextBeam) system = SDL_SYSTEM_CURSOR_IBEAM;
            if (shape == CursorShape::NoEntry) system = SDL_SYSTEM_CURSOR_NO;
            gCursors[index] = SDL_CreateSystemCursor(system);
        }
    }
    // If creation failed, the previous cursor stays in place and the next Show() of this shape
    // tries again.
    if (gCursors[index] != nullptr) SDL_SetCursor(gCursors[index]);
    SetVisible(true);
}

// Only records the state; visibility changes at the next Show(). Any shape but None clears it, so
// it must be noted again after the colour cursor returns.
void SystemCursor::NoteColourCursor(bool inPlace) {
    gColourCursor = inPlace;
}

void SystemCursor::SetVisible(bool visible) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    // Asked of SDL each time: another part of the program may have changed it.
    const bool shown = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    if (shown != visible) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SystemCursor::Release() {
    for (SDL_Cursor*& cursor : gCursors) {
        if (cursor != nullptr) SDL_FreeCursor(cursor);
        // The emptied slot lets a later Show() build the cursor anew instead of using a freed one.
        cursor = nullptr;
    }
}

}  // namespace Kesto
