// The built-in hands: 32 x 32 masks whose hot spots sit on the drawn shape.
#include "platform/SystemCursor.h"

#include "platform/SdlPresenter.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <vector>

namespace Kesto {
namespace {

bool Bit(const uint8_t* bits, int x, int y) { return (bits[y * 4 + x / 8] & (0x80 >> (x % 8))) != 0; }

TEST(SystemCursorTest, BuiltInHandsHaveTheirHotSpotsOnTheShape) {
    struct Case {
        CursorShape shape;
        int hotX, hotY;
    };
    for (const Case& c : {Case{CursorShape::Hand, 11, 4}, Case{CursorShape::DragHand, 15, 10}}) {
        uint8_t data[128], mask[128];
        int hotX = -1, hotY = -1;
        ASSERT_TRUE(SystemCursor::BuiltInMask(c.shape, data, mask, hotX, hotY));
        EXPECT_EQ(hotX, c.hotX);
        EXPECT_EQ(hotY, c.hotY);
        EXPECT_TRUE(Bit(mask, hotX, hotY));
        int black = 0, white = 0;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                EXPECT_FALSE(Bit(data, x, y) && !Bit(mask, x, y));  // no inverted pixels
                black += Bit(data, x, y);
                white += Bit(mask, x, y) && !Bit(data, x, y);
            }
        }
        EXPECT_GT(black, 40);
        EXPECT_GT(white, 60);
    }
    uint8_t data[128], mask[128];
    int x, y;
    EXPECT_FALSE(SystemCursor::BuiltInMask(CursorShape::Arrow, data, mask, x, y));
}

// The window's colour cursor is the program's pointer: the application puts
// it in place and then hides the desktop's own cursor. The pointer must stay
// shown, also after the mouse left the window (the desktop's arrow) and came
// back; it used to stay hidden until a second change of cursor.
TEST(SystemCursorTest, TheProgramsColourCursorIsNotHiddenWithTheDesktops) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    const std::vector<uint32_t> arrow(16 * 16, 0xFFFFFFFFu);
    {
        SdlPresenter presenter;
        for (int pass = 0; pass < 3; ++pass) {
            // The mouse comes in: the picture, then the desktop's cursor away.
            // SDL's dummy desktop has no colour cursors: there the presenter
            // says so, and the test stands in for a desktop that has them.
            if (!presenter.SetColorCursor(arrow.data(), 16, 16, 8, 8)) SystemCursor::NoteColourCursor(true);
            presenter.ShowSystemCursor(true);
            SystemCursor::Show(CursorShape::None);
            EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "in, pass " << pass;
            // It leaves: the desktop's arrow.
            presenter.SetColorCursor(nullptr, 0, 0, 0, 0);
            presenter.ShowSystemCursor(true);
            SystemCursor::Show(CursorShape::Arrow);
            EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "out, pass " << pass;
        }
        // Without a picture of the program's, None hides the cursor.
        SystemCursor::Show(CursorShape::None);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
        SystemCursor::Show(CursorShape::Arrow);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    }
    SystemCursor::Release();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace Kesto
