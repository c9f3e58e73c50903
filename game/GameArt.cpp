#include "game/GameArt.h"

#include "widgets/Dialog.h"

namespace Kesto {

GameArt& Art() {
    static GameArt art;
    return art;
}

void UseGameFonts(Dialog* dialog) {
    const GameArt& art = Art();
    if (art.fontNolt == nullptr) return;
    dialog->SetTitleFont(art.fontShow != nullptr ? art.fontShow : art.fontNolt);
    dialog->SetTextFont(art.fontNolt);
    dialog->SetButtonLabelFont(art.fontNolt);
}

}  // namespace Kesto
