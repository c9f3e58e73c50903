// Game controllers as the program meets them: virtual pads plugged in and out
// while it runs, their buttons and axes as window messages, sticks quiet
// inside their dead zone.
#include "platform/EventInjector.h"
#include "platform/Gamepads.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kesto {
namespace {

// One translated message reduced to three plain values, so a test can compare a whole run of
// messages, order included, with one EXPECT_EQ on vectors. For a connect message wParam is the
// slot and lParam is 1 or 0; for a button wParam is the button and lParam the slot.
struct Seen {
    uint32_t message, wParam, lParam;
    bool operator==(const Seen&) const = default;
};

// Has to stay in the namespace of Seen, where googletest finds it by argument-dependent lookup.
// std::hex sticks to a stream, so the last step puts it back to decimal.
std::ostream& operator<<(std::ostream& out, const Seen& s) {
    return out << std::hex << "{0x" << s.message << ", " << std::dec << s.wParam << ", 0x" << std::hex
               << s.lParam << "}" << std::dec;
}

class GamepadsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pads.Start()) << SDL_GetError(); }
    // googletest calls this even when SetUp failed, so Stop() is also reached after a Start() that
    // returned false.
    void TearDown() override { pads.Stop(); }
    std::vector<Seen> Pump() {
        std::vector<Seen> seen;
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            // A new list for each event, so that nothing left from an earlier one is recorded
            // twice.
            std::vector<WindowMessage> out;
            pads.Translate(event, out);
            for (const WindowMessage& m : out) seen.push_back({m.message, m.wParam, m.lParam});
        }
        return seen;
    }
    int Attach() {
        std::string error;
        const int handle = EventInjector::AttachGamepad(error);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning int cannot do.
        EXPECT_GE(handle, 0) << error;
        return handle;
    }
    Gamepads pads;
};

TEST_F(GamepadsTest, PadsComeAndGoInTheLowestFreeSlots) {
    const int first = Attach();
    const int second = Attach();
    EXPECT_EQ(Pump(), (std::vector<Seen>{{WM_GAMEPAD_CONNECT, 0, 1}, {WM_GAMEPAD_CONNECT, 1, 1}}));
    EXPECT_EQ(pads.Count(), 2);
    EventInjector::DetachGamepad(first);
    EXPECT_EQ(Pump(), (std::vector<Seen>{{WM_GAMEPAD_CONNECT, 0, 0}}));
    const int third = Attach();  // takes the free slot 0
    EXPECT_EQ(Pump(), (std::vector<Seen>{{WM_GAMEPAD_CONNECT, 0, 1}}));
    ASSERT_TRUE(EventInjector::GamepadButton(second, GAMEPAD_B, true));
    ASSERT_TRUE(EventInjector::GamepadButton(third, GAMEPAD_A, true));
    // The presses come out in the order they were injected, so slot 1 stands before slot 0.
    EXPECT_EQ(Pump(), (std::vector<Seen>{{WM_GAMEPAD_BUTTONDOWN, GAMEPAD_B, 1},
                                         {WM_GAMEPAD_BUTTONDOWN, GAMEPAD_A, 0}}));
    EventInjector::DetachGamepad(second);
    EventInjector::DetachGamepad(third);
    Pump();
    EXPECT_EQ(pads.Count(), 0);
}

TEST_F(GamepadsTest, ButtonsAndAxesBecomeMessages) {
    const int pad = Attach();
    // Takes the connect message away, so the comparison below sees buttons and axes alone.
    Pump();
    ASSERT_TRUE(EventInjector::GamepadButton(pad, GAMEPAD_START, true));
    ASSERT_TRUE(EventInjector::GamepadButton(pad, GAMEPAD_START, false));
    // 20000 and the later 20100 both become 78 * 256 = 19968, which is why the second is silent.
    ASSERT_TRUE(EventInjector::GamepadAxis(pad, GAMEPAD_LEFTX, 20000));
    // lParam carries the low 16 bits without sign extension, so -32768 arrives as 0x8000.
    ASSERT_TRUE(EventInjector::GamepadAxis(pad, GAMEPAD_LEFTY, -32768));
    ASSERT_TRUE(EventInjector::GamepadAxis(pad, GAMEPAD_LEFTX, 20100));  // the same step: nothing
    ASSERT_TRUE(EventInjector::GamepadAxis(pad, GAMEPAD_LEFTX, 3000));   // into the dead zone: 0
    ASSERT_TRUE(EventInjector::GamepadAxis(pad, GAMEPAD_LEFTX, -5000));  // still inside: nothing
    ASSERT_TRUE(EventInjector::GamepadAxis(pad, GAMEPAD_TRIGGERRIGHT, 32767));
    EXPECT_EQ(Pump(), (std::vector<Seen>{
                          {WM_GAMEPAD_BUTTONDOWN, GAMEPAD_START, 0},
                          {WM_GAMEPAD_BUTTONUP, GAMEPAD_START, 0},
                          {WM_GAMEPAD_AXIS, GAMEPAD_LEFTX, 19968},
                          {WM_GAMEPAD_AXIS, GAMEPAD_LEFTY, 0x8000},
                          {WM_GAMEPAD_AXIS, GAMEPAD_LEFTX, 0},
                          {WM_GAMEPAD_AXIS, GAMEPAD_TRIGGERRIGHT, 32512},
                      }));
    EventInjector::DetachGamepad(pad);
    Pump();
}

// Values are cut toward zero to a multiple of 256: 6000 gives 23 * 256 = 5888 and -6000 gives
// -5888. The stick reads 0 up to 5999 on either side, while a trigger loses only what is below one
// step.
TEST(GamepadsFilterTest, DeadZoneAndSteps) {
    const struct {
        int axis, raw, value;
    } cases[] = {
        {GAMEPAD_LEFTX, 0, 0},
        {GAMEPAD_LEFTX, 5999, 0},
        {GAMEPAD_LEFTX, -5999, 0},
        {GAMEPAD_LEFTX, 6000, 5888},
        {GAMEPAD_LEFTX, -6000, -5888},
        {GAMEPAD_RIGHTY, 32767, 32512},
        {GAMEPAD_RIGHTY, -32768, -32768},
        {GAMEPAD_TRIGGERLEFT, 255, 0},
        {GAMEPAD_TRIGGERLEFT, 256, 256},
        {GAMEPAD_TRIGGERRIGHT, 6000, 5888},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Gamepads::FilterAxis(c.axis, c.raw), c.value) << c.axis << " " << c.raw;
}

}  // namespace
}  // namespace Kesto
