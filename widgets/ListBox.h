// A list of text lines, one selectable: a click selects a line, a double
// click (or Enter) activates it, the arrows move the selection and the wheel
// scrolls. Drawn in the toolkit's plain style: white, a dark border, the
// selected line inverted.
//
// Colour table: 0 background, 1 border, 2 text, 3 selection, 4 selected text.
#pragma once

#include "widgets/Widget.h"

#include <functional>
#include <string>
#include <vector>

namespace Kesto {

class Font;

/// A list of text lines, one selectable: a click selects a line, a double
/// click (or Enter) activates it, the arrows move the selection and the wheel
/// scrolls. Colour table: 0 background, 1 border, 2 text, 3 selection,
/// 4 selected text.
class ListBox : public Widget {
public:
    ListBox();
    ~ListBox() override;

    /// Replaces the lines and scrolls to the top; the selection stays at its
    /// index, kept within the new lines (-1 when there are none).
    void SetItems(std::vector<std::string> newItems);
    /// Keeps a duplicate of the font given.
    void SetFont(Font* newFont);
    /// A line's height in pixels, from the font.
    int RowHeight();
    /// Lines that fit in the box.
    int VisibleRows();
    /// The line at widget-relative y, or -1.
    int RowAt(int my);

    void Draw(Graphics* g) override;
    void MouseDown(int mx, int my, int clickCode) override;
    void MouseWheel(int delta) override;
    void KeyDown(int keyCode) override;
    bool AcceptsFocus() override { return true; }

    /// The lines.
    std::vector<std::string> items;
    /// The selected line; -1 for none.
    int selected = -1;
    /// The first line shown.
    int topRow = 0;
    /// Owned; made on first use.
    Font* font = nullptr;  // owned; made on first use
    /// A line was activated (double click or Enter); unset does nothing.
    std::function<void(int index)> onActivate;
    /// Escape was typed; unset does nothing.
    std::function<void()> onEscape;

private:
    void Select(int index);
    void MakeFont();
};

}  // namespace Kesto
