#include "widgets/EditBox.h"

#include "graphics/Font.h"
#include "graphics/Graphics.h"

namespace Kesto {

void EditBox::SetText(const std::string& newText) {
    TextView::SetText(newText.substr(0, maxLength));
    ShowEnd();
}

void EditBox::Append(const std::string& more) {
    if (text.size() + more.size() > maxLength) return;
    text += more;
    Rewrap();
    ShowEnd();
    Invalidate();
}

void EditBox::ShowEnd() { ScrollTo(static_cast<int>(Lines().size())); }

void EditBox::KeyChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n') {
        Append("\r\n");
    } else if (c == '\b') {
        if (text.empty()) return;
        const bool lineEnd = text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0;
        text.erase(text.size() - (lineEnd ? 2 : 1));
        Rewrap();
        ShowEnd();
        Invalidate();
    } else if (byte >= 32 && byte != 127) {
        Append(std::string(1, c));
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
