// The loading screen (see LoadingScreen.h).
#include "LoadingScreen.h"

#include "PairsApp.h"

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/MemoryImage.h"
#include "widgets/ButtonWidget.h"
#include "widgets/WidgetManager.h"

namespace Pairs {

namespace {
// Shows a prepared background with the title over it, and below that first a progress bar and
// later a button. The constructor paints the background once; Update keeps asking for redraws
// while playButton is null. Ready creates the button, and that pointer alone switches Draw from
// bar to button. A click goes to app.ShowTable, which takes the screen out of the manager.
constexpr int kBarTop = 340;
}

LoadingScreen::LoadingScreen(PairsApp& application) : app(application) {
    Kesto::MemoryImage* gradient = app.Compose(nullptr, {});
    Kesto::Graphics g(gradient);
    for (int y = 0; y < app.height; y += 4) {
        // Darkens downwards in bands 4 pixels high: at a height of 600, shade is 40 for y = 0, 25
        // for y = 300 and 11 for the last band.
        const int shade = 40 - 30 * y / app.height;
        g.SetColor(Kesto::Color(shade / 2, shade, shade + 20));
        g.FillRect(0, y, app.width, 4);
    }
    background = app.Compose(gradient, {{"Turn two cards. Find every pair. Beat your time.", app.width / 2, 270,
                                         Kesto::Color(180, 200, 230)}});
    delete gradient;
}

LoadingScreen::~LoadingScreen() {
    delete playButton;
    delete background;
}

void LoadingScreen::Ready() {
    // A second call, or one while the screen is in no manager, does nothing. MakeButton reads
    // app.art.button, so the "Game" resources must be bound by now.
    if (playButton != nullptr || manager == nullptr) return;
    playButton = MakeButton(app.art, kPlayButton, this, "Play");
    playButton->Move((width - playButton->width) / 2, kBarTop - 10);
    manager->AddWidget(playButton);
    Invalidate();
}

void LoadingScreen::OnRemovedFromManager(Kesto::WidgetManager* theManager) {
    Widget::OnRemovedFromManager(theManager);
    // The button was added to the manager in its own right, so it has to be taken out too before
    // the destructor deletes it.
    if (playButton != nullptr) theManager->RemoveWidget(playButton);
}

void LoadingScreen::Update() {
    Widget::Update();
    // The bar moves with every resource loaded.
    if (playButton == nullptr) Invalidate();
}

void LoadingScreen::Draw(Kesto::Graphics* g) {
    g->DrawImage(background, 0, 0);
    const Art& art = app.art;
    g->SetFont(art.title);
    g->SetColor(Kesto::Color(255, 213, 79));
    DrawCenteredText(g, 230, "Pairs");
    if (playButton != nullptr) return;
    const int barWidth = art.loaderBar->width, barHeight = art.loaderBar->height;
    const int x = (width - barWidth) / 2;
    g->SetColor(Kesto::Color(10, 20, 40));
    g->FillRect(x - 3, kBarTop - 3, barWidth + 6, barHeight + 6);
    // Cuts the bar's picture off at the progress: 0.25 of a 400 pixel bar draws its left 100
    // pixels.
    const int filled = static_cast<int>(app.GetLoadingProgress() * barWidth);
    if (filled > 0) g->DrawImage(art.loaderBar, x, kBarTop, Kesto::Rect(0, 0, filled, barHeight));
}

void LoadingScreen::OnButtonPressed(int id) { app.OnButtonPressed(id); }

void LoadingScreen::OnButtonClicked(int id) {
    if (id == kPlayButton) app.ShowTable();
}

}  // namespace Pairs
