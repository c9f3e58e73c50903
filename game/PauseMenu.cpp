/*
 * Builds a dialog with a column of choice buttons and reports the one taken. Clicks and Enter both
 * end in OnButtonClicked, which hands the choice to the callback and does not close the menu
 * itself.
 */
#include "game/PauseMenu.h"

#include "game/GameArt.h"
#include "platform/WindowMessage.h"
#include "widgets/DialogButton.h"

namespace Kesto {

PauseMenu::PauseMenu(std::function<void(int choice)> choose)
    : Dialog(Art().imageDialog, Art().imageDialogBtn, kDialogId, true, "Paused", "", "", 0),
      onChoose(std::move(choose)) {
    const GameArt& art = Art();
    UseGameFonts(this);
    static const char* const kLabels[] = {"Resume", "Restart level", "Levels", "Options", "Quit to title"};
    for (int choice = kResume; choice <= kQuitToTitle; ++choice) {
        auto* button = new DialogButton(art.imageDialogBtn, choice, this);
        // Labels are indexed by choice, so kLabels must keep the order of the Choice values.
        button->label = kLabels[choice - kResume];
        if (art.fontNolt != nullptr) button->SetFont(art.fontNolt);
        buttons.push_back(button);
        AddControl(button);
    }
    // Centred on 800 x 600, at (250, 120). This comes after the loop because Resize places only
    // the buttons already in the list.
    Resize((800 - kWidth) / 2, (600 - kHeight) / 2, kWidth, kHeight);
}

PauseMenu::~PauseMenu() {
    for (DialogButton* button : buttons) delete button;
}

void PauseMenu::Resize(int newX, int newY, int newWidth, int newHeight) {
    Dialog::Resize(newX, newY, newWidth, newHeight);
    for (size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->Resize(x + (width - kButtonWidth) / 2, y + kFirstRow + static_cast<int>(i) * kRowStep,
                           kButtonWidth, kButtonHeight);
    }
}

void PauseMenu::OnButtonClicked(int buttonId) {
    // Ids outside the five choices are left to Dialog.
    if (buttonId < kResume || buttonId > kQuitToTitle) {
        Dialog::OnButtonClicked(buttonId);
        return;
    }
    if (onChoose) onChoose(buttonId);
}

void PauseMenu::KeyDown(int key) {
    if (key == VK_RETURN) {
        OnButtonClicked(kResume);
        return;
    }
    Dialog::KeyDown(key);
}

}  // namespace Kesto
