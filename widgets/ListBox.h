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

class ListBox : public Widget {
public:
    ListBox();
    ~ListBox() override;

    void SetItems(std::vector<std::string> newItems);
    /// Keeps a duplicate of the font given.
    void SetFont(Font* newFont);
    int RowHeight();
    int VisibleRows();
    /// The line at widget-relative y, or -1.
    int RowAt(int my);

    void Draw(Graphics* g) override;
    void MouseDown(int mx, int my, int clickCode) override;
    void MouseWheel(int delta) override;
    void KeyDown(int keyCode) override;
    bool AcceptsFocus() override { return true; }

    std::vector<std::string> items;
    int selected = -1;
    int topRow = 0;
    Font* font = nullptr;  // owned; made on first use
    std::function<void(int index)> onActivate;
    std::function<void()> onEscape;

private:
    void Select(int index);
    void MakeFont();
};

}  // namespace Kesto
