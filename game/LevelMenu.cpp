/*
 * Lists the levels in a dialog and reports the one picked by mouse or keyboard. Drawing, hit
 * testing and the scrollbar all work from topRow and VisibleRows(), so a row is hit exactly where
 * it is painted. Clicks and Enter both end in Choose(), which either leaves a note about a locked
 * level or closes the dialog and then calls onChoose. The pointer's row and the keyboard's row are
 * kept apart, and both are highlighted.
 */
#include "game/LevelMenu.h"

#include "graphics/Font.h"
#include "game/GameArt.h"
#include "graphics/Graphics.h"
#include "platform/WindowMessage.h"
#include "base/StringUtil.h"

#include <algorithm>

namespace Kesto {

LevelMenu::LevelMenu(std::vector<Entry> list, std::function<void(int level)> choose)
    : Dialog(Art().imageDialog, Art().imageDialogBtn, kDialogId, true, "Levels", "", "Cancel", 3),
      entries(std::move(list)),
      onChoose(std::move(choose)) {
    UseGameFonts(this);
    // The last open entry wins; with none open, selected stays -1, which Choose() refuses.
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        if (entries[static_cast<size_t>(i)].open) selected = i;
    }
    // The size is set before scrolling because VisibleRows() works from the height.
    Resize((800 - kWidth) / 2, (600 - kHeight) / 2, kWidth, kHeight);
    // The highest open level is in view.
    Scroll(selected - VisibleRows() + 1);
}

void LevelMenu::DrawStar(Graphics* g, int cx, int cy, bool filled) {
    static const char* const kShape[] = {"....#....", "....#....", "...###...", "#########", ".#######.",
                                         "..#####..", "..##.##..", ".##...##.", "##.....##"};
    g->SetColor(filled ? Color(255, 210, 60) : Color(90, 96, 120));
    // The mask is 9 pixels square, so starting 4 left and 4 up puts its middle pixel on (cx, cy).
    // Both looks use the same mask and differ in colour alone.
    DrawMask(g, kShape, 9, cx - 4, cy - 4);
}

int LevelMenu::VisibleRows() const {
    const int bottom = height - textInsetBottom - 30 - 12;
    // With a bottom inset of 20, bottom is 408 and (408 - 64) / 24 gives 14 rows. At least one row
    // is reported even in a tiny box, which keeps the track taller than the thumb's 16 pixel
    // minimum.
    return std::max(1, (bottom - kListTop) / kRowHeight);
}

Rect LevelMenu::ScrollTrack() const {
    return Rect(width - textInsetRight - kBarWidth, kListTop, kBarWidth, VisibleRows() * kRowHeight);
}

Rect LevelMenu::ScrollThumb() const {
    const Rect track = ScrollTrack();
    const int count = std::max(1, static_cast<int>(entries.size()));
    const int rows = VisibleRows();
    // The thumb's share of the track is the visible share of the list: 10 rows of 40 on a 240
    // pixel track give 60 pixels. The minimum keeps it large enough to grab in a very long list.
    const int thumb = std::clamp(track.height * rows / count, 16, track.height);
    const int most = std::max(1, count - rows);
    // The thumb travels over what the track has left: with 180 pixels free and topRow 15 of 30, it
    // sits 90 down. most is at least 1, so a list that fits does not divide by zero.
    return Rect(track.x, track.y + (track.height - thumb) * std::min(topRow, most) / most, track.width,
                thumb);
}

void LevelMenu::ScrollTo(int my) {
    const Rect track = ScrollTrack();
    const Rect thumb = ScrollThumb();
    const int count = static_cast<int>(entries.size());
    const int most = std::max(0, count - VisibleRows());
    const int span = std::max(1, track.height - thumb.height);
    // The inverse of ScrollThumb(), with half a span added to round to the nearest row. On a 240
    // pixel track with a 60 pixel thumb and 30 hidden rows, a pointer 120 down gives (90 * 30 +
    // 90) / 180 = 15. The product is taken in 64 bits so that a far-off pointer cannot overflow
    // it.
    const int row =
        static_cast<int>((static_cast<int64_t>(my - track.y - thumb.height / 2) * most + span / 2) / span);
    topRow = std::clamp(row, 0, most);
    Invalidate();
}

int LevelMenu::EntryAt(int mx, int my) const {
    const int right = width - textInsetRight - (HasScrollbar() ? kBarWidth + 4 : 0);
    // Points above the list are turned away before the division, which rounds towards zero and
    // would count the 23 pixels above it as row 0.
    if (mx < textInsetLeft || mx >= right || my < kListTop) return -1;
    const int row = (my - kListTop) / kRowHeight;
    if (row >= VisibleRows()) return -1;
    const int index = topRow + row;
    return index < static_cast<int>(entries.size()) ? index : -1;
}

void LevelMenu::Scroll(int rows) {
    const int most = std::max(0, static_cast<int>(entries.size()) - VisibleRows());
    topRow = std::clamp(topRow + rows, 0, most);
}

bool LevelMenu::Choose(int index) {
    // result leaves -1 with the first valid choice, so a second click or Enter cannot start
    // another level.
    if (index < 0 || index >= static_cast<int>(entries.size()) || result != -1) return false;
    if (!entries[static_cast<size_t>(index)].open) {
        // Said above the list until the pointer or the keys move on.
        const int number = entries[static_cast<size_t>(index)].number;
        lockedNote = FormatText("Level %d is locked: win level %d first", number, number - 1);
        Invalidate();
        return false;
    }
    result = 1;
    const int level = entries[static_cast<size_t>(index)].number;
    // Closing first: the choice may replace the screen this dialog lies on.
    if (host.close) host.close(dialogId);
    if (onChoose) onChoose(level);
    return true;
}

void LevelMenu::Draw(Graphics* g) {
    Dialog::Draw(g);
    Font* font = textFont;
    if (font == nullptr) return;
    g->SetFont(font);
    const int rows = VisibleRows();
    const int left = textInsetLeft, right = width - textInsetRight - (HasScrollbar() ? kBarWidth + 4 : 0);
    for (int row = 0; row < rows; ++row) {
        const int index = topRow + row;
        if (index >= static_cast<int>(entries.size())) break;
        const Entry& entry = entries[static_cast<size_t>(index)];
        const int top = kListTop + row * kRowHeight;
        if (entry.open && (index == hoverRow || index == selected)) {
            g->SetColor(Color(255, 255, 255, index == hoverRow ? 56 : 32));
            g->FillRect(left, top, right - left, kRowHeight);
        }
        // Centres the capitals' height in the row, then lifts it by 2: an ascent of 14 puts the
        // baseline 17 pixels below the row's top.
        const int base = top + (kRowHeight + font->GetAscent()) / 2 - 2;
        g->SetColor(entry.open ? (index == hoverRow ? Color(0, 255, 0) : Color(230, 236, 255)) : Color(120, 128, 150));
        g->DrawString(FormatText("%d", entry.number), left + 8, base);
        g->DrawString(entry.name, left + 56, base);
        if (!entry.open) {
            const std::string locked = "locked";
            g->DrawString(locked, right - 8 - font->StringWidth(locked), base);
        } else if (entry.stars > 0) {
            for (int star = 0; star < 3; ++star) {
                // Earned stars come first: a result of 2 gives two gold and one grey. A level
                // without stars shows none at all.
                DrawStar(g, right - 48 + star * 14, top + kRowHeight / 2, star < entry.stars);
            }
        }
    }
    if (HasScrollbar()) {
        const Rect track = ScrollTrack(), thumb = ScrollThumb();
        g->SetColor(Color(255, 255, 255, 40));
        g->FillRect(track);
        g->SetColor(Color(200, 210, 240, draggingBar ? 230 : 170));
        g->FillRect(thumb);
    }
    // The note and the position share one line above the list, and the note has priority.
    // Otherwise a list that does not fit shows its range, such as "6-15 of 40" for topRow 5 and 10
    // rows.
    if (!lockedNote.empty()) {
        g->SetColor(Color(255, 210, 120));
        g->DrawString(lockedNote, left, kListTop - 8);
    } else if (topRow > 0 || topRow + rows < static_cast<int>(entries.size())) {
        g->SetColor(Color(160, 170, 200));
        const std::string where = FormatText("%d-%d of %d", topRow + 1,
                                             std::min(topRow + rows, static_cast<int>(entries.size())),
                                             static_cast<int>(entries.size()));
        g->DrawString(where, right - font->StringWidth(where), kListTop - 8);
    }
}

void LevelMenu::MouseDown(int mx, int my, int clickCode) {
    const Rect track = ScrollTrack();
    if (HasScrollbar() && mx >= track.x && mx < track.x + track.width && my >= track.y &&
        my < track.y + track.height) {
        // Click code 1 starts a drag; other codes on the track still jump there once.
        draggingBar = clickCode == 1;
        ScrollTo(my);
        return;
    }
    const int index = EntryAt(mx, my);
    if (index >= 0) {
        // Remembered so that MouseMove() keeps the locked note while the pointer stays on this
        // row.
        noteRow = index;
        if (clickCode == 1 || clickCode == 2) Choose(index);
        return;
    }
    Dialog::MouseDown(mx, my, clickCode);
}

void LevelMenu::MouseMove(int mx, int my) {
    Dialog::MouseMove(mx, my);
    const int index = EntryAt(mx, my);
    // Locked rows count as no hover, so they get neither the highlight nor the hand cursor.
    const int hover = index >= 0 && entries[static_cast<size_t>(index)].open ? index : -1;
    if (index != noteRow && !lockedNote.empty()) {
        lockedNote.clear();
        Invalidate();
    }
    if (hover != hoverRow) {
        hoverRow = hover;
        SetHandCursor(hover >= 0);
        Invalidate();
    }
}

void LevelMenu::MouseLeave() {
    Dialog::MouseLeave();
    if (hoverRow >= 0) SetHandCursor(false);
    hoverRow = -1;
    Invalidate();
}

void LevelMenu::MouseDrag(int mx, int my) {
    // The pointer may stray sideways off the bar during a drag: only its height matters, and
    // ScrollTo() clamps that.
    if (draggingBar) {
        ScrollTo(my);
        return;
    }
    Dialog::MouseDrag(mx, my);
}

void LevelMenu::MouseUp(int mx, int my) {
    if (draggingBar) {
        draggingBar = false;
        Invalidate();
        return;
    }
    Dialog::MouseUp(mx, my);
}

void LevelMenu::MouseWheel(int delta) {
    // A positive delta moves towards the start of the list, three rows a unit.
    Scroll(-delta * 3);
    Invalidate();
}

void LevelMenu::KeyDown(int key) {
    lockedNote.clear();
    const int count = static_cast<int>(entries.size());
    auto step = [&](int by) {
        // The clamp lets Home and End pass the whole count as their step. An empty list gives 0,
        // and the loop below then reads no entry.
        int next = std::clamp(selected + by, 0, std::max(0, count - 1));
        // Locked levels cannot be selected.
        while (next > 0 && !entries[static_cast<size_t>(next)].open) --next;
        selected = next;
        // Scrolls just far enough to show the selection: with 10 rows from topRow 0, selecting
        // index 12 moves topRow to 3.
        if (selected < topRow) topRow = selected;
        if (selected >= topRow + VisibleRows()) topRow = selected - VisibleRows() + 1;
        Invalidate();
    };
    if (key == VK_UP) {
        step(-1);
    } else if (key == VK_DOWN) {
        step(1);
    } else if (key == VK_PRIOR) {
        step(-VisibleRows());
    } else if (key == VK_NEXT) {
        step(VisibleRows());
    } else if (key == VK_HOME) {
        step(-count);
    } else if (key == VK_END) {
        step(count);
    } else if (key == VK_RETURN) {
        Choose(selected);
    } else if (key == VK_ESCAPE) {
        if (result == -1 && host.close) host.close(dialogId);
    } else {
        Dialog::KeyDown(key);
    }
}

}  // namespace Kesto
