/*
 * Paints the loading progress and offers the links that lead out of the title. The links are made
 * hidden by CreateContinueLink, placed and handed to the manager when the screen is added, and
 * shown by EnableContinueLink. A click comes back to OnButtonClicked; continuing goes through
 * LeaveFor, which dismantles the screen before the board is shown.
 */
#include "game/TitleScreen.h"

#include "graphics/Font.h"
#include "game/GameApp.h"
#include "game/GameArt.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "base/StringUtil.h"
#include "widgets/HyperlinkWidget.h"
#include "widgets/WidgetManager.h"

namespace Kesto {

namespace {

HyperlinkWidget* MakeLink(int id, ButtonListener* listener, const std::string& label) {
    auto* link = new HyperlinkWidget(id, listener);
    if (Art().fontNolt != nullptr) link->SetFont(Art().fontNolt);
    link->label = label;
    link->color = Color(255, 255, 255);
    link->hoverColor = Color(0, 255, 0);
    link->underlineThickness = 1;
    link->handCursor = true;
    // Links start hidden and disabled, so none can be clicked until EnableContinueLink turns them
    // on.
    link->SetVisible(false);
    link->SetDisabled(true);
    return link;
}

}  // namespace

TitleScreen::TitleScreen(GameApp* application) : app(application) {}

TitleScreen::~TitleScreen() {
    delete continueLink;
    delete levelsLink;
    delete quitLink;
}

// Call this before the screen is added to a manager: OnAddedToManager places and adds only the
// links that exist by then.
void TitleScreen::CreateContinueLink() {
    continueLink = MakeLink(kContinueLink, this, "click to continue");
    levelsLink = MakeLink(kLevelsLink, this, "choose a level");
    quitLink = MakeLink(kQuitLink, this, "quit");
}

void TitleScreen::PlaceLink(HyperlinkWidget* link, int top) {
    Font* font = Art().fontNolt;
    const int w = font != nullptr ? font->StringWidth(link->label) : 0;
    const int h = font != nullptr ? font->GetHeight() : 0;
    link->Resize(width / 2 - w / 2, top, w, h + 4);
}

void TitleScreen::EnableContinueLink() {
    if (continueLink == nullptr) return;
    const int level = app != nullptr ? app->ContinueLevel() : 1;
    if (level > 1 || (app != nullptr && app->highestLevel > 1)) {
        continueLink->label = FormatText("Continue (Level %d)", level);
        // The new label has another width, so the link is centred again at the height it already
        // had.
        PlaceLink(continueLink, continueLink->y);
    }
    for (HyperlinkWidget* link : {continueLink, levelsLink, quitLink}) {
        if (link == nullptr) continue;
        link->SetVisible(true);
        link->SetDisabled(false);
    }
}

void TitleScreen::OnAddedToManager(WidgetManager* theManager) {
    Widget::OnAddedToManager(theManager);
    if (continueLink == nullptr) return;
    const int h = Art().fontNolt != nullptr ? Art().fontNolt->GetHeight() : 0;
    // With a height of 600 and a font 20 high, this link's top is at 530 and the level link's at
    // 560.
    PlaceLink(continueLink, height - h - 50);
    pictureX = continueLink->x - 50;
    pictureY = continueLink->y - 110;
    theManager->AddWidget(continueLink);
    if (levelsLink != nullptr) {
        PlaceLink(levelsLink, height - h - 50 + h + 10);
        theManager->AddWidget(levelsLink);
    }
    if (quitLink != nullptr) {
        // Out of the way of the links a player clicks on.
        const int w = Art().fontNolt != nullptr ? Art().fontNolt->StringWidth(quitLink->label) : 0;
        quitLink->Resize(width - w - 20, 14, w, h + 4);
        theManager->AddWidget(quitLink);
    }
}

void TitleScreen::OnRemovedFromManager(WidgetManager* theManager) {
    Widget::OnRemovedFromManager(theManager);
    for (HyperlinkWidget* link : {continueLink, levelsLink, quitLink}) {
        if (link != nullptr) theManager->RemoveWidget(link);
    }
}

void TitleScreen::Draw(Graphics* g) {
    g->SetColor(Color(0, 0, 0, 255));
    g->FillRect(0, 0, width, height);
    Image* bar = Art().imageLoaderBar;
    if (bar != nullptr) {
        const int bw = bar->width;
        const int n = static_cast<int>(app->GetLoadingProgress() * bw);
        // The bar is cropped, not stretched: at half progress a bar 300 wide shows its left 150
        // pixels, and its left edge stays put.
        if (n > 0) g->DrawImage(bar, width / 2 - bw / 2, 365, Rect(0, 0, n, bar->height));
    }
    if (Art().imageLoaderLoading != nullptr && continueLink != nullptr) {
        g->DrawImage(Art().imageLoaderLoading, pictureX, pictureY);
    }
}

void TitleScreen::Update() {
    Widget::Update();
    const int done = app->completedLoadingTasks;
    // shownTasks starts at -1, so the first Update marks the screen even when no task is done yet.
    if (done != shownTasks) {
        shownTasks = done;
        dirty = true;
    }
}

void TitleScreen::OnButtonClicked(int id) {
    if (manager == nullptr) return;
    if (id == kContinueLink) LeaveFor(app->ContinueLevel());
    if (id == kLevelsLink) app->OpenLevelMenu();
    if (id == kQuitLink) app->AskQuit();
}

void TitleScreen::LeaveFor(int level) {
    if (manager == nullptr) return;
    // The manager is kept in a local because removing this widget may clear the member, and the
    // links still have to be removed.
    WidgetManager* widgets = manager;
    widgets->RemoveWidget(this);
    for (HyperlinkWidget** link : {&continueLink, &levelsLink, &quitLink}) {
        if (*link == nullptr) continue;
        widgets->RemoveWidget(*link);
        // The call can come from a link's own click, so the link must outlive it. Clearing the
        // pointer keeps the destructor from deleting the link a second time.
        app->DeferDelete(*link);
        *link = nullptr;
    }
    app->DeferDelete(this);
    app->ShowBoard(level);
}

}  // namespace Kesto
