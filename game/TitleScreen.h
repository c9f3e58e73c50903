// The full-screen widget shown from start-up until the player chooses to
// play: a progress bar and a loading picture on black while the "Game"
// resources load, then a "click to continue" link that hands over to the
// board.
#pragma once

#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

namespace Kesto {

class GameApp;
class HyperlinkWidget;

class TitleScreen : public Widget, public ButtonListener {
public:
    explicit TitleScreen(GameApp* app);
    ~TitleScreen() override;

    void CreateContinueLink();
    void EnableContinueLink();

    void OnAddedToManager(WidgetManager* theManager) override;
    void OnRemovedFromManager(WidgetManager* theManager) override;
    void Draw(Graphics* g) override;
    void OnButtonClicked(int id) override;

    GameApp* app;
    HyperlinkWidget* continueLink = nullptr;
};

}  // namespace Kesto
