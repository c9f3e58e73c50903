// The level menu: a modal dialog in the game's dialog art listing the levels
// by number and name. Levels the player has reached can be chosen (a click,
// or the arrows and Enter); the others are shown locked. The wheel and the
// arrows (Page Up/Down, Home and End too) scroll a list longer than the box; "Cancel" and Escape close it.
#pragma once

#include "widgets/Dialog.h"

#include <functional>
#include <string>
#include <vector>

namespace Kesto {

class LevelMenu : public Dialog {
public:
    static constexpr int kDialogId = 101;
    static constexpr int kWidth = 460, kHeight = 470;
    static constexpr int kRowHeight = 24;
    static constexpr int kListTop = 64;

    struct Entry {
        int number;
        std::string name;
        bool open;
        int stars = 0;  // the best result's, 0 when not won
    };

    // `onChoose` receives the number of the level chosen.
    LevelMenu(std::vector<Entry> entries, std::function<void(int level)> onChoose);

    void Draw(Graphics* g) override;
    void MouseDown(int mx, int my, int clickCode) override;
    void MouseMove(int mx, int my) override;
    void MouseLeave() override;
    void MouseWheel(int delta) override;
    void MouseDrag(int mx, int my) override;
    void MouseUp(int mx, int my) override;
    using Dialog::MouseUp;
    void KeyDown(int key) override;
    bool AcceptsFocus() override { return true; }

    // Rows that fit between the title and the button.
    int VisibleRows() const;
    // A list longer than the box has a scrollbar at its right: its track
    // (dialog-relative) and its thumb within it.
    bool HasScrollbar() const { return static_cast<int>(entries.size()) > VisibleRows(); }
    Rect ScrollTrack() const;
    Rect ScrollThumb() const;
    static constexpr int kBarWidth = 10;
    // Scrolls so the thumb's middle is at dialog-relative y.
    void ScrollTo(int my);
    // A small star centred at (cx, cy), filled or only outlined in grey.
    static void DrawStar(Graphics* g, int cx, int cy, bool filled);
    // The entry under dialog-relative y, or -1.
    int EntryAt(int mx, int my) const;
    void Scroll(int rows);
    // Chooses entry `index` when it is open; false when locked or missing.
    bool Choose(int index);

    std::vector<Entry> entries;
    int topRow = 0;
    int hoverRow = -1;
    // The keyboard's row: starts at the highest open level.
    int selected = -1;
    // Why the locked level last clicked cannot be played ("" none), and its row.
    std::string lockedNote;
    int noteRow = -1;
    // A press on the scrollbar drags it until released.
    bool draggingBar = false;

private:
    std::function<void(int)> onChoose;
};

}  // namespace Kesto
