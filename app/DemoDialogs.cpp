// The playback dialogs on the application: opening "Jump To Time" and
// "Marker List" over the screen. While one is open the replay waits and live
// input goes to the dialog.
#include "app/KestoAppBase.h"

#include "app/DemoJumpDialog.h"
#include "app/DemoMarkerDialog.h"
#include "base/StringUtil.h"
#include "widgets/EditField.h"

namespace Kesto {

bool KestoAppBase::PlaybackDialogOpen() {
    return FindDialog(DemoJumpDialog::DIALOG_ID) != nullptr ||
           FindDialog(DemoMarkerDialog::DIALOG_ID) != nullptr;
}

void KestoAppBase::OpenJumpToTimeDialog() {
    if (widgetManager == nullptr || PlaybackDialogOpen()) return;
    // The dialog is the viewer's, not the replayed program's: its value is
    // read and written on disk directly, never through the demo.
    std::string start;
    SettingsStore::Value value;
    SettingsStore* store = Settings();
    if (store != nullptr && store->Read("", "DemoJumpTime", value) &&
        value.type == SettingsStore::TYPE_STRING) {
        start.assign(value.bytes.begin(), value.bytes.end());
    }
    auto* dialog = new DemoJumpDialog(start, [this](const std::string& text) {
        if (SettingsStore* settings = Settings()) {
            (void)settings->Write(
                "", "DemoJumpTime",
                {SettingsStore::TYPE_STRING, std::vector<uint8_t>(text.begin(), text.end())});
        }
        int seconds = 0;
        if (DemoJumpDialog::ParseTime(text, seconds)) {
            jumpTarget = demoTotalUpdates -
                         static_cast<int>((static_cast<long long>(seconds) + 1) * 1000 / updateIntervalMs);
        }
    });
    RegisterDialog(DemoJumpDialog::DIALOG_ID, dialog);
    dialog->Resize((width - 260) / 2, (height - 110) / 2, 260, 110);
}

void KestoAppBase::OpenMarkerListDialog() {
    if (widgetManager == nullptr || PlaybackDialogOpen()) return;
    std::vector<std::string> lines;
    std::vector<int> updates;
    for (const Demo::Marker& marker : demo.markers) {
        if (marker.update <= updateNumber) continue;
        const int seconds = static_cast<int>(static_cast<long long>(demoTotalUpdates - marker.update) *
                                             updateIntervalMs / 1000);
        lines.push_back(FormatText("%s (%02d:%02d:%02d)", marker.name.c_str(), seconds / 3600,
                                   (seconds / 60) % 60, seconds % 60));
        updates.push_back(marker.update);
    }
    auto* dialog = new DemoMarkerDialog(std::move(lines), std::move(updates), [this](int update) {
        if (update > updateNumber) jumpTarget = update;
    });
    RegisterDialog(DemoMarkerDialog::DIALOG_ID, dialog);
    dialog->Resize((width - 320) / 2, (height - 240) / 2, 320, 240);
}

}  // namespace Kesto
