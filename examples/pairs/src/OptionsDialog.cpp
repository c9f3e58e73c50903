// The options dialog (see OptionsDialog.h).
#include "OptionsDialog.h"

#include "PairsApp.h"

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/Checkbox.h"
#include "widgets/Slider.h"

namespace Pairs {

namespace {
// Rows of the controls from the dialog's top, and their columns.
constexpr int kMusicRow = 70, kSoundRow = 112, kHardwareRow = 150;
constexpr int kLabelX = 36, kControlX = 230, kSliderWidth = 114;
}  // namespace

// The controls show the application's current volumes and drawing mode when the dialog is built,
// and their callbacks change the application directly, so there is nothing to apply or undo on
// closing. PairsApp::CloseDialog stores the volumes afterwards. Resize comes last because the
// override below places the controls and needs them to exist.
OptionsDialog::OptionsDialog(PairsApp& application)
    : Dialog(application.art.dialog, application.art.dialogButton, PairsApp::kOptionsDialog, true, "Options", "", "Done",
             3),
      app(application) {
    const Art& art = app.art;
    SetTitleFont(art.body);
    SetTextFont(art.body);
    SetButtonLabelFont(art.body);
    SetColor(0, Kesto::Color(255, 213, 79));
    musicSlider = new Kesto::Slider(art.sliderTrack, art.sliderThumb, kMusicSlider, this);
    musicSlider->SetValue(app.GetMusicVolume());
    soundBox = new Kesto::Checkbox(art.checkbox, nullptr, kSoundBox, this);
    hardwareBox = new Kesto::Checkbox(art.checkbox, nullptr, kHardwareBox, this);
    for (Kesto::Checkbox* box : {soundBox, hardwareBox}) {
        // One picture: the off look, then the on look.
        const int cell = art.checkbox->width / 2;
        box->offRect = Kesto::Rect(0, 0, cell, art.checkbox->height);
        box->onRect = Kesto::Rect(cell, 0, cell, art.checkbox->height);
        AddControl(box);
    }
    AddControl(musicSlider);
    // Any volume above 0 shows as ticked, but ticking the box again sets kSoundOn, not the earlier
    // volume.
    soundBox->SetChecked(app.GetSfxVolume() > 0, false);
    hardwareBox->SetChecked(app.Is3DEnabled(), false);
    Resize((app.width - kWidth) / 2, (app.height - kHeight) / 2, kWidth, kHeight);
}

OptionsDialog::~OptionsDialog() {
    delete musicSlider;
    delete soundBox;
    delete hardwareBox;
}

void OptionsDialog::Resize(int newX, int newY, int newWidth, int newHeight) {
    Dialog::Resize(newX, newY, newWidth, newHeight);
    const Art& art = app.art;
    // Controls are placed in the same coordinates as the dialog itself, hence the added x and y.
    // In an 800 by 600 window the dialog sits at 210, 175, so the slider starts at 440, 245.
    musicSlider->Resize(x + kControlX, y + kMusicRow, kSliderWidth, art.sliderThumb->height);
    const int boxWidth = art.checkbox->width / 2, boxHeight = art.checkbox->height;
    soundBox->Resize(x + kControlX, y + kSoundRow, boxWidth, boxHeight);
    hardwareBox->Resize(x + kControlX, y + kHardwareRow, boxWidth, boxHeight);
}

void OptionsDialog::Draw(Kesto::Graphics* g) {
    Dialog::Draw(g);
    g->SetFont(textFont);
    g->SetColor(Kesto::Color(230, 236, 255));
    const int ascent = textFont->GetAscent();
    auto label = [&](const char* text, const Kesto::Widget* control) {
        // Drawing is relative to the dialog, so its y is taken off the control's again. The rest
        // centres the text on the control: height 24 and ascent 14 put the baseline 18 pixels
        // below the control's top.
        g->DrawString(text, kLabelX, control->y - y + (control->height + ascent) / 2 - 1);
    };
    label("Music volume", musicSlider);
    label("Sound effects", soundBox);
    label("Graphics card", hardwareBox);
}

void OptionsDialog::OnSliderMoved(int id, double value) {
    if (id == kMusicSlider) app.SetMusicVolume(value);
}

void OptionsDialog::OnCheckboxToggled(int id, bool checked) {
    if (id == kSoundBox) {
        // The volume is set before the click is played, so switching on is heard at the new volume
        // and switching off is silent.
        app.SetSfxVolume(checked ? kSoundOn : 0.0);
        app.PlaySound(app.art.soundClick);
    } else if (id == kHardwareBox) {
        // The policy keeps the choice and falls back to software if the card fails.
        app.Set3D(checked, true);
    }
}

}  // namespace Pairs
