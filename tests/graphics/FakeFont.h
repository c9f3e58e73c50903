// A font for layout tests: every character is 7 pixels wide, ascent 10,
// height 14; DrawString calls are recorded.
#pragma once

#include "graphics/Font.h"
#include "graphics/Graphics.h"

#include <string>
#include <vector>

namespace Kesto::Testing {

struct DrawnText {
    int x, y;
    std::string text;
    Color color;
};

class FakeFont : public Font {
public:
    FakeFont() {
        ascent = 10;
        height = 14;
    }
    int StringWidth(const std::string& s) override { return 7 * static_cast<int>(s.size()); }
    void DrawString(Graphics*, int x, int y, const std::string& s, const Color& color, const Rect&) override {
        drawn.push_back({x, y, s, color});
    }
    Font* Duplicate() override { return new FakeFont(*this); }
    std::vector<DrawnText> drawn;
};

}  // namespace Kesto::Testing
