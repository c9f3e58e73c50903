// The pause menu: opened by Escape or the panel's MENU button during a
// level, over the table standing still. Its buttons resume, restart the
// level, open the level menu or the options, or leave for the title screen;
// Escape closes it as "Resume" does.
#pragma once

#include "platform/WindowMessage.h"
#include "widgets/Dialog.h"

#include <functional>
#include <vector>

namespace Kesto {

class DialogButton;

class PauseMenu : public Dialog {
public:
    static constexpr int kDialogId = 102;
    enum Choice { kResume = 1, kRestart, kLevels, kOptions, kQuitToTitle };
    static constexpr int kWidth = 300, kHeight = 360;
    static constexpr int kButtonWidth = 200, kButtonHeight = 38, kFirstRow = 72, kRowStep = 50;

    // `onChoose` receives the choice; the menu is still open then.
    explicit PauseMenu(std::function<void(int choice)> onChoose);
    ~PauseMenu() override;

    using Dialog::Resize;
    void Resize(int newX, int newY, int newWidth, int newHeight) override;
    void OnButtonClicked(int buttonId) override;
    void KeyDown(int key) override;
    // The arrows, the d-pad and Tab walk its buttons; Enter resumes unless one is ringed.
    bool WantsKey(int key) override {
        return key != VK_UP && key != VK_DOWN && key != VK_LEFT && key != VK_RIGHT && key != VK_TAB;
    }
    bool AcceptsFocus() override { return true; }

    // The buttons, in the menu's order; owned.
    std::vector<DialogButton*> buttons;

private:
    std::function<void(int)> onChoose;
};

}  // namespace Kesto
