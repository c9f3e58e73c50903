/*
 * Hands out the one shared set of art handles, dresses dialogs in its fonts and paints small
 * shapes from whole-pixel rows.
 */
#include "game/GameArt.h"

#include "graphics/Graphics.h"
#include "widgets/Dialog.h"

namespace Kesto {

GameArt& Art() {
    static GameArt art;
    return art;
}

void DrawMask(Graphics* g, const char* const* rows, int size, int left, int top) {
    for (int row = 0; row < size; ++row) {
        for (int col = 0; col < size;) {
            if (rows[row][col] != '#') {
                ++col;
                continue;
            }
            int end = col;
            while (end < size && rows[row][end] == '#') ++end;
            // Each run of '#' becomes one rectangle: "##.##" takes two fills.
            g->FillRect(left + col, top + row, end - col, 1);
            col = end;
        }
    }
}

int DiscHalfWidth(int radius, int dy) {
    // Radius 5 at dy 3 stops at 4, since 16 + 9 fits 25 but 25 + 9 does not.
    int half = -1;
    while ((half + 1) * (half + 1) + dy * dy <= radius * radius) ++half;
    return half;
}

void UseGameFonts(Dialog* dialog) {
    const GameArt& art = Art();
    if (art.fontNolt == nullptr) return;
    dialog->SetTitleFont(art.fontShow != nullptr ? art.fontShow : art.fontNolt);
    dialog->SetTextFont(art.fontNolt);
    dialog->SetButtonLabelFont(art.fontNolt);
}

}  // namespace Kesto
