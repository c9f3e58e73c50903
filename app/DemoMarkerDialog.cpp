/*
 * Shows marker lines in a list and reports the update number that belongs to the activated line.
 * Activation, Escape and the button each close the dialog through the host, and all three check
 * the shared result first, so one answer is taken. A result of 1 means a line was activated, 0
 * that the dialog was dismissed.
 */
#include "app/DemoMarkerDialog.h"

#include "graphics/Graphics.h"
#include "widgets/DialogButton.h"
#include "widgets/ListBox.h"
#include "widgets/WidgetManager.h"

namespace Kesto {

// Line i and markerUpdates[i] belong together, so both vectors must be in the same order.
DemoMarkerDialog::DemoMarkerDialog(std::vector<std::string> lines, std::vector<int> markerUpdates,
                                   std::function<void(int)> jump)
    : Dialog(nullptr, nullptr, DIALOG_ID, true, "Marker List", "", "Close", 3),
      list(new ListBox()),
      updates(std::move(markerUpdates)),
      onJump(std::move(jump)) {
    for (int i = 0; i < 5; ++i) SetColor(i, Color(0, 0, 0));
    textInsetTop = 8;
    list->SetItems(std::move(lines));
    list->onActivate = [this](int index) {
        if (result != -1) return;
        result = 1;
        // An index without an update skips the jump, but the dialog still closes with result 1.
        if (index >= 0 && index < static_cast<int>(updates.size()) && onJump)
            onJump(updates[static_cast<size_t>(index)]);
        if (host.close) host.close(dialogId);
    };
    list->onEscape = [this] {
        if (result != -1) return;
        result = 0;
        if (host.close) host.close(dialogId);
    };
    AddControl(list, true);
    // The list lies above the dialog and would paint over its "No markers".
    if (list->items.empty()) list->SetVisible(false);
}

DemoMarkerDialog::~DemoMarkerDialog() {
    delete list;
}

void DemoMarkerDialog::Resize(int newX, int newY, int newWidth, int newHeight) {
    Dialog::Resize(newX, newY, newWidth, newHeight);
    // The list fills the dialog below its title, 10 pixels in from each
    // side, above the "Close" button.
    list->Resize(x + 10, y + 30, width - 20, height - 76);
    acceptButton->Resize(x + (width - 100) / 2, y + height - 38, 100, 26);
}

void DemoMarkerDialog::Draw(Graphics* g) {
    g->SetColor(Color(212, 208, 200));
    g->FillRect(0, 0, width, height);
    g->SetColor(Color(64, 64, 64));
    g->DrawRect(0, 0, width - 1, height - 1);
    // The button's position is made relative to the dialog's corner, where drawing starts.
    const int bx = acceptButton->x - x, by = acceptButton->y - y;
    g->SetColor(Color(236, 233, 216));
    g->FillRect(bx, by, acceptButton->width, acceptButton->height);
    g->SetColor(Color(64, 64, 64));
    g->DrawRect(bx, by, acceptButton->width - 1, acceptButton->height - 1);
    Dialog::Draw(g);
    // Drawn after the base dialog so that nothing there covers it. The hidden list still has its
    // bounds from Resize, and they give the text its vertical centre.
    if (list->items.empty() && textFont != nullptr) {
        g->SetFont(textFont);
        g->SetColor(Color(0, 0, 0));
        DrawCenteredText(g, list->y - y + list->height / 2, kEmptyText);
    }
}

void DemoMarkerDialog::OnButtonClicked(int buttonId) {
    // The "Close" button is the accept button here, yet it counts as a dismissal and gives 0.
    if (buttonId != AcceptId() || result != -1) return;
    result = 0;
    if (host.close) host.close(dialogId);
}

}  // namespace Kesto
