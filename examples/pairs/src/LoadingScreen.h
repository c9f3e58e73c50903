// The first screen: the game's name over a dark gradient, a progress bar
// that fills while the "Game" group loads behind it, then a "Play" button.
#pragma once

#include "widgets/ButtonListener.h"
#include "widgets/Widget.h"

namespace Kesto {
class ButtonWidget;
class MemoryImage;
}  // namespace Kesto

namespace Pairs {

class PairsApp;

class LoadingScreen : public Kesto::Widget, public Kesto::ButtonListener {
public:
    static constexpr int kPlayButton = 1;
    explicit LoadingScreen(PairsApp& app);
    ~LoadingScreen() override;

    // Loading has finished: the bar gives way to the "Play" button.
    void Ready();
    void Draw(Kesto::Graphics* g) override;
    void Update() override;
    void OnRemovedFromManager(Kesto::WidgetManager* theManager) override;
    void OnButtonPressed(int id) override;
    void OnButtonClicked(int id) override;

private:
    PairsApp& app;
    Kesto::ButtonWidget* playButton = nullptr;  // owned
    // The gradient, the name and the line under it; owned.
    Kesto::MemoryImage* background = nullptr;
};

}  // namespace Pairs
