// The application's registry of open dialogs: opening and numbering them,
// making a modal one the widget manager's modal widget, handing the modal
// role back to the newest remaining modal dialog when one closes, and
// deleting them through the deferred deletion.
#include "app/KestoAppBase.h"

#include "platform/WindowMessage.h"
#include "widgets/Dialog.h"
#include "widgets/WidgetManager.h"

#include <algorithm>

namespace Kesto {

KestoAppBase::DialogTable::~DialogTable() {
    for (Dialog* dialog : opened) delete dialog;
}

Dialog* KestoAppBase::MakeDialog(int dialogId, bool isModal, const std::string& header,
                                 const std::string& lines, const std::string& footer, int buttonSet) {
    (void)dialogId, (void)isModal, (void)header, (void)lines, (void)footer, (void)buttonSet;
    return nullptr;
}

Dialog* KestoAppBase::OpenDialog(int dialogId, bool isModal, const std::string& header,
                                 const std::string& lines, const std::string& footer, int buttonSet) {
    // An open dialog under this id is closed before the new one is made, so it is gone even when
    // MakeDialog returns null.
    CloseDialog(dialogId);
    Dialog* dialog = MakeDialog(dialogId, isModal, header, lines, footer, buttonSet);
    if (dialog != nullptr) RegisterDialog(dialogId, dialog);
    return dialog;
}

Dialog* KestoAppBase::FindDialog(int dialogId) {
    auto it = dialogs.byId.find(dialogId);
    return it == dialogs.byId.end() ? nullptr : it->second;
}

int KestoAppBase::CountDialogs() {
    return static_cast<int>(dialogs.byId.size());
}

void KestoAppBase::RegisterDialog(int dialogId, Dialog* dialog) {
    // Registering the open dialog again must not close it: closing queues it for deletion.
    if (dialog != nullptr && FindDialog(dialogId) == dialog) return;
    // Another dialog under this id is closed first, so each id keeps one entry. With a null dialog
    // the call amounts to closing the id.
    CloseDialog(dialogId);
    if (dialog == nullptr) return;
    dialog->host.listener = this;
    dialog->host.runLoop = [this](int id) { RunLoop(id); };
    dialog->host.close = [this](int id) { return CloseDialog(id); };
    dialogs.byId[dialogId] = dialog;
    // Opening order is kept with the newest at the back. EscapeClosesDialog and the search for the
    // next modal dialog rely on it.
    dialogs.opened.push_back(dialog);
    if (widgetManager != nullptr) widgetManager->AddWidget(dialog);
    if (dialog->IsModal()) {
        if (widgetManager != nullptr) widgetManager->SetModalWidget(dialog);
        OnModalOpened();
    }
}

bool KestoAppBase::CloseDialog(Dialog* dialog) {
    if (dialog == nullptr) return false;
    // The lookup goes by the dialog's own id, so it must be the id the dialog was registered
    // under.
    return CloseDialog(dialog->dialogId);
}

bool KestoAppBase::CloseDialog(int dialogId) {
    auto it = dialogs.byId.find(dialogId);
    if (it == dialogs.byId.end()) return false;
    Dialog* dialog = it->second;
    // A result of -1 means unanswered. Closing turns it into 0 and leaves an answer already given
    // as it is.
    if (dialog->result == -1) dialog->result = 0;
    if (dialog->IsModal()) OnModalClosed();
    if (widgetManager != nullptr) widgetManager->RemoveWidget(dialog);
    dialogs.byId.erase(dialogId);
    dialogs.opened.erase(std::remove(dialogs.opened.begin(), dialogs.opened.end(), dialog),
                         dialogs.opened.end());
    // The call may come from the dialog itself through host.close, so the object must outlive this
    // return. EmptyDeferredDeletes frees it later.
    DeferDelete(dialog);
    if (widgetManager != nullptr && widgetManager->modalWidget == nullptr) {
        // The search runs from the newest backwards. With modal 1, plain 2 and modal 3 open,
        // closing 3 hands the role to 1.
        auto newest = std::find_if(dialogs.opened.rbegin(), dialogs.opened.rend(),
                                   [](Dialog* open) { return open->IsModal(); });
        if (newest != dialogs.opened.rend()) widgetManager->SetModalWidget(*newest);
    }
    return true;
}

bool KestoAppBase::EscapeClosesDialog(int key) {
    // The newest dialog closes whether it is modal or not. False leaves the key to the caller.
    if (key != VK_ESCAPE || dialogs.opened.empty()) return false;
    return CloseDialog(dialogs.opened.back()->dialogId);
}

void KestoAppBase::DeleteAllDialogs() {
    std::vector<Dialog*> open;
    // The registry is emptied before any deletion, so code run by a removal or destructor finds no
    // dialog that is half gone.
    open.swap(dialogs.opened);
    dialogs.byId.clear();
    for (Dialog* dialog : open) {
        if (widgetManager != nullptr) widgetManager->RemoveWidget(dialog);
        delete dialog;
    }
}

}  // namespace Kesto
