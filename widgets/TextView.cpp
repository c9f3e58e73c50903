/*
 * Shows wrapped text and scrolls through it by whole lines. The wrapped lines are a cache: changes
 * of text, font or size only mark it stale, and Lines() rebuilds it on the next use. Wheel, key
 * and scroll bar input all go through ScrollTo(), which keeps `firstLine` in range, and Draw()
 * starts from that line.
 */
#include "widgets/TextView.h"

#include "base/Utf8.h"

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "platform/WindowMessage.h"

#include <algorithm>

namespace Kesto {

TextView::TextView() {
    colors = {Color(255, 255, 255), Color(0, 0, 0), Color(128, 128, 128), Color(224, 224, 224),
              Color(160, 160, 160)};
}

TextView::~TextView() { delete font; }

void TextView::SetText(const std::string& newText) {
    text = newText;
    firstLine = 0;
    Rewrap();
    Invalidate();
}

void TextView::SetFont(Font* newFont) {
    delete font;
    font = newFont != nullptr ? newFont->Duplicate() : nullptr;
    Rewrap();
    Invalidate();
}

void TextView::Resize(int newX, int newY, int newWidth, int newHeight) {
    Widget::Resize(newX, newY, newWidth, newHeight);
    // Wrapping depends on the new width, so the cached lines are marked stale.
    Rewrap();
}

// Room for the scroll bar is set aside even when none is drawn, so its appearance never changes
// the wrapping it depends on.
int TextView::TextAreaWidth() { return std::max(1, width - 2 * PADDING - SCROLL_BAR_WIDTH); }

// Returns a reference to the cache, whose contents change on the first call after Rewrap(). Empty
// text gives one empty line, and text ending in a line feed gives an empty last line.
const std::vector<std::string>& TextView::Lines() {
    if (wrapped) return lines;
    wrapped = true;
    lines.clear();
    const int room = TextAreaWidth();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        // Wrap: take the longest prefix that fits, preferring to break after a space.
        while (font != nullptr && !paragraph.empty() && font->StringWidth(paragraph) > room) {
            // Whole characters only: a UTF-8 character is never split.
            size_t fits = NextCharacter(paragraph, 0);
            for (size_t more = NextCharacter(paragraph, fits);
                 fits < paragraph.size() && font->StringWidth(paragraph.substr(0, more)) <= room;
                 more = NextCharacter(paragraph, more))
                fits = more;
            const size_t space = paragraph.rfind(' ', fits);
            // The space stays at the end of the upper line: if 8 characters of "hello world" fit,
            // the cut is at 6, giving "hello " and "world". A space at index 0 is no break point,
            // as it would leave a line holding just that space.
            const size_t cut = (space != std::string::npos && space > 0 && space < fits) ? space + 1 : fits;
            lines.push_back(paragraph.substr(0, cut));
            paragraph.erase(0, cut);
        }
        lines.push_back(paragraph);
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

int TextView::VisibleLineCount() {
    // At least 1, as it is a divisor below.
    const int spacing = font != nullptr ? std::max(1, font->GetLineSpacing()) : 1;
    return std::max(1, (height - 2 * PADDING) / spacing);
}

void TextView::ScrollTo(int line) {
    // With 20 lines and 6 visible the last allowed first line is 14; text shorter than the box
    // gives 0.
    const int last = std::max(0, static_cast<int>(Lines().size()) - VisibleLineCount());
    const int clamped = std::clamp(line, 0, last);
    if (clamped != firstLine) {
        firstLine = clamped;
        Invalidate();
    }
}

void TextView::Draw(Graphics* g) {
    g->SetColor(GetColor(0));
    g->FillRect(0, 0, width, height);
    g->SetColor(GetColor(2));
    g->DrawRect(0, 0, width - 1, height - 1);
    if (font == nullptr) return;
    const std::vector<std::string>& all = Lines();
    const int spacing = font->GetLineSpacing();
    const int visible = VisibleLineCount();
    g->SetFont(font);
    g->SetColor(GetColor(1));
    for (int i = 0; i < visible && firstLine + i < static_cast<int>(all.size()); ++i)
        g->DrawString(all[static_cast<size_t>(firstLine + i)], PADDING, PADDING + font->GetAscent() + i * spacing);
    if (static_cast<int>(all.size()) > visible) {
        const int trackX = width - 1 - SCROLL_BAR_WIDTH;
        const int trackHeight = height - 2;
        g->SetColor(GetColor(3));
        g->FillRect(trackX, 1, SCROLL_BAR_WIDTH, trackHeight);
        const int total = static_cast<int>(all.size());
        const int thumbHeight = std::max(8, trackHeight * visible / total);
        const int thumbY = 1 + (trackHeight - thumbHeight) * firstLine / std::max(1, total - visible);
        g->SetColor(GetColor(4));
        g->FillRect(trackX + 2, thumbY, SCROLL_BAR_WIDTH - 4, thumbHeight);
    }
}

void TextView::MouseWheel(int delta) {
    // One notch (120) moves three lines, as desktop text boxes do.
    ScrollTo(firstLine - delta / 40);
}

void TextView::MouseDown(int mx, int my, int clickCode) {
    Widget::MouseDown(mx, my, clickCode);
    if (clickCode > 0 && mx >= width - 1 - SCROLL_BAR_WIDTH && CanScroll()) {
        const int page = VisibleLineCount();
        // The halves of the box decide the direction, not the thumb's position.
        ScrollTo(my < height / 2 ? firstLine - page : firstLine + page);
    }
}

void TextView::KeyDown(int keyCode) {
    Widget::KeyDown(keyCode);
    switch (keyCode) {
        case VK_UP: ScrollTo(firstLine - 1); break;
        case VK_DOWN: ScrollTo(firstLine + 1); break;
        case VK_PRIOR: ScrollTo(firstLine - VisibleLineCount()); break;
        case VK_NEXT: ScrollTo(firstLine + VisibleLineCount()); break;
        case VK_HOME: ScrollTo(0); break;
        // One past the last line; ScrollTo() clamps it to the last full page.
        case VK_END: ScrollTo(static_cast<int>(Lines().size())); break;
        default: break;
    }
}

}  // namespace Kesto
