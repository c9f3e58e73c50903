// The options: the music's volume on a slider (heard at once), sound
// effects on or off, and drawing through the graphics card, in a modal
// dialog in the game's art closed by "Done" or Escape. The round's clock
// stands still while it is open.
#pragma once

#include "widgets/CheckboxListener.h"
#include "widgets/Dialog.h"
#include "widgets/SliderListener.h"

namespace Kesto {
class Checkbox;
class Slider;
}  // namespace Kesto

namespace Pairs {

class PairsApp;

class OptionsDialog : public Kesto::Dialog, public Kesto::SliderListener, public Kesto::CheckboxListener {
public:
    enum { kMusicSlider = 1, kSoundBox = 2, kHardwareBox = 3 };
    static constexpr int kWidth = 380, kHeight = 250;
    // The effects' volume when they are switched on.
    static constexpr double kSoundOn = 0.8;

    explicit OptionsDialog(PairsApp& app);
    ~OptionsDialog() override;

    using Dialog::Resize;
    void Resize(int newX, int newY, int newWidth, int newHeight) override;
    void Draw(Kesto::Graphics* g) override;
    void OnSliderMoved(int id, double value) override;
    void OnCheckboxToggled(int id, bool checked) override;

    Kesto::Slider* musicSlider;     // owned
    Kesto::Checkbox* soundBox;      // owned
    Kesto::Checkbox* hardwareBox;   // owned

private:
    PairsApp& app;
};

}  // namespace Pairs
