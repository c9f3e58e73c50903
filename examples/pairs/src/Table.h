// The playing table: the 6 x 4 cards of a round on the felt, turning over
// in a few updates when clicked, the side panel with the clock, the moves,
// the pairs found and the best time, and the "New game" and "Options"
// buttons. All state changes happen in input handlers and Update(); Draw()
// only reads.
#pragma once

#include "Round.h"

#include "graphics/Rect.h"
#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

namespace Kesto {
class ButtonWidget;
class MemoryImage;
}  // namespace Kesto

namespace Pairs {

class PairsApp;

class Table : public Kesto::Widget, public Kesto::ButtonListener {
public:
    static constexpr int kNewButton = 1, kOptionsButton = 2;
    static constexpr int kCardWidth = 92, kCardHeight = 116, kGap = 12, kLeft = 22, kTop = 50;
    // Updates a card takes to turn over, and the pause between the last
    // pair found and the "won" dialog (so the last card is seen to land).
    static constexpr int kTurnUpdates = 8, kWonPauseUpdates = 60;

    explicit Table(PairsApp& app);
    ~Table() override;

    // Deals a new round from the framework's shared generator.
    void NewRound();
    // The card under a point of the table, or -1 between and beside the cards.
    static int CardAt(int px, int py);
    static Kesto::Rect CardRect(int index);

    void OnAddedToManager(Kesto::WidgetManager* theManager) override;
    void OnRemovedFromManager(Kesto::WidgetManager* theManager) override;
    void Draw(Kesto::Graphics* g) override;
    void Update() override;
    void MouseDown(int mx, int my, int clickCode) override;
    void MouseMove(int mx, int my) override;
    // Keys and a gamepad play too: the arrows (the d-pad, the left stick)
    // move a ring from card to card, Enter or Space (A) turns the ringed
    // card over, Y asks for a new game.
    void KeyDown(int key) override;
    bool GamepadButtonDown(int pad, int button) override;
    void GamepadAxisMoved(int pad, int axis, int value) override;
    void OnButtonPressed(int id) override;
    void OnButtonClicked(int id) override;

    Round round;
    // How far each card has turned: 0 face down .. kTurnUpdates face up.
    int turn[Round::kCards] = {};
    int wonPause = 0;
    // The card the keys ring, or -1 while the mouse is in use; where the
    // ring comes back when a key is pressed again.
    int cursor = -1, lastCursor = 0;

private:
    // Turns a card over as a click on it does.
    void Flip(int index);
    void MoveCursor(int dx, int dy);
    void DrawCursor(Kesto::Graphics* g);
    void DrawCard(Kesto::Graphics* g, int index);
    void DrawPanel(Kesto::Graphics* g);
    PairsApp& app;
    Kesto::ButtonWidget* newButton;      // owned
    Kesto::ButtonWidget* optionsButton;  // owned
    // The table picture with the panel's labels in the system font; owned.
    Kesto::MemoryImage* background;
    // The left stick's last direction along each axis (-1, 0, 1): the ring
    // moves once each time the stick is pushed past half way.
    int stickX = 0, stickY = 0;
};

}  // namespace Pairs
