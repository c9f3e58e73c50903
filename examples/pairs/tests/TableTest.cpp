// Where the cards lie on the table and which card a click hits.
#include "Table.h"

#include <gtest/gtest.h>

namespace Pairs {
namespace {

TEST(TableTest, CardRectsFollowTheGrid) {
    const struct {
        int index, x, y;
    } cases[] = {{0, 22, 50}, {1, 126, 50}, {5, 542, 50}, {6, 22, 178}, {23, 542, 434}};
    for (const auto& c : cases) {
        const Kesto::Rect r = Table::CardRect(c.index);
        EXPECT_EQ(r.x, c.x) << c.index;
        EXPECT_EQ(r.y, c.y) << c.index;
        EXPECT_EQ(r.width, 92);
        EXPECT_EQ(r.height, 116);
    }
}

TEST(TableTest, ClicksHitTheCardUnderThemAndNothingBetween) {
    const struct {
        int x, y, card;
    } cases[] = {
        {22, 50, 0},    {113, 165, 0},  // first card's corners
        {114, 100, -1}, {125, 100, -1},  // the gap between the first two columns
        {126, 100, 1},  {60, 166, -1},  // the gap between the first two rows
        {60, 178, 6},   {633, 549, 23},  // the last card's far corner
        {634, 549, -1}, {633, 550, -1},  // just beyond it
        {21, 60, -1},   {60, 49, -1},   {700, 300, -1},  // left, above, the side panel
    };
    for (const auto& c : cases) EXPECT_EQ(Table::CardAt(c.x, c.y), c.card) << c.x << "," << c.y;
}

}  // namespace
}  // namespace Pairs
