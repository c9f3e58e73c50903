// The Pairs application (see PairsApp.h).
#include "PairsApp.h"

#include "LoadingScreen.h"
#include "OptionsDialog.h"
#include "Table.h"

#include "app/MTRand.h"
#include "fonts/SysFont.h"
#include "graphics/DDImage.h"
#include "graphics/Graphics.h"
#include "platform/WindowMessage.h"
#include "resources/ResourceManager.h"
#include "resources/ResourceManagerException.h"
#include "sound/MusicInterface.h"
#include "widgets/ButtonWidget.h"
#include "widgets/Dialog.h"
#include "widgets/DialogButton.h"
#include "widgets/WidgetManager.h"

#include <algorithm>

namespace Pairs {

// Runs the game around the table: loads resources, swaps the loading screen for the table, opens
// dialogs and keeps the settings. Init loads and binds what the loading screen needs,
// LoadInBackground fetches the "Game" group, and OnLoadingFinished lets the screen offer its
// button, which leads to ShowTable. From then on a non-null table is what allows the options, the
// new-game question and the won dialog. Resources are reached through art, whose fields are filled
// by the Bind methods after their group has loaded, so nothing may use a field before that.
PairsApp::PairsApp() {
    productName = "Pairs";
    // The installed data lives in share/pairs; a build finds its copy beside the executable.
    dataFolderName = "pairs";
    productVersion = "1.0";
    title = "Pairs";
    registryKey = "Kesto\\Pairs";
    width = 800;
    height = 600;
    // A card game needs no graphics card: software drawing unless the
    // player turns the hardware path on in the options.
    acceleration.enable3DByDefault = false;
    // The effects are the feedback, so they sit over the music; a stored choice wins.
    musicVolume = 0.5;
    sfxVolume = 0.8;
}

PairsApp::~PairsApp() {
    // The widgets go first, as they draw with the fonts and images released below. ShowTable nulls
    // loadingScreen when it defers the deletion, so the screen is not deleted twice.
    for (Kesto::Widget* widget : {static_cast<Kesto::Widget*>(table), static_cast<Kesto::Widget*>(loadingScreen)}) {
        if (widget == nullptr) continue;
        if (widgetManager != nullptr) widgetManager->RemoveWidget(widget);
        delete widget;
    }
    delete art.small;
    if (resourceManager != nullptr)
        for (const char* group : {"Init", "Loading", "Game"}) resourceManager->UnloadGroup(group);
}

void PairsApp::Init() {
    KestoAppBase::Init();
    if (quitting) return;
    ReadResourceManifest();
    // The order matters: binding looks ids up in a group that has just been loaded, and the first
    // failure skips the remaining steps.
    if (!resourceManager->LoadGroup("Init") || !BindFonts() || !resourceManager->LoadGroup("Loading") ||
        !BindLoading()) {
        ReportResourceError(true);
    }
    // 96 dpi whatever the screen says, so text is the same size everywhere,
    // replays included.
    art.small = new Kesto::SysFont(this, "SansSerif", 10, 0, true, false, false, false);
    // Read with the other settings before the loop, so a replay meets them in the same order.
    int value = 0;
    // A negative stored number is treated as 0, which for bestTime means that no round has been
    // won yet.
    if (SettingsReadInteger("BestTime", value)) bestTime = std::max(0, value);
    if (SettingsReadInteger("RoundsWon", value)) roundsWon = std::max(0, value);

    // Its constructor draws text through Compose, so art.small has to exist by now.
    loadingScreen = new LoadingScreen(*this);
    loadingScreen->Resize(0, 0, width, height);
    widgetManager->AddWidget(loadingScreen);
    // Without its music the game still plays; nothing the player must be told.
    if (music->LoadSong(0, "music/pairs.mod")) music->FadeSongIn(0, 0, 0.004, false);
    // The total against which LoadInBackground counts completedLoadingTasks up.
    totalLoadingTasks = resourceManager->CountGroupResources("Game");
}

void PairsApp::LoadInBackground() {
    resourceManager->BeginGroupLoad("Game");
    while (resourceManager->LoadNextInGroup()) {
        ++completedLoadingTasks;
        // Quitting leaves at once, with the group partly loaded and nothing bound.
        if (quitting) return;
    }
    // Binding is tried only if no load failed. Either failure ends the program with status 1
    // through shutdownRequested.
    if (!resourceManager->ErrorRecorded() && BindGame()) return;
    ReportResourceError(false);
    exitStatus = 1;
    shutdownRequested = true;
}

void PairsApp::OnLoadingFinished() {
    // After a failed load the button's picture may be unbound, and MakeButton would dereference a
    // null image.
    if (!shutdownRequested && loadingScreen != nullptr) loadingScreen->Ready();
}

void PairsApp::ShowTable() {
    if (loadingScreen == nullptr) return;
    widgetManager->RemoveWidget(loadingScreen);
    // This runs inside the click callback of a button the screen owns, so deleting the screen now
    // would destroy both while they are still in use.
    DeferDelete(loadingScreen);
    loadingScreen = nullptr;
    // Comes after the screen's removal because its Draw uses art.loaderBar, which must not be
    // drawn from here on.
    resourceManager->UnloadGroup("Loading");
    table = new Table(*this);
    table->Resize(0, 0, width, height);
    widgetManager->AddWidget(table);
    widgetManager->SetFocus(table);
    table->NewRound();
}

void PairsApp::AskNewGame() {
    if (table == nullptr || CountDialogs() > 0) return;
    // There is nothing to lose before the first move or after a win, so the round starts without a
    // question.
    if (!table->round.Started() || table->round.Won()) {
        table->NewRound();
        return;
    }
    Kesto::Dialog* dialog = OpenDialog(kNewGameDialog, true, "New game?",
                                       "The round under way will be lost.", "", 1);
    dialog->acceptButton->label = "New game";
    dialog->declineButton->label = "Play on";
}

void PairsApp::RoundWon(int updates, int moves) {
    // Compared before bestTime is overwritten below. The message is also composed now and kept in
    // wonText, as the dialog is opened by a separate, later call.
    const bool best = Round::IsNewBest(updates, bestTime);
    ++roundsWon;
    (void)SettingsWriteInteger("RoundsWon", roundsWon);
    if (best) {
        bestTime = updates;
        (void)SettingsWriteInteger("BestTime", bestTime);
    }
    std::string lines = "All pairs found in " + Round::ClockText(updates) + " with " + std::to_string(moves) +
                        " moves.";
    lines += best ? "\nThat is your best time!" : "\nYour best time is " + Round::ClockText(bestTime) + ".";
    wonText = lines;
}

void PairsApp::OpenWonDialog() {
    if (table == nullptr || CountDialogs() > 0) return;
    Kesto::Dialog* dialog = OpenDialog(kWonDialog, true, "Well done!", wonText, "", 1);
    dialog->acceptButton->label = "Play again";
    dialog->declineButton->label = "Look";
}

void PairsApp::ToggleOptions() {
    if (table == nullptr) return;
    // An open options dialog is closed and that ends the call; otherwise one is opened, provided
    // no other dialog is up.
    if (CloseDialog(kOptionsDialog)) return;
    if (CountDialogs() == 0) RegisterDialog(kOptionsDialog, new OptionsDialog(*this));
}

// Adds two steps to the framework's closing, both skipped when it reports that nothing was closed:
// the options are saved, and the keyboard goes back to the table.
bool PairsApp::CloseDialog(int dialogId) {
    if (!KestoAppBase::CloseDialog(dialogId)) return false;
    if (dialogId == kOptionsDialog) WriteOptions();
    if (table != nullptr) widgetManager->SetFocus(table);
    return true;
}

void PairsApp::WriteOptions() {
    // Adds one half so that the cast rounds instead of cutting off: 0.29 * 100 is slightly below
    // 29 in floating point and would otherwise be stored as 28.
    auto percent = [](double volume) { return static_cast<int>(volume * 100 + 0.5); };
    (void)SettingsWriteInteger("MusicVolume", percent(musicVolume));
    (void)SettingsWriteInteger("SfxVolume", percent(sfxVolume));
}

Kesto::Dialog* PairsApp::MakeDialog(int dialogId, bool isModal, const std::string& header, const std::string& lines,
                                    const std::string& footer, int buttonSet) {
    auto* dialog = new Kesto::Dialog(art.dialog, art.dialogButton, dialogId, isModal, header, lines, footer, buttonSet);
    dialog->SetTitleFont(art.body);
    dialog->SetTextFont(art.body);
    dialog->SetButtonLabelFont(art.body);
    dialog->SetColor(0, Kesto::Color(255, 213, 79));
    dialog->SetColor(1, Kesto::Color(230, 236, 255));
    dialog->lineSpacingOffset = 4;
    // The height is computed after the fonts and line spacing are set, so that it can take them
    // into account. The width is fixed, which puts the dialog at x = 160 in the 800 pixel window.
    const int w = 480, h = dialog->ComputeHeight(w);
    dialog->Resize((width - w) / 2, (height - h) / 2, w, h);
    return dialog;
}

bool PairsApp::PreviewKeyDown(int key) {
    // With a dialog open, Escape belongs to the dialog (the framework closes it).
    if (table == nullptr || CountDialogs() > 0) return false;
    // Returning false leaves the key to the normal handling; only an Escape used here to open the
    // options is reported as taken.
    if (key != Kesto::VK_ESCAPE) return false;
    ToggleOptions();
    return true;
}

void PairsApp::OnButtonPressed(int id) {
    (void)id;
    PlaySound(art.soundClick);
}

void PairsApp::OnButtonClicked(int id) {
    // Splits a dialog button's id: 2001 is the first button of dialog 1, 3002 the second button of
    // dialog 2. Dialog ids must therefore stay below 1000. Ids under 2000 are ignored here, as are
    // buttons of a dialog that is no longer open.
    const int dialogId = id % 1000, answer = id / 1000;  // 2: the first button, 3: the second
    if (answer < 2 || FindDialog(dialogId) == nullptr) return;
    CloseDialog(dialogId);
    // The dialog is closed before the new round starts. The second button only closes, leaving the
    // table as it was.
    if (answer == 2 && (dialogId == kNewGameDialog || dialogId == kWonDialog) && table != nullptr) table->NewRound();
}

bool PairsApp::GetStateHash(uint32_t& hash) {
    const uint64_t draws = Kesto::RandomDrawCount();
    hash = table != nullptr ? table->round.Hash() : 0;
    // Mixes the values in one after the other, wrapping at 32 bits, so their order is part of the
    // result. With no table, no draws, no dialog and loading completed the hash is 16777619.
    for (uint64_t value : {draws, static_cast<uint64_t>(CountDialogs()), static_cast<uint64_t>(loadingCompleted)})
        hash = (hash ^ static_cast<uint32_t>(value)) * 16777619u;
    return true;
}

Kesto::MemoryImage* PairsApp::Compose(Kesto::MemoryImage* picture, const std::vector<Text>& texts) {
    // Works on a copy, so the caller keeps `picture` and still has to delete it. If no copy
    // results, the black picture is used instead.
    Kesto::MemoryImage* composed = picture != nullptr ? CopyImage(picture) : nullptr;
    if (composed == nullptr) {
        const std::vector<uint32_t> black(static_cast<size_t>(width) * height, 0xFF000000u);
        auto* blank = new Kesto::DDImage(display);
        blank->SetPixels(black.data(), width, height);
        composed = blank;
    }
    Kesto::Graphics g(composed);
    g.SetFont(art.small);
    for (const Text& text : texts) {
        g.SetColor(text.colour);
        // Half the text's width is taken off x: a text 200 pixels wide centred on 400 starts at
        // 300.
        g.DrawString(text.text, text.x - art.small->StringWidth(text.text) / 2, text.y);
    }
    return composed;
}

// --- binding the resources by id -------------------------------------------
// A missing id throws; the error is recorded and shown like a failed load.

namespace {

// Turns the exception for a missing id into a recorded error and a false result, so callers can
// chain binding with loading. Fields assigned before the throw keep their values, and those after
// it stay as they were. Other exceptions pass through.
template <typename Body>
bool Bind(Kesto::ResourceManager* manager, Body body) {
    try {
        body(*manager);
    } catch (const Kesto::ResourceManagerException& error) {
        manager->RecordError(error.what());
        return false;
    }
    return true;
}

}  // namespace

bool PairsApp::BindFonts() {
    return Bind(resourceManager, [this](Kesto::ResourceManager& m) {
        art.title = m.RequireFont("fontTitle");
        art.body = m.RequireFont("fontBody");
    });
}

bool PairsApp::BindLoading() {
    return Bind(resourceManager, [this](Kesto::ResourceManager& m) { art.loaderBar = m.RequireImage("imageLoaderBar"); });
}

// Has to finish before the play button or the table is made, as both rely on these fields. The ids
// must match those in the resource manifest.
bool PairsApp::BindGame() {
    return Bind(resourceManager, [this](Kesto::ResourceManager& m) {
        art.table = m.RequireImage("imageTable");
        art.faces = m.RequireImage("imageFaces");
        art.back = m.RequireImage("imageCardBack");
        art.glow = m.RequireImage("imageGlow");
        art.button = m.RequireImage("imageButton");
        art.checkbox = m.RequireImage("imageCheckbox");
        art.sliderTrack = m.RequireImage("imageSliderTrack");
        art.sliderThumb = m.RequireImage("imageSliderThumb");
        art.dialog = m.RequireImage("imageDialog");
        art.dialogButton = m.RequireImage("imageDialogButton");
        art.soundFlip = m.RequireSound("soundFlip");
        art.soundMatch = m.RequireSound("soundMatch");
        art.soundMiss = m.RequireSound("soundMiss");
        art.soundWin = m.RequireSound("soundWin");
        art.soundClick = m.RequireSound("soundClick");
    });
}

// The caller owns the button and has to move it into place, as it is created at 0, 0. It reads the
// picture's size and the body font, so both must be bound.
Kesto::ButtonWidget* MakeButton(const Art& art, int id, Kesto::ButtonListener* listener, const std::string& label) {
    auto* button = new Kesto::ButtonWidget(id, listener);
    // The picture holds the normal, over and pressed looks side by side.
    button->faceImage = art.button;
    // A picture 360 pixels wide gives looks of 120 pixels, starting at 0, 120 and 240.
    const int w = art.button->width / 3, h = art.button->height;
    button->faceRect = Kesto::Rect(0, 0, w, h);
    button->hoverRect = Kesto::Rect(w, 0, w, h);
    button->pressRect = Kesto::Rect(2 * w, 0, w, h);
    button->label = label;
    button->SetFont(art.body);
    button->SetColor(0, Kesto::Color(255, 255, 255));
    button->SetColor(1, Kesto::Color(255, 255, 230));
    button->handCursor = true;
    button->Resize(0, 0, w, h);
    return button;
}

}  // namespace Pairs
