/*
 * Takes a time as text and passes it on unparsed; ParseTime is the separate step that turns such
 * text into seconds. Enter, Escape and both buttons lead into Finish, where the first answer
 * counts: it stores the result, runs the callback if accepted, then asks the host to close. Draw
 * paints plain shapes first and lets the base dialog draw over them.
 */
#include "app/DemoJumpDialog.h"

#include "graphics/Graphics.h"
#include "widgets/DialogButton.h"
#include "widgets/EditField.h"
#include "widgets/WidgetManager.h"

#include <climits>

namespace Kesto {

namespace {

// The toolkit's plain dialog look, for dialogs that have no box image.
void DrawPlainPanel(Graphics* g, int width, int height) {
    g->SetColor(Color(212, 208, 200));
    g->FillRect(0, 0, width, height);
    g->SetColor(Color(64, 64, 64));
    g->DrawRect(0, 0, width - 1, height - 1);
}

void DrawPlainButton(Graphics* g, const Widget* dialog, const Widget* button) {
    if (button == nullptr) return;
    // Button positions share the dialog's coordinate space, while drawing here starts at the
    // dialog's own corner, so that corner is subtracted.
    const int bx = button->x - dialog->x;
    const int by = button->y - dialog->y;
    g->SetColor(Color(236, 233, 216));
    g->FillRect(bx, by, button->width, button->height);
    g->SetColor(Color(64, 64, 64));
    g->DrawRect(bx, by, button->width - 1, button->height - 1);
}

}  // namespace

DemoJumpDialog::DemoJumpDialog(const std::string& startText, std::function<void(const std::string&)> accept)
    : Dialog(nullptr, nullptr, DIALOG_ID, true, "Jump To Time", "", "", 2),
      field(new EditField()),
      onAccept(std::move(accept)) {
    declineButton->label = "Cancel";
    for (int i = 0; i < 5; ++i) SetColor(i, Color(0, 0, 0));
    textInsetTop = 8;
    field->SetText(startText, true);
    field->onEnter = [this] { Finish(true); };
    field->onEscape = [this] { Finish(false); };
    AddControl(field, true);
}

DemoJumpDialog::~DemoJumpDialog() {
    delete field;
}

bool DemoJumpDialog::ParseTime(const std::string& text, int& seconds) {
    long long total = 0;
    size_t start = 0;
    int fields = 0;
    while (true) {
        const size_t colon = text.find(':', start);
        const std::string part =
            text.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty part rejects "", "1:" and ":30" alike. At most nine digits reach std::stoll, so
        // it cannot overflow.
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
            return false;
        // "1:02:03" runs through 1, 62 and 3723.
        total = total * 60 + std::stoll(part);
        // The bound, 2147483 seconds, leaves room to turn the result into milliseconds within an
        // int.
        if (++fields > 3 || total > INT_MAX / 1000) return false;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    seconds = static_cast<int>(total);
    return true;
}

void DemoJumpDialog::Resize(int newX, int newY, int newWidth, int newHeight) {
    Dialog::Resize(newX, newY, newWidth, newHeight);
    field->Resize(x + 12, y + 32, width - 24, 22);
    // Margins and gap take 12 pixels each: a width of 300 gives two buttons of 132, at offsets 12
    // and 156.
    const int bw = (width - 36) / 2;
    acceptButton->Resize(x + 12, y + height - 34, bw, 24);
    declineButton->Resize(x + 24 + bw, y + height - 34, bw, 24);
}

void DemoJumpDialog::Draw(Graphics* g) {
    DrawPlainPanel(g, width, height);
    DrawPlainButton(g, this, acceptButton);
    DrawPlainButton(g, this, declineButton);
    Dialog::Draw(g);
}

void DemoJumpDialog::OnButtonClicked(int buttonId) {
    if (buttonId == AcceptId()) Finish(true);
    if (buttonId == DeclineId()) Finish(false);
}

void DemoJumpDialog::Finish(bool accepted) {
    // Set before the callbacks run, so a second answer arriving during them does nothing.
    if (result != -1) return;
    result = accepted ? 1 : 0;
    if (accepted && onAccept) onAccept(field->GetText());
    if (host.close) host.close(dialogId);
}

}  // namespace Kesto
