#include "game/Panel.h"

#include "app/MTRand.h"
#include "game/Blink.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/GameArt.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "base/StringUtil.h"
#include "widgets/ButtonWidget.h"
#include "widgets/WidgetManager.h"

namespace Kesto {

Panel::Panel(GameApp* application) : app(application), optionsButton(new ButtonWidget(kOptionsButton, this)) {
    const GameArt& art = Art();
    optionsButton->faceImage = art.imageBtnOptionsNormal;
    optionsButton->hoverImage = art.imageBtnOptionsOver;
    optionsButton->pressImage = art.imageBtnOptionsDown;
    optionsButton->label.clear();
    optionsButton->handCursor = true;
    // The artwork covers the panel; the count and the eye change now and then.
    partialRepaint = true;
}

Panel::~Panel() { delete optionsButton; }

void Panel::OnAddedToManager(WidgetManager* theManager) {
    Widget::OnAddedToManager(theManager);
    theManager->AddWidget(optionsButton);
}

void Panel::OnRemovedFromManager(WidgetManager* theManager) {
    Widget::OnRemovedFromManager(theManager);
    theManager->RemoveWidget(optionsButton);
}

void Panel::OrderChanged() {
    if (manager != nullptr) manager->PutAbove(optionsButton, this);
}

void Panel::Resize(int newX, int newY, int newWidth, int newHeight) {
    Widget::Resize(newX, newY, newWidth, newHeight);
    const Image* face = Art().imageBtnOptionsNormal;
    optionsButton->Resize(x + kOptionsX, y + kOptionsY, face != nullptr ? face->width : 120,
                          face != nullptr ? face->height : 34);
}

void Panel::OnButtonPressed(int id) {
    if (app != nullptr) app->OnButtonPressed(id);
}

void Panel::OnButtonClicked(int id) {
    if (id == kOptionsButton && app != nullptr) app->OpenPauseMenu();
}

void Panel::Draw(Graphics* g) {
    const GameArt& art = Art();
    g->SetFont(art.fontShow);
    if (art.imagePanel != nullptr) g->DrawImage(art.imagePanel, 0, 0);
    g->SetColor(Color(220, 220, 255, 250));
    const int ballsOut = app != nullptr && app->board != nullptr ? app->board->ballsOutTotal : 0;
    if (g->GetFont() != nullptr) DrawText(g, FormatText("%i", ballsOut), 0, 125, width, 0, true, 0, -1);
    if (blinkFrame != 0 && art.imagePanelBlink != nullptr) g->DrawCel(art.imagePanelBlink, 91, 145, blinkFrame);
}

void Panel::Update() {
    const int t = app != nullptr ? app->updateNumber : 0;
    if (blinkStep == 0 && t >= nextBlinkTime) {
        blinkStep = 1;
        nextBlinkTime = t + 2000 + NextRandom() % 2000;
    }
    if (blinkStep != 0 && t % 5 == 0) {
        StepBlink(blinkFrame, blinkStep, Art().imagePanelBlink != nullptr ? Art().imagePanelBlink->celColumns : 1);
    }
    Widget::Update();
    MarkChanged();
}

void Panel::MouseDown(int mx, int my, int clickCode) {
    Widget::MouseDown(mx, my, clickCode);
    if (clickCode == 1 && my > 142 && my < 218) nextBlinkTime = 0;
}

}  // namespace Kesto
