/*
 * Keeps one line of UTF-8 text with a byte-offset caret and an all-or-nothing selection, and edits
 * it from character, key and mouse events. Typed bytes pass through the assembler, which hands its
 * finished characters to Insert(); a key press flushes it first, so an unfinished character enters
 * the text before the caret moves or anything is deleted. Edits end in a repaint request through
 * Changed(), and Draw() measures the caret and selection from the font each time.
 */
#include "widgets/EditField.h"

#include "base/Utf8.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "platform/WindowMessage.h"
#include "widgets/WidgetManager.h"

namespace Kesto {

EditField::EditField() {
    colors = {Color(255, 255, 255), Color(64, 64, 64), Color(0, 0, 0), Color(49, 106, 197)};
}

EditField::~EditField() {
    delete font;
}

// Flushes the assembler and drops what it returns, so the bytes of a half-typed character cannot
// turn up in the new text.
void EditField::SetText(const std::string& newText, bool selectAll) {
    (void)typing.Flush();
    text = newText.substr(0, FittingLength(newText, maxLength));
    caret = text.size();
    allSelected = selectAll && !text.empty();
    Changed();
}

void EditField::SetFont(Font* newFont) {
    delete font;
    font = newFont != nullptr ? newFont->Duplicate() : nullptr;
    Changed();
}

void EditField::Changed() {
    Invalidate();
}

void EditField::Draw(Graphics* g) {
    if (font == nullptr) font = MakeSysFont("Tahoma", 8, 0, false);
    g->SetColor(GetColor(0));
    g->FillRect(0, 0, width, height);
    g->SetColor(GetColor(1));
    g->DrawRect(0, 0, width - 1, height - 1);
    if (font == nullptr) return;
    const int textX = 4;
    const int baseline = (height + font->GetAscent() - font->GetDescent()) / 2;
    const int textWidth = font->StringWidth(text);
    if (allSelected) {
        g->SetColor(GetColor(3));
        g->FillRect(textX - 1, 3, textWidth + 2, height - 6);
        g->SetColor(GetColor(0));
    } else {
        g->SetColor(GetColor(2));
    }
    g->SetFont(font);
    g->DrawString(text, textX, baseline);
    if (hasFocus && !allSelected) {
        g->SetColor(GetColor(2));
        g->FillRect(textX + font->StringWidth(text.substr(0, caret)), 3, 1, height - 6);
    }
}

void EditField::KeyChar(char c) {
    const auto code = static_cast<unsigned char>(c);
    // Control characters come as key presses too; only printable text is typed.
    if (code < 32 || code == 127) {
        // A control character ends an unfinished sequence but is not inserted itself; Backspace
        // and Enter take effect in KeyDown().
        Insert(typing.Flush());
        return;
    }
    Insert(typing.Feed(c));
}

void EditField::Insert(const std::string& typed) {
    for (size_t i = 0; i < typed.size();) {
        const size_t start = i;
        i = NextCharacter(typed, i);
        // Cleared inside the loop, so that empty input leaves the selection alone. KeyDown()
        // passes on whatever the flush returned, and an arrow key with nothing pending must not
        // erase the selected text.
        if (allSelected) {
            text.clear();
            caret = 0;
            allSelected = false;
        }
        // Counts the whole character: with 254 of 255 bytes used, a two-byte character ends the
        // loop instead of being split.
        if (text.size() + (i - start) > maxLength) break;
        text.insert(caret, typed, start, i - start);
        caret += i - start;
        Changed();
    }
}

void EditField::KeyDown(int keyCode) {
    // A character begun and never finished is typed as the bytes it had.
    Insert(typing.Flush());
    switch (keyCode) {
        case VK_RETURN:
            if (onEnter) onEnter();
            return;
        case VK_ESCAPE:
            if (onEscape) onEscape();
            return;
        case VK_BACK:
        case VK_DELETE:
            if (allSelected) {
                text.clear();
                caret = 0;
                allSelected = false;
            } else if (keyCode == VK_BACK && caret > 0) {
                const size_t start = PreviousCharacter(text, caret);
                text.erase(start, caret - start);
                caret = start;
            } else if (keyCode == VK_DELETE && caret < text.size()) {
                text.erase(caret, NextCharacter(text, caret) - caret);
            }
            break;
        case VK_LEFT:
            if (allSelected)
                caret = 0;
            else
                caret = PreviousCharacter(text, caret);
            allSelected = false;
            break;
        case VK_RIGHT:
            if (!allSelected) caret = NextCharacter(text, caret);
            allSelected = false;
            break;
        case VK_HOME:
            caret = 0;
            allSelected = false;
            break;
        case VK_END:
            caret = text.size();
            allSelected = false;
            break;
        default:
            return;
    }
    Changed();
}

void EditField::MouseDown(int mx, int my, int clickCode) {
    Widget::MouseDown(mx, my, clickCode);
    if (manager != nullptr) manager->SetFocus(this);
    if (clickCode == 2) {
        allSelected = !text.empty();
    } else if (font != nullptr) {
        // The caret goes to the character boundary nearest the click.
        allSelected = false;
        // Stays at the end when the click lies right of the last character's middle, or when the
        // text is empty.
        caret = text.size();
        for (size_t i = 0; i < text.size(); i = NextCharacter(text, i)) {
            const int left = font->StringWidth(text.substr(0, i));
            const int right = font->StringWidth(text.substr(0, NextCharacter(text, i)));
            // Compares with the character's middle, doubled to avoid a division; the 4 is the
            // text's left edge in Draw(). For a character from 10 to 16, a click at 16 gives 24 <
            // 26 and puts the caret before it, while 17 gives 26 and goes on to the next.
            if (2 * (mx - 4) < left + right) {
                caret = i;
                break;
            }
        }
    }
    Changed();
}

void EditField::OnFocusGained() {
    Widget::OnFocusGained();
    Changed();
}

void EditField::OnFocusLost() {
    Widget::OnFocusLost();
    Changed();
}

}  // namespace Kesto
