#include "game/TitleScreen.h"

#include "graphics/Font.h"
#include "game/GameApp.h"
#include "game/GameArt.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "widgets/HyperlinkWidget.h"
#include "widgets/WidgetManager.h"

namespace Kesto {

TitleScreen::TitleScreen(GameApp* application) : app(application) {}

TitleScreen::~TitleScreen() { delete continueLink; }

void TitleScreen::CreateContinueLink() {
    continueLink = new HyperlinkWidget(1, this);
    if (Art().fontNolt != nullptr) continueLink->SetFont(Art().fontNolt);
    continueLink->label = "click to continue";
    continueLink->color = Color(255, 255, 255);
    continueLink->hoverColor = Color(0, 255, 0);
    continueLink->underlineThickness = 1;
}

void TitleScreen::EnableContinueLink() {
    if (continueLink == nullptr) return;
    continueLink->SetVisible(true);
    continueLink->SetDisabled(false);
}

void TitleScreen::OnAddedToManager(WidgetManager* theManager) {
    Widget::OnAddedToManager(theManager);
    if (continueLink == nullptr) return;
    continueLink->SetVisible(false);
    continueLink->SetDisabled(true);
    Font* font = Art().fontNolt;
    const int w = font != nullptr ? font->StringWidth(continueLink->label) : 0;
    const int h = font != nullptr ? font->GetHeight() : 0;
    continueLink->Resize(width / 2 - w / 2, height - h - 50, w, h + 4);
    continueLink->handCursor = true;
    theManager->AddWidget(continueLink);
}

void TitleScreen::OnRemovedFromManager(WidgetManager* theManager) {
    Widget::OnRemovedFromManager(theManager);
    if (continueLink != nullptr) theManager->RemoveWidget(continueLink);
}

void TitleScreen::Draw(Graphics* g) {
    g->SetColor(Color(0, 0, 0, 255));
    g->FillRect(0, 0, width, height);
    Image* bar = Art().imageLoaderBar;
    if (bar != nullptr) {
        const int bw = bar->width;
        const int n = static_cast<int>(app->GetLoadingProgress() * bw);
        if (n > 0) g->DrawImage(bar, width / 2 - bw / 2, 365, Rect(0, 0, n, bar->height));
    }
    if (Art().imageLoaderLoading != nullptr && continueLink != nullptr) {
        g->DrawImage(Art().imageLoaderLoading, continueLink->x - 50, continueLink->y - 110);
    }
}

void TitleScreen::OnButtonClicked(int id) {
    if (id != 1 || manager == nullptr) return;
    WidgetManager* widgets = manager;
    widgets->RemoveWidget(this);
    if (continueLink != nullptr) {
        widgets->RemoveWidget(continueLink);
        app->DeferDelete(continueLink);
        continueLink = nullptr;
    }
    app->DeferDelete(this);
    app->ShowBoard();
}

}  // namespace Kesto
