// The full-screen widget shown from start-up until the player chooses to
// play: a progress bar and a loading picture on black while the "Game"
// resources load, then a "click to continue" link that hands over to the
// board, and a link to the level menu.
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
    // Shows the links once loading has finished: "Continue (Level N)" when
    // the player has been beyond level 1, and the level menu's link.
    void EnableContinueLink();
    // Removes the title screen and its links and hands over to the board at `level`.
    void LeaveFor(int level);

    void OnAddedToManager(WidgetManager* theManager) override;
    void OnRemovedFromManager(WidgetManager* theManager) override;
    void Draw(Graphics* g) override;
    // Repaints the loading bar when the loading thread has done more; the
    // thread itself never touches the screen's widgets.
    void Update() override;
    void OnButtonClicked(int id) override;

    GameApp* app;
    HyperlinkWidget* continueLink = nullptr;
    // "choose a level": opens the level menu.
    HyperlinkWidget* levelsLink = nullptr;
    // "quit", in the top right corner: asks "Quit Zorbit?".
    HyperlinkWidget* quitLink = nullptr;
    static constexpr int kContinueLink = 1, kLevelsLink = 2, kQuitLink = 3;

private:
    // Centres a link on the screen with its top at `top`.
    void PlaceLink(HyperlinkWidget* link, int top);
    // The loading picture's place, fixed when the screen is added.
    int pictureX = 0, pictureY = 0;
    // The loading tasks done when the bar was last marked for painting.
    int shownTasks = -1;
};

}  // namespace Kesto
