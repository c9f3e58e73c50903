// The 174 x 600 side panel beside the board: its artwork, the count of balls
// knocked out since the game started, and an eye that blinks now and then or
// when clicked.
#pragma once

#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

#include <cstdint>

namespace Kesto {

class GameApp;

class Panel : public Widget, public ButtonListener {
public:
    explicit Panel(GameApp* app);

    void Draw(Graphics* g) override;
    void Update() override;
    void MouseDown(int mx, int my, int clickCode) override;

    GameApp* app;
    int32_t nextBlinkTime = 0;
    int32_t blinkFrame = 0;
    int32_t blinkStep = 0;
};

}  // namespace Kesto
