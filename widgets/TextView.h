// A read-only box of multi-line text: lines end at CR LF or LF and are
// wrapped at spaces (or mid-word when a word is wider than the box); when the
// text is taller than the box it scrolls with the wheel, the arrow and page
// keys, and clicks on the scroll bar at its right edge.
//
// Colour table: 0 background, 1 text, 2 frame, 3 scroll bar track, 4 thumb.
#pragma once

#include "widgets/Widget.h"

#include <string>
#include <vector>

namespace Kesto {

class TextView : public Widget {
public:
    TextView();
    ~TextView() override;

    virtual void SetText(const std::string& newText);
    const std::string& GetText() const { return text; }
    /// Keeps a duplicate of `newFont` (the caller keeps its own); null clears.
    void SetFont(Font* newFont);
    Font* GetFont() const { return font; }

    void Resize(int newX, int newY, int newWidth, int newHeight) override;
    void Draw(Graphics* g) override;
    void MouseWheel(int delta) override;
    void MouseDown(int mx, int my, int clickCode) override;
    void KeyDown(int keyCode) override;
    bool AcceptsFocus() override { return true; }

    /// The text as displayed: wrapped into lines that fit the box.
    const std::vector<std::string>& Lines();
    int VisibleLineCount();
    int FirstVisibleLine() const { return firstLine; }
    void ScrollTo(int line);
    bool CanScroll() { return static_cast<int>(Lines().size()) > VisibleLineCount(); }

    static constexpr int PADDING = 3;
    static constexpr int SCROLL_BAR_WIDTH = 12;

protected:
    int TextAreaWidth();
    void Rewrap() { wrapped = false; }

    std::string text;
    Font* font = nullptr;  // owned
    int firstLine = 0;

private:
    std::vector<std::string> lines;
    bool wrapped = false;
};

}  // namespace Kesto
