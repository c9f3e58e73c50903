#include "game/GameApp.h"

#include "game/Board.h"
#include "game/GameArt.h"
#include "game/Panel.h"
#include "game/TitleScreen.h"
#include "graphics/DDImage.h"
#include "resources/ResourceManager.h"
#include "resources/ResourceManagerException.h"
#include "sound/MusicInterface.h"
#include "widgets/WidgetManager.h"

namespace Kesto {

GameApp::GameApp() {
    productName = "Zorbit";
    productVersion = "0.2";
    title = productName + " v" + productVersion + " by Quillon (powered by Vantor Games Framework)";
    registryKey = "Quillon\\Zorbit";
    autoMuteWhenInactive = false;
    width = 800;
    height = 600;
}

GameApp::~GameApp() {
    for (Widget* widget : std::initializer_list<Widget*>{board, panel, static_cast<Widget*>(titleScreen)}) {
        if (widget == nullptr) continue;
        if (widgetManager != nullptr) widgetManager->RemoveWidget(widget);
        delete widget;
    }
    board = nullptr;
    panel = nullptr;
    titleScreen = nullptr;
    if (resourceManager != nullptr) {
        resourceManager->UnloadGroup("Init");
        resourceManager->UnloadGroup("TitleScreen");
        resourceManager->UnloadGroup("Game");
    }
    Art() = GameArt();
}

void GameApp::Init() {
    KestoAppBase::Init();
    if (quitting) return;
    ReadResourceManifest();
    if (!resourceManager->LoadGroup("Init") || !BindInitResources(resourceManager) ||
        !resourceManager->LoadGroup("TitleScreen") || !BindTitleScreenResources(resourceManager)) {
        shutdownRequested = true;
        ReportResourceError(true);
    }

    titleScreen = new TitleScreen(this);
    titleScreen->Resize(0, 0, width, height);
    titleScreen->CreateContinueLink();
    widgetManager->AddWidget(titleScreen);

    if (!music->LoadSong(0, "music/music.mo3") || !music->LoadSong(1, "music/music.mo3")) {
        // The game plays on without music; nothing the player must be told.
    }
    music->FadeSongIn(0, 0, 0.002, false);

    totalLoadingTasks = resourceManager->CountGroupResources("Game");
}

void GameApp::LoadInBackground() {
    resourceManager->BeginGroupLoad("Game");
    while (resourceManager->LoadNextInGroup()) {
        ++completedLoadingTasks;
        if (quitting) return;
        if (titleScreen != nullptr) titleScreen->dirty = true;
    }
    if (!resourceManager->ErrorRecorded() && BindGameResources(resourceManager)) return;
    ReportResourceError(false);
    exitStatus = 1;
    shutdownRequested = true;
}

void GameApp::OnLoadingFinished() {
    if (shutdownRequested || titleScreen == nullptr) return;
    titleScreen->EnableContinueLink();
    titleScreen->Invalidate();
}

void GameApp::ShowBoard() {
    titleScreen = nullptr;
    board = new Board(this);
    panel = new Panel(this);
    resourceManager->UnloadGroup("TitleScreen");
    board->Resize(0, 0, 626, 600);
    widgetManager->AddWidget(board);
    panel->Resize(626, 0, 174, 600);
    widgetManager->AddWidget(panel);
    widgetManager->SetFocus(board);
    music->FadeSongOut(0, true, 0.004);
    music->FadeSongIn(1, 9, 0.002, false);
}

namespace {

// Binds handles in order; false (with the manager's error recorded by the
// lookup's exception) at the first missing id.
template <typename Bindings>
bool Bind(ResourceManager* manager, const Bindings& bindings) {
    try {
        for (const auto& [id, bind] : bindings) bind(manager, id);
    } catch (const ResourceManagerException& error) {
        manager->RecordError(error.what());
        return false;
    }
    return true;
}

using Binding = std::pair<const char*, std::function<void(ResourceManager*, const char*)>>;

Binding ImageBinding(const char* id, Image* GameArt::*field) {
    return {id, [field](ResourceManager* manager, const char* name) { Art().*field = manager->RequireImage(name); }};
}

Binding FontBinding(const char* id, Font* GameArt::*field) {
    return {id, [field](ResourceManager* manager, const char* name) { Art().*field = manager->RequireFont(name); }};
}

}  // namespace

bool GameApp::BindInitResources(ResourceManager* manager) {
    const Binding bindings[] = {FontBinding("fontNolt", &GameArt::fontNolt), FontBinding("fontShow", &GameArt::fontShow)};
    return Bind(manager, bindings);
}

bool GameApp::BindTitleScreenResources(ResourceManager* manager) {
    const Binding bindings[] = {ImageBinding("imageLoaderBar", &GameArt::imageLoaderBar),
                                ImageBinding("imageLoaderLoading", &GameArt::imageLoaderLoading)};
    return Bind(manager, bindings);
}

bool GameApp::BindGameResources(ResourceManager* manager) {
    const Binding bindings[] = {
        ImageBinding("imageAim", &GameArt::imageAim),
        ImageBinding("imageArrow", &GameArt::imageArrow),
        ImageBinding("imageBackGreen", &GameArt::imageBackGreen),
        ImageBinding("imageBallBig", &GameArt::imageBallBig),
        ImageBinding("imageBallHero", &GameArt::imageBallHero),
        ImageBinding("imageBallNormal", &GameArt::imageBallNormal),
        ImageBinding("imageBallTiny", &GameArt::imageBallTiny),
        ImageBinding("imageBonusForce", &GameArt::imageBonusForce),
        ImageBinding("imageBtnOptionsDown", &GameArt::imageBtnOptionsDown),
        ImageBinding("imageBtnOptionsNormal", &GameArt::imageBtnOptionsNormal),
        ImageBinding("imageBtnOptionsOver", &GameArt::imageBtnOptionsOver),
        ImageBinding("imageCheckbox", &GameArt::imageCheckbox),
        ImageBinding("imageDialog", &GameArt::imageDialog),
        ImageBinding("imageDialogBtn", &GameArt::imageDialogBtn),
        ImageBinding("imageEyes", &GameArt::imageEyes),
        ImageBinding("imageInfoBalls", &GameArt::imageInfoBalls),
        ImageBinding("imageInfoBigBalls", &GameArt::imageInfoBigBalls),
        ImageBinding("imageInfoTinyBalls", &GameArt::imageInfoTinyBalls),
        ImageBinding("imageLevelIntro", &GameArt::imageLevelIntro),
        ImageBinding("imagePanel", &GameArt::imagePanel),
        ImageBinding("imagePanelBlink", &GameArt::imagePanelBlink),
        ImageBinding("imageParticleStar", &GameArt::imageParticleStar),
        ImageBinding("imageSliderThumb", &GameArt::imageSliderThumb),
        ImageBinding("imageSliderTrack", &GameArt::imageSliderTrack),
    };
    return Bind(manager, bindings);
}

}  // namespace Kesto
