// The game's options: music and sound volume sliders (heard at once), full
// screen, custom cursor and ball symbol check boxes, and "Done". A modal dialog in the
// dialog art; while it is open the board stands still.
#pragma once

#include "widgets/CheckboxListener.h"
#include "widgets/Dialog.h"
#include "widgets/SliderListener.h"

namespace Kesto {

class Checkbox;
class GameApp;
class Slider;

class OptionsDialog : public Dialog, public SliderListener, public CheckboxListener {
public:
    static constexpr int kDialogId = 100;
    enum { kMusicSlider = 1, kSoundSlider = 2, kFullScreenBox = 3, kCursorsBox = 4, kSymbolsBox = 5 };
    static constexpr int kWidth = 380, kHeight = 340;

    explicit OptionsDialog(GameApp* app);
    ~OptionsDialog() override;

    using Dialog::Resize;
    void Resize(int newX, int newY, int newWidth, int newHeight) override;
    void Draw(Graphics* g) override;

    // Some option differs from what it was when the dialog opened.
    bool Changed() const;

    void OnSliderMoved(int id, double value) override;
    void OnCheckboxToggled(int id, bool checked) override;

    GameApp* app;
    Slider* musicSlider;       // owned
    Slider* soundSlider;       // owned
    Checkbox* fullScreenBox;   // owned
    Checkbox* cursorsBox;      // owned
    Checkbox* symbolsBox;      // owned

private:
    // The options as the dialog found them.
    double openMusic = 0, openSound = 0;
    bool openWindowed = true, openCursors = false, openSymbols = false;
};

}  // namespace Kesto
