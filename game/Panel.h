// The 174 x 600 side panel beside the board: its artwork, the count of balls
// knocked out since the game started, and an eye that blinks now and then or
// when clicked.
#pragma once

#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

#include <cstdint>

namespace Kesto {

class Board;
class ButtonWidget;
class GameApp;

class Panel : public Widget, public ButtonListener {
public:
    explicit Panel(GameApp* app);

    void Draw(Graphics* g) override;
    void Update() override;
    void MouseDown(int mx, int my, int clickCode) override;
    // The menu button (it opens the pause menu) is a widget of its own, kept
    // above the panel.
    void OnAddedToManager(WidgetManager* theManager) override;
    void OnRemovedFromManager(WidgetManager* theManager) override;
    void OrderChanged() override;
    using Widget::Resize;
    void Resize(int newX, int newY, int newWidth, int newHeight) override;
    void OnButtonPressed(int id) override;
    void OnButtonClicked(int id) override;

    // The level's shots against its par, and its rules as they stand: the
    // colours still to leave in order (the one due marked), or each colour
    // with its edge; they change as balls leave.
    void DrawLevelStatus(Graphics* g, const Board& board);
    // A disc of colour index `colour`, 17 pixels wide, centred at (cx, cy).
    static void DrawColourDot(Graphics* g, int colour, int cx, int cy);
    static constexpr int kScoreY = 312, kRulesY = 346;

    static constexpr int kOptionsButton = 1;
    // Where the options button sits in the panel.
    static constexpr int kOptionsX = 27, kOptionsY = 250;

    ~Panel() override;

    GameApp* app;
    ButtonWidget* optionsButton;  // owned
    int32_t nextBlinkTime = 0;
    int32_t blinkFrame = 0;
    int32_t blinkStep = 0;
};

}  // namespace Kesto
