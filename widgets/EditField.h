// A one-line text field: typed characters are inserted at the caret, the
// whole text can be selected (typing then replaces it), Backspace, Delete,
// the arrows, Home and End edit and move; Enter and Escape are reported.
// Drawn in the toolkit's plain style: a white box with a dark border, the
// text in black, the selection inverted and a caret while it has the focus.
//
// Colour table: 0 background, 1 border, 2 text, 3 selection.
#pragma once

#include "widgets/Widget.h"

#include <functional>
#include <string>

namespace Kesto {

class Font;

class EditField : public Widget {
public:
    EditField();
    ~EditField() override;

    void SetText(const std::string& newText, bool selectAll);
    const std::string& GetText() const { return text; }
    /// Keeps a duplicate of the font given.
    void SetFont(Font* newFont);

    void Draw(Graphics* g) override;
    void KeyChar(char c) override;
    void KeyDown(int keyCode) override;
    void MouseDown(int mx, int my, int clickCode) override;
    bool AcceptsFocus() override { return true; }
    void OnFocusGained() override;
    void OnFocusLost() override;

    std::string text;
    size_t caret = 0;
    bool allSelected = false;
    size_t maxLength = 255;
    Font* font = nullptr;  // owned; made on first use
    std::function<void()> onEnter;
    std::function<void()> onEscape;

private:
    void Changed();
};

}  // namespace Kesto
