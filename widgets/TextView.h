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

/// A read-only box of multi-line text: lines end at CR LF or LF and are
/// wrapped at spaces (or mid-word when a word is wider than the box); when
/// the text is taller than the box it scrolls with the wheel, the arrow and
/// page keys, and clicks on the scroll bar at its right edge. Colour table:
/// 0 background, 1 text, 2 frame, 3 scroll bar track, 4 thumb.
class TextView : public Widget {
public:
    TextView();
    ~TextView() override;

    /// Replaces the text and scrolls to the top; it is wrapped again on the
    /// next draw.
    virtual void SetText(const std::string& newText);
    /// The text as given.
    const std::string& GetText() const { return text; }
    /// Keeps a duplicate of `newFont` (the caller keeps its own); null clears.
    void SetFont(Font* newFont);
    /// The font set by SetFont(); owned by the view.
    Font* GetFont() const { return font; }

    void Resize(int newX, int newY, int newWidth, int newHeight) override;
    void Draw(Graphics* g) override;
    void MouseWheel(int delta) override;
    void MouseDown(int mx, int my, int clickCode) override;
    void KeyDown(int keyCode) override;
    bool AcceptsFocus() override { return true; }

    /// The text as displayed: wrapped into lines that fit the box.
    const std::vector<std::string>& Lines();
    /// Whole lines that fit in the box.
    int VisibleLineCount();
    /// The first line shown.
    int FirstVisibleLine() const { return firstLine; }
    /// Scrolls so that `line` is the first shown, clamped so that the last
    /// page stays full.
    void ScrollTo(int line);
    /// The text is taller than the box.
    bool CanScroll() { return static_cast<int>(Lines().size()) > VisibleLineCount(); }

    /// Pixels between the frame and the text.
    static constexpr int PADDING = 3;
    /// Width of the scroll bar at the right edge.
    static constexpr int SCROLL_BAR_WIDTH = 12;

protected:
    /// Width available to the text, less padding and the scroll bar.
    int TextAreaWidth();
    /// The lines are wrapped again on the next use.
    void Rewrap() { wrapped = false; }

    /// The text as given.
    std::string text;
    /// Owned; see SetFont().
    Font* font = nullptr;  // owned
    /// The first line shown.
    int firstLine = 0;

private:
    std::vector<std::string> lines;
    bool wrapped = false;
};

}  // namespace Kesto
