/*
 * Shows a scrolling column of text rows and tracks one selected row. Clicks and the movement keys
 * go through Select(), which clamps the index and scrolls just far enough to show it, while the
 * wheel moves the view alone and can leave the selection outside it. Drawing and hit testing share
 * the row height and the two-pixel top margin, so these must change together.
 */
#include "widgets/ListBox.h"

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "platform/WindowMessage.h"
#include "widgets/WidgetManager.h"

#include <algorithm>

namespace Kesto {

ListBox::ListBox() {
    colors = {Color(255, 255, 255), Color(64, 64, 64), Color(0, 0, 0), Color(49, 106, 197),
              Color(255, 255, 255)};
}

ListBox::~ListBox() {
    delete font;
}

void ListBox::MakeFont() {
    if (font == nullptr) font = MakeSysFont("Tahoma", 8, 0, false);
}

void ListBox::SetItems(std::vector<std::string> newItems) {
    items = std::move(newItems);
    // Index 5 becomes 2 when three lines are left, and -1 becomes 0, so a filled list has a
    // selection.
    selected = items.empty() ? -1 : std::min(std::max(selected, 0), static_cast<int>(items.size()) - 1);
    topRow = 0;
    Invalidate();
}

void ListBox::SetFont(Font* newFont) {
    delete font;
    font = newFont != nullptr ? newFont->Duplicate() : nullptr;
    Invalidate();
}

int ListBox::RowHeight() {
    MakeFont();
    return font != nullptr ? std::max(font->GetHeight(), 1) + 2 : 16;
}

int ListBox::VisibleRows() {
    // Two pixels are kept free at top and bottom: height 100 and rows of 16 give 96 / 16 = 6. The
    // minimum of one keeps the scrolling sums valid in a very low box.
    return std::max((height - 4) / RowHeight(), 1);
}

int ListBox::RowAt(int my) {
    // Tested first because integer division rounds toward zero and would count the margin as the
    // first row.
    if (my < 2) return -1;
    const int row = topRow + (my - 2) / RowHeight();
    return row < static_cast<int>(items.size()) ? row : -1;
}

void ListBox::Select(int index) {
    if (items.empty()) return;
    selected = std::clamp(index, 0, static_cast<int>(items.size()) - 1);
    // Keep the selection in view.
    if (selected < topRow) topRow = selected;
    // Makes the selection the last visible row: with six rows in view from 0, selecting 8 gives 8
    // - 6 + 1 = 3.
    if (selected >= topRow + VisibleRows()) topRow = selected - VisibleRows() + 1;
    Invalidate();
}

void ListBox::Draw(Graphics* g) {
    MakeFont();
    g->SetColor(GetColor(0));
    g->FillRect(0, 0, width, height);
    g->SetColor(GetColor(1));
    g->DrawRect(0, 0, width - 1, height - 1);
    if (font == nullptr) return;
    g->SetFont(font);
    const int rowHeight = RowHeight();
    const int rows = VisibleRows();
    for (int i = 0; i < rows && topRow + i < static_cast<int>(items.size()); ++i) {
        const int row = topRow + i;
        const int top = 2 + i * rowHeight;
        if (row == selected) {
            g->SetColor(GetColor(3));
            g->FillRect(2, top, width - 4, rowHeight);
            g->SetColor(GetColor(4));
        } else {
            g->SetColor(GetColor(2));
        }
        g->DrawString(items[static_cast<size_t>(row)], 4, top + 1 + font->GetAscent());
    }
}

void ListBox::MouseDown(int mx, int my, int clickCode) {
    Widget::MouseDown(mx, my, clickCode);
    if (manager != nullptr) manager->SetFocus(this);
    const int row = RowAt(my);
    if (row < 0) return;
    Select(row);
    // Runs after Select(), so the callback already finds the row selected.
    if (clickCode == 2 && onActivate) onActivate(row);
}

void ListBox::MouseWheel(int delta) {
    // Scrolling stops with the last page full: ten lines and six visible rows give 4.
    const int last = std::max(static_cast<int>(items.size()) - VisibleRows(), 0);
    topRow = std::clamp(topRow - delta, 0, last);
    Invalidate();
}

void ListBox::KeyDown(int keyCode) {
    switch (keyCode) {
        case VK_UP:
            Select(selected - 1);
            break;
        case VK_DOWN:
            Select(selected + 1);
            break;
        case VK_HOME:
            Select(0);
            break;
        case VK_END:
            Select(static_cast<int>(items.size()) - 1);
            break;
        case VK_RETURN:
            if (selected >= 0 && onActivate) onActivate(selected);
            break;
        case VK_ESCAPE:
            if (onEscape) onEscape();
            break;
        default:
            break;
    }
}

}  // namespace Kesto
