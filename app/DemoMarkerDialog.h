// The "Marker List" dialog of demo playback: the demo's markers that lie
// ahead, each with its time before the end of the demo; a double click (or
// Enter) jumps to one and closes the dialog, "Close" or Escape closes it.
// Without markers ahead it says so.
#pragma once

#include "widgets/Dialog.h"

#include <functional>
#include <string>
#include <vector>

namespace Kesto {

class ListBox;

/// The "Marker List" dialog of demo playback: the demo's markers that lie
/// ahead, each with its time before the end of the demo; a double click (or
/// Enter) jumps to one and closes the dialog, Escape closes it.
class DemoMarkerDialog : public Dialog {
public:
    /// Its number in the dialog registry.
    static constexpr int DIALOG_ID = 9102;

    /// `updates[i]` is the update of line i; `onJump` receives the chosen one.
    DemoMarkerDialog(std::vector<std::string> lines, std::vector<int> updates,
                     std::function<void(int)> onJump);
    ~DemoMarkerDialog() override;

    using Dialog::Resize;
    void Resize(int newX, int newY, int newWidth, int newHeight) override;
    void Draw(Graphics* g) override;
    using Dialog::OnButtonClicked;
    void OnButtonClicked(int buttonId) override;

    /// What the list says when no marker lies ahead of the replay.
    static constexpr const char* kEmptyText = "No markers";

    /// The markers' list; owned.
    ListBox* list;  // owned

private:
    std::vector<int> updates;
    std::function<void(int)> onJump;
};

}  // namespace Kesto
