/*
 * Shows the sound, screen and cursor settings as live controls: each change goes straight to the
 * application through the slider and checkbox callbacks, so closing the dialog has nothing left to
 * apply. The values found on opening are kept, and Changed() compares the application's current
 * ones against them. The dialog creates, places and deletes its five controls itself. It also
 * works without an application, showing defaults and ignoring input.
 */
#include "game/OptionsDialog.h"

#include "game/GameApp.h"
#include "game/GameArt.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/Checkbox.h"
#include "widgets/Slider.h"
#include "widgets/WidgetManager.h"

namespace Kesto {

namespace {
// Rows of the controls, from the dialog's top.
constexpr int kMusicRow = 78, kSoundRow = 120, kFullScreenRow = 164, kCursorsRow = 202, kSymbolsRow = 240;
// Measured from the dialog's left edge, as the rows are from its top.
constexpr int kLabelX = 34, kControlX = 170, kSliderWidth = 176;
}  // namespace

OptionsDialog::OptionsDialog(GameApp* application)
    : Dialog(Art().imageDialog, Art().imageDialogBtn, kDialogId, true, "Options", "", "Done", 3), app(application) {
    const GameArt& art = Art();
    UseGameFonts(this);
    musicSlider = new Slider(art.imageSliderTrack, art.imageSliderThumb, kMusicSlider, this);
    soundSlider = new Slider(art.imageSliderTrack, art.imageSliderThumb, kSoundSlider, this);
    if (app != nullptr) {
        // The starting point for Changed(), read before any control can alter the application.
        openMusic = app->GetMusicVolume();
        openSound = app->GetSfxVolume();
        openWindowed = app->wantWindowed;
        openCursors = app->customCursors;
        openSymbols = app->ballSymbols;
    }
    musicSlider->SetValue(app != nullptr ? app->GetMusicVolume() : 1.0);
    soundSlider->SetValue(app != nullptr ? app->GetSfxVolume() : 1.0);
    fullScreenBox = new Checkbox(art.imageCheckbox, nullptr, kFullScreenBox, this);
    cursorsBox = new Checkbox(art.imageCheckbox, nullptr, kCursorsBox, this);
    symbolsBox = new Checkbox(art.imageCheckbox, nullptr, kSymbolsBox, this);
    for (Checkbox* box : {fullScreenBox, cursorsBox, symbolsBox}) {
        // The check box picture holds the off and the on look side by side.
        if (art.imageCheckbox != nullptr) {
            // A picture 48 pixels wide gives two cells of 24: off from x 0, on from x 24.
            const int cell = art.imageCheckbox->width / 2;
            box->offRect = Rect(0, 0, cell, art.imageCheckbox->height);
            box->onRect = Rect(cell, 0, cell, art.imageCheckbox->height);
        }
    }
    // The box says full screen while the application stores windowed, so the value is inverted
    // here and again in OnCheckboxToggled().
    fullScreenBox->SetChecked(app != nullptr && !app->wantWindowed, false);
    cursorsBox->SetChecked(app != nullptr && app->customCursors, false);
    symbolsBox->SetChecked(app != nullptr && app->ballSymbols, false);
    for (Widget* control :
         std::initializer_list<Widget*>{musicSlider, soundSlider, fullScreenBox, cursorsBox, symbolsBox}) {
        AddControl(control);
    }
    // Comes after the controls are made, because Resize() places all five through their pointers.
    // The box is centred on the 800 x 600 window.
    Resize((800 - kWidth) / 2, (600 - kHeight) / 2, kWidth, kHeight);
}

OptionsDialog::~OptionsDialog() {
    // The controls were made with new in the constructor and are released here.
    delete musicSlider;
    delete soundSlider;
    delete fullScreenBox;
    delete cursorsBox;
    delete symbolsBox;
}

void OptionsDialog::Resize(int newX, int newY, int newWidth, int newHeight) {
    Dialog::Resize(newX, newY, newWidth, newHeight);
    const int thumbHeight = Art().imageSliderThumb != nullptr ? Art().imageSliderThumb->height : 20;
    // Controls are placed in the dialog's parent coordinates, hence the added x and y, while
    // Draw() puts the labels relative to the dialog. Both use the same row constants, so a moved
    // row takes its label along.
    musicSlider->Resize(x + kControlX, y + kMusicRow, kSliderWidth, thumbHeight);
    soundSlider->Resize(x + kControlX, y + kSoundRow, kSliderWidth, thumbHeight);
    const Image* box = Art().imageCheckbox;
    // The picture holds two looks side by side, so one box is half its width. Without the picture,
    // 24 x 24 keeps the box usable.
    const int boxWidth = box != nullptr ? box->width / 2 : 24, boxHeight = box != nullptr ? box->height : 24;
    fullScreenBox->Resize(x + kControlX, y + kFullScreenRow, boxWidth, boxHeight);
    cursorsBox->Resize(x + kControlX, y + kCursorsRow, boxWidth, boxHeight);
    symbolsBox->Resize(x + kControlX, y + kSymbolsRow, boxWidth, boxHeight);
}

void OptionsDialog::Draw(Graphics* g) {
    Dialog::Draw(g);
    if (textFont == nullptr) return;
    g->SetFont(textFont);
    g->SetColor(Color(230, 236, 255));
    const int thumbHeight = Art().imageSliderThumb != nullptr ? Art().imageSliderThumb->height : 20;
    const int boxHeight = Art().imageCheckbox != nullptr ? Art().imageCheckbox->height : 24;
    const int ascent = textFont->GetAscent();
    auto label = [&](const char* text, int row, int rowHeight) {
        // Centres the label on its control: row 78 with a 20 pixel thumb and an ascent of 14 gives
        // a baseline at 78 + 17 - 2 = 93.
        g->DrawString(text, kLabelX, row + (rowHeight + ascent) / 2 - 2);
    };
    label("Music", kMusicRow, thumbHeight);
    label("Sound", kSoundRow, thumbHeight);
    label("Full screen", kFullScreenRow, boxHeight);
    label("Custom cursors", kCursorsRow, boxHeight);
    label("Ball symbols", kSymbolsRow, boxHeight);
}

bool OptionsDialog::Changed() const {
    // A setting changed and then put back counts as unchanged, since values are compared and not
    // the moves made.
    return app != nullptr && (app->GetMusicVolume() != openMusic || app->GetSfxVolume() != openSound ||
                              app->wantWindowed != openWindowed || app->customCursors != openCursors ||
                              app->ballSymbols != openSymbols);
}

void OptionsDialog::OnSliderMoved(int id, double value) {
    if (app == nullptr) return;
    if (id == kMusicSlider) {
        app->SetMusicVolume(value);
    } else if (id == kSoundSlider) {
        app->SetSfxVolume(value);
        // Released: a click at the new loudness.
        if (!soundSlider->dragging) app->PlaySoundEffect(Art().soundTick);
    }
}

void OptionsDialog::OnCheckboxToggled(int id, bool checked) {
    if (app == nullptr) return;
    if (id == kFullScreenBox) {
        // A ticked box passes false, as the argument asks for windowed mode.
        app->ChangeScreenMode(!checked);
    } else if (id == kCursorsBox) {
        // The flag is set first so that ApplyCursor() runs with the new choice.
        app->customCursors = checked;
        app->ApplyCursor();
    } else if (id == kSymbolsBox) {
        app->SetBallSymbols(checked);
    }
}

}  // namespace Kesto
