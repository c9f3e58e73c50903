// Links: underlined text in the normal or the over colour.
#include "WidgetTestSupport.h"
#include "widgets/HyperlinkWidget.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

using Testing::ButtonLog;
using Testing::Pixel;
using Testing::SolidImage;
using Testing::TestManager;
using Testing::TextDraw;

// Draws a link into a small image with different underline thicknesses and hover states and reads
// back single pixels, then moves and clicks over another link through the manager and compares the
// cursor and event logs. Each link is a local of its test and is taken out of the manager before
// it is destroyed.
TEST(HyperlinkWidgetTest, UnderlineRowsBelowTheBaseLine) {
    TestManager manager;
    ButtonLog listener;
    HyperlinkWidget link(3, &listener);
    link.Resize(0, 0, 40, 20);
    link.label = "link";  // 28 pixels: x = 6; y = (10 + 20) / 2 - 1 = 14
    link.color = Color(255, 0, 0);
    link.hoverColor = Color(0, 255, 0);
    manager.AddWidget(&link);
    const struct {
        int thickness;
        bool over;
        std::vector<int> rows;
    } cases[] = {{1, false, {17}}, {2, true, {17, 18}}, {0, false, {}}};
    // The underline starts 3 rows below the base line, 14 + 3 = 17, and grows downwards. A
    // thickness of 0 draws none.
    for (const auto& c : cases) {
        auto screen = SolidImage(40, 20, 0xFF000000u);
        Graphics g(screen.get());
        manager.text->clear();
        link.underlineThickness = c.thickness;
        link.isOver = c.over;
        link.Draw(&g);
        const uint32_t ink = c.over ? 0xFF00FF00u : 0xFFFF0000u;
        ASSERT_EQ(manager.text->size(), 1u);
        EXPECT_EQ(manager.text->front(), (TextDraw{6, 14, "link", c.over ? link.hoverColor : link.color}));
        for (int y = 15; y < 20; ++y) {
            const bool underlined = std::find(c.rows.begin(), c.rows.end(), y) != c.rows.end();
            // The label covers x 6 to 33 (6 + 28 - 1), so both ends are probed, and then the
            // columns just outside them.
            EXPECT_EQ(Pixel(*screen, 6, y), underlined ? ink : 0xFF000000u) << y;
            EXPECT_EQ(Pixel(*screen, 33, y), underlined ? ink : 0xFF000000u) << y;
            EXPECT_EQ(Pixel(*screen, 5, y), 0xFF000000u) << y;
            EXPECT_EQ(Pixel(*screen, 34, y), 0xFF000000u) << y;
        }
    }
    // Three draws but one entry: the font is made once and then kept.
    EXPECT_EQ(manager.fontsMade, (std::vector<std::string>{"SansSerif/10/0"}));
    link.isOver = false;
    manager.RemoveWidget(&link);
}

TEST(HyperlinkWidgetTest, HandCursorAndClick) {
    TestManager manager;
    ButtonLog listener;
    HyperlinkWidget link(3, &listener);
    link.Resize(0, 0, 40, 20);
    manager.AddWidget(&link);
    manager.MouseMove(5, 5);
    manager.MouseDown(5, 5, 1);
    manager.MouseUp(5, 5, 1);
    // Outside the 40 x 20 link, which produces the leave event and the return to cursor 0.
    manager.MouseMove(100, 50);
    EXPECT_EQ(manager.cursors, (std::vector<int>{1, 0}));
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"enter3", "move3@5,5", "press3/1", "click3", "leave3"}));
    manager.RemoveWidget(&link);
}

}  // namespace
}  // namespace Kesto
