// A one-line text field: typed characters are inserted at the caret, the
// whole text can be selected (typing then replaces it), Backspace, Delete,
// the arrows, Home and End edit and move; Enter and Escape are reported.
// The text is UTF-8 and the caret moves and deletes by character; typed
// characters come as the bytes of their UTF-8 form (as demos record them)
// and are put together here.
// Drawn in the toolkit's plain style: a white box with a dark border, the
// text in black, the selection inverted and a caret while it has the focus.
//
// Colour table: 0 background, 1 border, 2 text, 3 selection.
#pragma once

#include "base/Utf8Assembler.h"
#include "widgets/Widget.h"

#include <functional>
#include <string>

namespace Kesto {

class Font;

/// A one-line text field: typed characters are inserted at the caret, the
/// whole text can be selected (typing then replaces it), Backspace, Delete,
/// the arrows, Home and End edit and move; Enter and Escape are reported.
/// The text is UTF-8 (see DecodeCharacter()) and the caret moves and deletes
/// by character. KeyChar() takes a character beyond ASCII as the bytes of
/// its UTF-8 form, one call each; a byte that cannot be part of one is the
/// Latin-1 character it is. Colour table: 0 background, 1 border, 2 text, 3 selection.
class EditField : public Widget {
public:
    EditField();
    ~EditField() override;

    /// Replaces the text (cut to `maxLength`), caret at its end; `selectAll`
    /// selects a text that is not empty.
    void SetText(const std::string& newText, bool selectAll);
    /// The text as typed.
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

    /// The text; see SetText().
    std::string text;
    /// Byte offset of the caret in the text, always between characters.
    size_t caret = 0;
    /// The whole text is selected: typing replaces it.
    bool allSelected = false;
    /// The most bytes the text may hold; a character that would not fit
    /// whole is not typed.
    size_t maxLength = 255;
    /// Owned; made on first use.
    Font* font = nullptr;  // owned; made on first use
    /// Enter was typed; unset does nothing.
    std::function<void()> onEnter;
    /// Escape was typed; unset does nothing.
    std::function<void()> onEscape;

private:
    void Changed();
    // Puts `typed` (whole characters) at the caret, or in place of the
    // whole text when it is selected.
    void Insert(const std::string& typed);
    Utf8Assembler typing;
};

}  // namespace Kesto
