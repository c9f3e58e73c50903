// The "Jump To Time" dialog of demo playback: an edit field with the time to
// jump to, counted back from the end of the demo ("1:30" = ninety seconds
// before the end), with OK and "Cancel". The application opens it with the
// playback key J and pauses the replay while it is open.
#pragma once

#include "widgets/Dialog.h"

#include <functional>
#include <string>

namespace Kesto {

class EditField;

/// The "Jump To Time" dialog of demo playback: an edit field with the time
/// to jump to, counted back from the end of the demo ("1:30" = ninety
/// seconds before the end), with OK and "Cancel". The replay pauses while
/// it is open.
class DemoJumpDialog : public Dialog {
public:
    /// Its number in the dialog registry.
    static constexpr int DIALOG_ID = 9101;

    /// `onAccept` receives the text when OK (or Enter) is chosen.
    DemoJumpDialog(const std::string& startText, std::function<void(const std::string&)> onAccept);
    ~DemoJumpDialog() override;

    /// Colon-separated numbers, hours:minutes:seconds or fewer fields, each
    /// field multiplying the total so far by 60; false for anything else.
    static bool ParseTime(const std::string& text, int& seconds);

    using Dialog::Resize;
    void Resize(int newX, int newY, int newWidth, int newHeight) override;
    void Draw(Graphics* g) override;
    void OnButtonClicked(int buttonId) override;

    /// The time field; owned.
    EditField* field;  // owned

private:
    void Finish(bool accepted);
    std::function<void(const std::string&)> onAccept;
};

}  // namespace Kesto
