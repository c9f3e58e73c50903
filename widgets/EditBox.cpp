#include "widgets/EditBox.h"

#include "base/Utf8.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"

namespace Kesto {

void EditBox::SetText(const std::string& newText) {
    (void)typing.Flush();
    TextView::SetText(newText.substr(0, FittingLength(newText, maxLength)));
    ShowEnd();
}

void EditBox::Append(const std::string& more) {
    if (more.empty() || text.size() + more.size() > maxLength) return;
    text += more;
    Rewrap();
    ShowEnd();
    Invalidate();
}

void EditBox::AppendEach(const std::string& typed) {
    // Each whole character on its own, so that one too long to fit leaves
    // the ones before it.
    for (size_t i = 0; i < typed.size();) {
        const size_t start = i;
        i = NextCharacter(typed, i);
        Append(typed.substr(start, i - start));
    }
}

void EditBox::ShowEnd() { ScrollTo(static_cast<int>(Lines().size())); }

void EditBox::KeyChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte != 127) {
        AppendEach(typing.Feed(c));
        return;
    }
    // A character begun and never finished is typed as the bytes it had.
    AppendEach(typing.Flush());
    if (c == '\r' || c == '\n') {
        Append("\r\n");
    } else if (c == '\b') {
        if (text.empty()) return;
        const bool lineEnd = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
        text.erase(lineEnd ? text.size() - 2 : PreviousCharacter(text, text.size()));
        Rewrap();
        ShowEnd();
        Invalidate();
    }
}

void EditBox::Draw(Graphics* g) {
    TextView::Draw(g);
    if (!hasFocus || font == nullptr) return;
    // The caret after the last character.
    const std::vector<std::string>& all = Lines();
    const int row = static_cast<int>(all.size()) - 1 - firstLine;
    if (row < 0 || row >= VisibleLineCount()) return;
    const int caretX = PADDING + font->StringWidth(all.back());
    const int top = PADDING + row * font->GetLineSpacing();
    g->SetColor(GetColor(1));
    g->FillRect(caretX, top, 1, font->GetHeight());
}

}  // namespace Kesto
