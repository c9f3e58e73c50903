/*
 * Runs the game from start to exit: it takes the switches, loads the resource groups, moves
 * between title screen and board, opens the dialogs and stores progress. Init ends the process
 * early for a data check or a map reset; otherwise it shows the title screen, LoadInBackground
 * fetches and binds the "Game" group, and OnLoadingFinished then opens the way to play. The
 * pointers titleScreen and board tell which screen is up, and many methods return at once when
 * theirs is null. ShowBoard and ShowTitle swap the two screens, the "TitleScreen" group and the
 * song. The board reports back through callbacks set in ShowBoard, and whatever opens or closes a
 * dialog over it must be followed by UpdatePause.
 */
#include "game/GameApp.h"

#include "app/MTRand.h"
#include "base/StringUtil.h"
#include "game/Board.h"
#include "game/DataChecker.h"
#include "game/GameArt.h"
#include "game/LevelText.h"
#include "game/OptionsDialog.h"
#include "game/Panel.h"
#include "game/PauseMenu.h"
#include "game/TitleScreen.h"
#include "graphics/DDImage.h"
#include "platform/FileSystem.h"
#include "platform/WindowMessage.h"
#include "resources/ResourceManager.h"
#include "resources/ResourceManagerException.h"
#include "sound/MusicInterface.h"
#include "widgets/WidgetManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <type_traits>

namespace Kesto {

GameApp::GameApp() {
    productName = "Zorbit";
    productVersion = "0.2";
    title = productName + " v" + productVersion + " by Quillon (powered by Vantor Games Framework)";
    registryKey = "Quillon\\Zorbit";
    // The capability test may switch the hardware drawing path on.
    acceleration.enable3DByDefault = true;
    width = 800;
    height = 600;
    // Set in the constructor so that the limits stand before Init loads the first group.
    resourceManager->maxPictureWidth = kMaxPictureSide;
    resourceManager->maxPictureHeight = kMaxPictureSide;
    // The effects are the game's feedback and sit clearly over the music at
    // any setting: the module at full gain (about -15 dBFS) drowned a shot
    // (about -21 dBFS at its loudest), so the music's whole range lies 12 dB
    // lower, its top where its default used to be. A stored choice still wins.
    musicCeiling = 0.25;
    // The top of the lowered range: 20 * log10(0.25) is about -12 dB, so 1.0 here plays the music
    // a quarter as strong in amplitude as the module at full gain.
    musicVolume = 1.0;
    sfxVolume = 1.0;
}

GameApp::~GameApp() {
    for (Widget* widget : std::initializer_list<Widget*>{board, panel, static_cast<Widget*>(titleScreen)}) {
        if (widget == nullptr) continue;
        // Taken out of the manager before the delete, so that it is not left holding a pointer to
        // a dead widget.
        if (widgetManager != nullptr) widgetManager->RemoveWidget(widget);
        delete widget;
    }
    board = nullptr;
    panel = nullptr;
    titleScreen = nullptr;
    // The groups go after the widgets, which draw with their pictures and fonts.
    if (resourceManager != nullptr) {
        resourceManager->UnloadGroup("Init");
        resourceManager->UnloadGroup("TitleScreen");
        resourceManager->UnloadGroup("Game");
    }
    // These pointers and the handles in Art() refer to resources of the groups just unloaded, so
    // both are cleared.
    for (MemoryImage*& image : cursorImages) image = nullptr;
    Art() = GameArt();
}

// Mostly records what was asked; Init acts on it later. A bad --level value is the exception and
// ends the process here.
void GameApp::HandleCommandLineParam(const std::string& key, const std::string& value) {
    if (key == "--check") {
        checkData = true;
        checkFolder = value;
        return;
    }
    if (key == "--level") {
        // Zero is refused because levelSwitch == 0 stands for "no --level given" in Init,
        // OnLoadingFinished and ShowBoard.
        if (!ParseWholeNumber(value, levelSwitch) || levelSwitch < 1) {
            std::fprintf(stderr, "%s: --level wants a level number from 1, not \"%s\"\n",
                         DataFolderName().c_str(), value.c_str());
            ExitProcess(1);
        }
        return;
    }
    if (key == "--reset-level") {
        resetLevel = value;
        // Kept apart from the text, so that --reset-level without a value still counts as asked
        // and gets its message from RunResetLevel.
        resetLevelAsked = true;
        return;
    }
    KestoAppBase::HandleCommandLineParam(key, value);
}

std::string GameApp::UsageText() const {
    return KestoAppBase::UsageText() +
           "  --check[=FOLDER]     check the data folder (the game's own by default) and print\n"
           "                       each problem as FILE:LINE: MESSAGE; exit status 1 when any\n"
           "  --level=N            play level N as soon as the game has loaded; winning it unlocks\n"
           "                       nothing\n"
           "  --reset-level=N|all  remove the map of level N (or all) saved over the shipped one\n"
           "                       in the per-user folder, and say which file was removed\n";
}

int GameApp::RunDataCheck() {
    return CheckDataFolder(checkFolder.empty() ? FindDataFolder() : checkFolder);
}

std::unique_ptr<DataCheck> GameApp::MakeDataCheck() {
    return std::make_unique<DataChecker>(*this);
}

// Returns the exit status: 0 when each copy found was removed, 1 for a bad value, no per-user
// folder, nothing to remove or a removal that failed.
int GameApp::RunResetLevel() {
    const std::string name = DataFolderName();
    int number = 0;
    const bool all = resetLevel == "all";
    if (resetLevel.empty()) {
        std::fprintf(
            stderr,
            "%s: --reset-level wants a level number or \"all\": --reset-level=N or --reset-level=all\n",
            name.c_str());
        return 1;
    }
    if (!all && (!ParseWholeNumber(resetLevel, number) || number < 1)) {
        std::fprintf(stderr, "%s: --reset-level wants a level number or \"all\", not \"%s\"\n", name.c_str(),
                     resetLevel.c_str());
        return 1;
    }
    const std::string user = UserDataFolder();
    if (user.empty()) {
        std::fprintf(stderr, "%s: no per-user folder (neither $XDG_DATA_HOME nor $HOME is set)\n", name.c_str());
        return 1;
    }
    // The per-user copies only: the shipped maps are never touched.
    std::vector<std::string> copies;
    if (all) {
        const std::string maps = user + "/levels/maps";
        for (const std::string& file : FileSystem::ListFolder(maps)) {
            int level = 0;
            // The 7 is "map" (3) plus ".txt" (4), so a longer name has something between them:
            // "map12.txt" has 9 characters and substr(3, 2) gives "12". The name is then rebuilt
            // from the number and must match, so a file that merely parses to a level but is
            // spelled differently from the game's own name is left alone.
            if (file.size() > 7 && file.rfind("map", 0) == 0 && file.compare(file.size() - 4, 4, ".txt") == 0 &&
                ParseWholeNumber(file.substr(3, file.size() - 7), level) &&
                file == GetFileNamePart(Board::MapFileName(level), false)) {
                copies.push_back(maps + "/" + file);
            }
        }
        // Gives the output a fixed order whatever order the folder is listed in; the order is that
        // of the text, not of the level numbers.
        std::sort(copies.begin(), copies.end());
    } else {
        const std::string copy = user + "/" + Board::MapFileName(number);
        std::error_code error;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // a saved map; remove below likewise deletes the link and not its target.
        if (std::filesystem::exists(std::filesystem::symlink_status(copy, error))) copies.push_back(copy);
    }
    if (copies.empty()) {
        std::fprintf(stderr, "%s: no saved map %sin %s/levels/maps\n", name.c_str(),
                     all ? "" : FormatText("of level %d ", number).c_str(), user.c_str());
        return 1;
    }
    // One failure sets the status but does not stop the loop; the remaining copies are still
    // tried.
    int status = 0;
    for (const std::string& copy : copies) {
        std::error_code error;
        if (std::filesystem::remove(copy, error)) {
            std::printf("removed %s\n", copy.c_str());
        } else {
            std::fprintf(stderr, "%s: cannot remove %s: %s\n", name.c_str(), copy.c_str(), error.message().c_str());
            status = 1;
        }
    }
    // Init passes the result straight to ExitProcess, so the lines are pushed out first.
    std::fflush(stdout);
    return status;
}

void GameApp::Init() {
    if (!commandLineParsed) ParseCommandLine();
    // Both of these do their work and end the process before the framework's Init, so no title
    // screen, music or progress is touched.
    if (checkData) ExitProcess(RunDataCheck());
    if (resetLevelAsked) ExitProcess(RunResetLevel());
    KestoAppBase::Init();
    if (quitting) return;
    // The switch handler checked the lower bound; the upper one needs the level files, which
    // LastLevel looks for on disk.
    if (levelSwitch > 0 && levelSwitch > LastLevel()) {
        std::fprintf(stderr, "%s: there is no level %d in %s (levels 1 to %d)\n", DataFolderName().c_str(),
                     levelSwitch, FileSystem::WorkingDirectory().c_str(), LastLevel());
        exitStatus = 1;
        Shutdown();
        return;
    }
    ReadResourceManifest();
    // The order matters: a group must be loaded before its handles are bound, and || stops at the
    // first step that fails, leaving that error to be reported.
    if (!resourceManager->LoadGroup("Init") || !BindInitResources(resourceManager) ||
        !resourceManager->LoadGroup("TitleScreen") || !BindTitleScreenResources(resourceManager)) {
        shutdownRequested = true;
        ReportResourceError(true);
    }

    titleScreen = new TitleScreen(this);
    titleScreen->Resize(0, 0, width, height);
    titleScreen->CreateContinueLink();
    widgetManager->AddWidget(titleScreen);

    // The same module goes into two slots, 0 for the title screen and 1 for the board, so that one
    // can fade out while the other fades in.
    if (!music->LoadSong(0, "music/music.mo3") || !music->LoadSong(1, "music/music.mo3")) {
        // The game plays on without music; nothing the player must be told.
    }
    music->FadeSongIn(0, 0, 0.002, false);

    // The total that completedLoadingTasks is counted against in LoadInBackground.
    totalLoadingTasks = resourceManager->CountGroupResources("Game");
    // With the other settings, before the loop: a replay takes the recorded
    // results in the same order.
    ReadProgress();
}

// Loads the "Game" group one resource at a time and binds it at the end. On failure it reports the
// error, sets exit status 1 and asks for a shutdown, which also keeps OnLoadingFinished from
// opening the game.
void GameApp::LoadInBackground() {
    resourceManager->BeginGroupLoad("Game");
    while (resourceManager->LoadNextInGroup()) {
        ++completedLoadingTasks;
        // Leaves without binding or reporting: a player who quits while loading has not met an
        // error.
        if (quitting) return;
    }
    // LoadNextInGroup also ends the loop after a failure, so the recorded error is asked for
    // before binding. A missing id makes Bind record its own error, and the report below covers
    // both cases.
    if (!resourceManager->ErrorRecorded() && BindGameResources(resourceManager)) return;
    ReportResourceError(false);
    exitStatus = 1;
    shutdownRequested = true;
}

void GameApp::OnLoadingFinished() {
    if (shutdownRequested || titleScreen == nullptr) return;
    InstallCursors();
    titleScreen->EnableContinueLink();
    titleScreen->Invalidate();
    // Comes last, since the level can start only with the game's resources bound.
    if (levelSwitch > 0) StartAtLevel(levelSwitch);
}

void GameApp::InstallCursors() {
    // The cast gives null for a missing picture as well as for one that is not a MemoryImage;
    // AimCursorShown relies on that null.
    auto memory = [](Image* image) { return dynamic_cast<MemoryImage*>(image); };
    cursorImages[CURSOR_ARROW] = memory(Art().imageCursorArrow);
    cursorImages[CURSOR_HAND] = memory(Art().imageCursorHand);
    // Dragging shares the hand's picture; there is no separate one.
    cursorImages[CURSOR_DRAGGING] = memory(Art().imageCursorHand);
    // "No cursor" is the board's while aiming: its own sight, or none.
    cursorImages[CURSOR_AIM] = memory(Art().imageCursorAim);
    ApplyCursor();
}

// The board asks this through the aimCursorShown callback set in ShowBoard. It needs custom
// cursors on, the aiming cursor chosen and its picture present.
bool GameApp::AimCursorShown() const {
    return customCursors && cursorKind == CURSOR_AIM && cursorImages[CURSOR_AIM] != nullptr;
}

// Levels are held to at least 1 here, with no upper bound; ContinueLevel applies that one against
// the levels on disk. A setting that cannot be read leaves its field as it was.
void GameApp::ReadProgress() {
    int value = 0;
    // A hand-edited value is held to what the game can use.
    if (SettingsReadInteger("HighestLevel", value)) highestLevel = std::max(1, value);
    if (SettingsReadInteger("LastLevel", value)) lastLevel = std::max(1, value);
    std::string text;
    if (SettingsReadString("LevelResults", text)) results = ParseResults(text);
    if (SettingsReadInteger("BallSymbols", value)) ballSymbols = value != 0;
}

// Changes the running game at once but stores nothing; WriteOptions does that when the options
// dialog closes with changes.
void GameApp::SetBallSymbols(bool on) {
    ballSymbols = on;
    if (board != nullptr) board->ballSymbols = on;
    if (panel != nullptr) panel->MarkChanged();
}

// Reads words of the form level:shots:stars and drops a malformed or out-of-range one without
// losing the rest: "3:5:2 4:x:1" gives level 3 alone. A level named twice keeps its later entry.
std::map<int, GameApp::LevelResult> GameApp::ParseResults(const std::string& text) {
    std::map<int, LevelResult> parsed;
    LevelWords words(text);
    std::string word;
    while (words.Next(word)) {
        // For "12:7:3" first is 2 and second is 4, so the parts are "12", "7" and "3". With no
        // colon at all, first + 1 wraps round to 0, the second search also finds nothing, and the
        // test below skips the word.
        const size_t first = word.find(':'), second = word.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        int level = 0;
        LevelResult result;
        if (!ParseWholeNumber(word.substr(0, first), level) || level < 1 ||
            !ParseWholeNumber(word.substr(first + 1, second - first - 1), result.shots) || result.shots < 0 ||
            !ParseWholeNumber(word.substr(second + 1), result.stars) || result.stars < 1 ||
            result.stars > 3) {
            continue;
        }
        parsed[level] = result;
    }
    return parsed;
}

// The inverse of ParseResults, in rising level order since the map is sorted: level 2 with 7 shots
// and 3 stars, then level 10 with 4 and 1, gives "2:7:3 10:4:1".
std::string GameApp::ResultsText(const std::map<int, LevelResult>& list) {
    std::string text;
    for (const auto& [level, result] : list) {
        if (!text.empty()) text += ' ';
        text += FormatText("%d:%d:%d", level, result.shots, result.stars);
    }
    return text;
}

void GameApp::NoteLevelWon(int level, int shots, int stars) {
    auto known = results.find(level);
    if (known != results.end() && known->second.shots <= shots && known->second.stars >= stars) return;
    results[level] = {shots, stars};
    (void)SettingsWriteString("LevelResults", ResultsText(results));
}

// The highest level only rises, and only on a completion; the last level follows the player, back
// to earlier levels too. Settings are written just when a value changes.
void GameApp::NoteProgress(int level, bool completed) {
    if (level < 1) return;
    if (completed && level > highestLevel) {
        highestLevel = level;
        (void)SettingsWriteInteger("HighestLevel", highestLevel);
    }
    if (level != lastLevel) {
        lastLevel = level;
        (void)SettingsWriteInteger("LastLevel", lastLevel);
    }
}

// With lastLevel 7, highestLevel 5 and 12 levels on disk this gives 5. The inner max keeps the
// upper bound at 1 when there are no levels, because std::clamp is undefined when its upper bound
// is below its lower one.
int GameApp::ContinueLevel() const {
    // Never past the last level there is, whatever the settings say.
    return std::clamp(lastLevel, 1, std::max(1, std::min(highestLevel, LastLevel())));
}

// Counts upwards from level 1 and stops at the first missing file, so files 1, 2 and 4 give 2, and
// no level 1 gives 0. It asks the file system anew on each call.
int GameApp::LastLevel() {
    int last = 0;
    while (last < 9999 && FileSystem::Exists(Board::LevelFileName(last + 1))) ++last;
    return last;
}

std::vector<LevelMenu::Entry> GameApp::LevelList() {
    std::vector<LevelMenu::Entry> list;
    // Exactly the levels there are: a gap ends them, as it ends the game.
    for (int number = 1; number < 10000; ++number) {
        std::string name;
        if (!Board::ReadLevelName(this, number, name)) break;
        auto result = results.find(number);
        // The third value marks the level as unlocked; the fourth is the star count, 0 for a level
        // without a stored result.
        list.push_back(
            {number, name, number <= highestLevel, result != results.end() ? result->second.stars : 0});
    }
    return list;
}

void GameApp::OpenLevelMenu() {
    if ((titleScreen == nullptr && board == nullptr) || FindDialog(LevelMenu::kDialogId) != nullptr) return;
    auto* menu = new LevelMenu(LevelList(), [this](int level) { StartAtLevel(level); });
    RegisterDialog(LevelMenu::kDialogId, menu);
    // The wheel and the keys work at once, without a click into the list first.
    widgetManager->SetFocus(menu);
    // Over the board this finds the menu open, pauses, and leaves the focus just set alone; over
    // the title screen it does nothing.
    UpdatePause();
}

// From the title screen the level is handed over to that screen; with a board up, the level is
// loaded into the same board.
void GameApp::StartAtLevel(int level) {
    if (titleScreen != nullptr) {
        titleScreen->LeaveFor(level);
        return;
    }
    if (board == nullptr) return;
    // The level menu can have been opened from the pause menu, which stays open beneath it; left
    // there, it would keep the new level paused.
    CloseDialog(PauseMenu::kDialogId);
    // Set before LoadLevel, which takes no argument and so needs the number in place.
    board->levelNumber = level;
    board->LoadLevel();
    board->SetState(STATE_INTRO);
    UpdatePause();
}

void GameApp::OpenPauseMenu() {
    if (board == nullptr || FindDialog(PauseMenu::kDialogId) != nullptr) return;
    RegisterDialog(PauseMenu::kDialogId, new PauseMenu([this](int choice) { OnPauseChoice(choice); }));
    UpdatePause();
}

// The callback of the pause menu. Resume and restart close the menu; the level list and the
// options open on top of it, so the board stays paused and the player returns to the menu
// afterwards.
void GameApp::OnPauseChoice(int choice) {
    if (board == nullptr) return;
    switch (choice) {
        case PauseMenu::kResume:
            CloseDialog(PauseMenu::kDialogId);
            break;
        case PauseMenu::kRestart:
            CloseDialog(PauseMenu::kDialogId);
            board->LoadLevel();
            board->SetState(STATE_INTRO);
            break;
        case PauseMenu::kLevels:
            OpenLevelMenu();
            break;
        case PauseMenu::kOptions:
            if (!OptionsOpen()) RegisterDialog(OptionsDialog::kDialogId, new OptionsDialog(this));
            break;
        case PauseMenu::kQuitToTitle:
            ShowTitle();
            break;
        default:
            break;
    }
    // Covers each case above; after ShowTitle the board is null and the call does nothing.
    UpdatePause();
}

void GameApp::AskQuit() {
    if (titleScreen == nullptr || FindDialog(kQuitDialogId) != nullptr) return;
    // The answers arrive in OnButtonClicked: kQuitDialogId + 2000 shuts the game down, + 3000
    // closes the question.
    Dialog* ask =
        new Dialog(Art().imageDialog, Art().imageDialogBtn, kQuitDialogId, true, "Quit Zorbit?", "", "", 1);
    UseGameFonts(ask);
    ask->Resize(250, 220, 300, 160);
    RegisterDialog(kQuitDialogId, ask);
}

void GameApp::ShowEnding() {
    if (board == nullptr || FindDialog(kEndingDialogId) != nullptr) return;
    const int last = LastLevel();
    int shots = 0, stars = 0;
    for (const auto& [level, result] : results) {
        // Results stored for levels that are no longer there are left out, so the stars cannot
        // exceed 3 * last. With three levels won in 4, 6 and 5 shots for 3, 2 and 1 stars, the
        // dialog shows 15 shots and 6 of 9 stars.
        if (level > last) continue;
        shots += result.shots;
        stars += result.stars;
    }
    const std::string won =
        last == 1 ? std::string("You have won the one level.") : FormatText("You have won all %d levels.", last);
    const std::string lines = won + FormatText("\nBest shots in all: %d\nStars: %d of %d", shots, stars, 3 * last);
    Dialog* ending = new Dialog(Art().imageDialog, Art().imageDialogBtn, kEndingDialogId, true,
                                "All levels complete", lines, "Title", 3);
    UseGameFonts(ending);
    ending->Resize(200, 170, 400, 260);
    RegisterDialog(kEndingDialogId, ending);
    UpdatePause();
}

void GameApp::ShowTitle() {
    if (board == nullptr) return;
    for (int id : {kEndingDialogId, LevelMenu::kDialogId, OptionsDialog::kDialogId, PauseMenu::kDialogId}) {
        // Calls the framework's version on purpose: this class's CloseDialog answers the closing
        // of the ending by calling ShowTitle, which would enter this method again.
        if (FindDialog(id) != nullptr) KestoAppBase::CloseDialog(id);
    }
    for (Widget* widget : std::initializer_list<Widget*>{board, panel}) {
        widgetManager->RemoveWidget(widget);
        // Deferred because this can run inside a button or menu callback, with event handling
        // still under way.
        DeferDelete(widget);
    }
    // Cleared at once, so that handlers running before the deferred delete see no board.
    board = nullptr;
    panel = nullptr;
    // ShowBoard unloaded this group, so the old handles in Art() are stale and must be bound again
    // before the title screen is built.
    if (!resourceManager->LoadGroup("TitleScreen") || !BindTitleScreenResources(resourceManager)) {
        ReportResourceError(true);
        Shutdown();
        return;
    }
    titleScreen = new TitleScreen(this);
    titleScreen->Resize(0, 0, width, height);
    titleScreen->CreateContinueLink();
    widgetManager->AddWidget(titleScreen);
    // No waiting this time: the "Game" group stays loaded until the destructor.
    titleScreen->EnableContinueLink();
    music->FadeSongOut(1, true, 0.004);
    music->FadeSongIn(0, 0, 0.002, false);
}

// Works the pause out afresh from the dialogs that are open instead of counting openings and
// closings, so extra calls do no harm. With none of the four open, the keyboard focus goes back to
// the board.
void GameApp::UpdatePause() {
    if (board == nullptr) return;
    board->paused = OptionsOpen() || FindDialog(PauseMenu::kDialogId) != nullptr ||
                    FindDialog(LevelMenu::kDialogId) != nullptr || FindDialog(kEndingDialogId) != nullptr;
    if (!board->paused) widgetManager->SetFocus(board);
}

void GameApp::ShowBoard(int level) {
    titleScreen = nullptr;
    board = new Board(this);
    panel = new Panel(this);
    // The board's fields and callbacks up to the ending are filled in before AddWidget hands it to
    // the manager.
    board->startLevel = level;
    board->ballSymbols = ballSymbols;
    // Taken from the present focus, because AppActivated and AppDeactivated report only later
    // changes.
    board->away = !hasFocus;
    board->aimCursorShown = [this] { return AimCursorShown(); };
    // A level started by --level is a try-out: it unlocks nothing.
    if (levelSwitch == 0) {
        board->onProgress = [this](int reached, bool completed) { NoteProgress(reached, completed); };
        board->onLevelWon = [this](int level, int shots, int stars) { NoteLevelWon(level, shots, stars); };
    }
    board->onLastLevelWon = [this] { ShowEnding(); };
    resourceManager->UnloadGroup("TitleScreen");
    // The table takes the left 626 pixels and the panel the other 174, which makes up the window's
    // width of 800.
    board->Resize(0, 0, 626, 600);
    widgetManager->AddWidget(board);
    panel->Resize(626, 0, 174, 600);
    widgetManager->AddWidget(panel);
    widgetManager->SetFocus(board);
    // The order of arguments differs: the board gives volume before pan, PlaySoundEffect wants pan
    // before volume.
    board->playSound = [this](int id, double volume, int pan) { PlaySoundEffect(id, pan, volume); };
    music->FadeSongOut(0, true, 0.004);
    music->FadeSongIn(1, 9, 0.002, false);
}

bool GameApp::OptionsOpen() { return FindDialog(OptionsDialog::kDialogId) != nullptr; }

// Adds the game's consequences to the framework's closing: changed options are stored, the ending
// leads to the title screen, and otherwise the pause is worked out again. Returns false, with none
// of this done, when the framework closed nothing.
bool GameApp::CloseDialog(int dialogId) {
    auto* options = dialogId == OptionsDialog::kDialogId ? dynamic_cast<OptionsDialog*>(FindDialog(dialogId)) : nullptr;
    // Asked before the dialog is closed, since it may not be used afterwards; below, the pointer
    // is only compared with null.
    const bool changed = options != nullptr && options->Changed();
    if (!KestoAppBase::CloseDialog(dialogId)) return false;
    if (options != nullptr && changed) WriteOptions();
    if (dialogId == kEndingDialogId) {
        ShowTitle();
        return true;
    }
    UpdatePause();
    return true;
}

// The small addition in percent makes up for binary rounding: 0.29 * 100 comes out just under 29
// and would be cut to 28 without it.
void GameApp::WriteOptions() {
    // Whole percent as the exit writes them.
    auto percent = [](double volume) { return static_cast<int>(volume * 100 + 1e-9); };
    (void)SettingsWriteInteger("MusicVolume", percent(musicVolume));
    (void)SettingsWriteInteger("SfxVolume", percent(sfxVolume));
    (void)SettingsWriteInteger("ScreenMode", wantWindowed ? 0 : 1);
    (void)SettingsWriteInteger("CustomCursors", customCursors ? 1 : 0);
    (void)SettingsWriteInteger("BallSymbols", ballSymbols ? 1 : 0);
}

void GameApp::ToggleOptions() {
    if (board == nullptr) return;
    if (OptionsOpen()) {
        // CloseDialog stores the changes and updates the pause itself, so nothing more is needed
        // here.
        CloseDialog(OptionsDialog::kDialogId);
        return;
    }
    RegisterDialog(OptionsDialog::kDialogId, new OptionsDialog(this));
    UpdatePause();
}

// Reloads the running level when its level or map file is edited. Changes to other files are
// ignored, and problems found are appended to the caller's list.
void GameApp::OnDataFileChanged(const std::string& file, std::vector<std::string>& problems) {
    if (board == nullptr) return;
    const int level = board->levelNumber;
    // Brought to the native form first, because the comparison below is of plain text.
    const std::string changed = FileSystem::NativePath(file);
    if (changed != Board::LevelFileName(level) && changed != Board::MapFileName(level)) return;
    // A level the checker finds fault with stays as it was until it is fixed.
    DataChecker checker(*this);
    if (checker.RunLevel(level) > 0) {
        problems.insert(problems.end(), checker.Problems().begin(), checker.Problems().end());
        return;
    }
    board->ReloadLevel();
}

void GameApp::AppActivated() {
    if (board != nullptr) board->away = false;
}

void GameApp::AppDeactivated() {
    if (board != nullptr) board->away = true;
}

// Returns true when Escape was used here: it opens the pause menu over the board, or the quit
// question on the title screen once loading has finished. Until then the key is passed on.
bool GameApp::PreviewKeyDown(int key) {
    // With a dialog open, Escape is the dialog's (the framework closes it).
    if (key != VK_ESCAPE || CountDialogs() > 0) return false;
    if (board != nullptr) {
        OpenPauseMenu();
        return true;
    }
    if (titleScreen != nullptr && loadingCompleted) {
        AskQuit();
        return true;
    }
    return false;
}

void GameApp::OnButtonPressed(int id) {
    (void)id;
    // The sound comes with the press; the action waits for OnButtonClicked.
    PlaySoundEffect(Art().soundTick);
}

// Button ids are the dialog's id plus an offset: 2000 for the main button, 3000 for the second one
// of the quit question.
void GameApp::OnButtonClicked(int id) {
    // The OptionsOpen test matters because ToggleOptions would otherwise open the dialog instead
    // of closing it.
    if (id == OptionsDialog::kDialogId + 2000 && OptionsOpen()) ToggleOptions();
    if (id == LevelMenu::kDialogId + 2000) CloseDialog(LevelMenu::kDialogId);
    if (id == kQuitDialogId + 2000) Shutdown();
    if (id == kQuitDialogId + 3000) CloseDialog(kQuitDialogId);
    if (id == kEndingDialogId + 2000) CloseDialog(kEndingDialogId);
}

namespace {

// FNV-1a over the bytes of each value, in a fixed order.
class StateHasher {
public:
    template <typename T>
    void Add(const T& value) {
        // Copying a value out byte by byte is defined only for trivially copyable types.
        static_assert(std::is_trivially_copyable_v<T>);
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        // The unsigned product wraps modulo 2^32, as the hash intends. The bytes are taken as they
        // lie in memory, so the width and byte order of each type affect the result.
        for (const unsigned char b : bytes) hash = (hash ^ b) * 16777619u;
    }
    void AddBall(const Ball* ball) {
        // The presence flag goes in first, so a missing ball also leaves its mark on the hash.
        Add(ball != nullptr);
        if (ball == nullptr) return;
        Add(ball->x);
        Add(ball->y);
        Add(ball->vx);
        Add(ball->vy);
        Add(ball->colorIndex);
        Add(ball->sizeKind);
        Add(ball->atRest);
        Add(ball->gone);
    }
    uint32_t hash = 2166136261u;
};

}  // namespace

// Condenses the game's state into one number, so that two runs can be compared. The order of the
// Add calls is part of the result: moving, adding or dropping one changes the hash.
bool GameApp::GetStateHash(uint32_t& hash) {
    StateHasher h;
    // The count of random draws shows two runs drifting apart even while the balls still agree.
    h.Add(RandomDrawCount());
    h.Add(titleScreen != nullptr);
    h.Add(loadingCompleted);
    if (board != nullptr) {
        h.Add(board->state);
        h.Add(board->stateTicks);
        h.Add(board->levelNumber);
        h.Add(board->ballsOutTotal);
        h.Add(board->comboCount);
        h.Add(board->editMode);
        h.Add(board->particles.size());
        h.AddBall(board->hero);
        // The count goes in before the balls themselves, so lists of different length differ from
        // the start.
        h.Add(board->balls.size());
        for (const Ball* ball : board->balls) h.AddBall(ball);
    }
    hash = h.hash;
    return true;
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

// Builds a pair that does nothing until Bind calls it; then the resource named by the id is looked
// up and stored in the given member of Art(). The id is kept as a bare pointer, so it must outlive
// the binding, as the string literals below do.
Binding ImageBinding(const char* id, Image* GameArt::*field) {
    return {id, [field](ResourceManager* manager, const char* name) { Art().*field = manager->RequireImage(name); }};
}

// Sounds are held as int handles, not pointers, hence the other member type.
Binding SoundBinding(const char* id, int GameArt::*field) {
    return {id, [field](ResourceManager* manager, const char* name) { Art().*field = manager->RequireSound(name); }};
}

Binding FontBinding(const char* id, Font* GameArt::*field) {
    return {id, [field](ResourceManager* manager, const char* name) { Art().*field = manager->RequireFont(name); }};
}

}  // namespace

bool GameApp::BindInitResources(ResourceManager* manager) {
    const Binding bindings[] = {FontBinding("fontNolt", &GameArt::fontNolt), FontBinding("fontShow", &GameArt::fontShow)};
    return Bind(manager, bindings);
}

// Runs at the start and again at each return to the title screen, since the group is unloaded
// while the board is up.
bool GameApp::BindTitleScreenResources(ResourceManager* manager) {
    const Binding bindings[] = {ImageBinding("imageLoaderBar", &GameArt::imageLoaderBar),
                                ImageBinding("imageLoaderLoading", &GameArt::imageLoaderLoading)};
    return Bind(manager, bindings);
}

// A single id missing from the manifest fails the whole binding, and LoadInBackground then shuts
// the game down. A new picture or sound needs a member in GameArt and a line here.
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
        ImageBinding("imageCursorAim", &GameArt::imageCursorAim),
        ImageBinding("imageCursorArrow", &GameArt::imageCursorArrow),
        ImageBinding("imageCursorHand", &GameArt::imageCursorHand),
        SoundBinding("soundComplete", &GameArt::soundComplete),
        SoundBinding("soundFail", &GameArt::soundFail),
        SoundBinding("soundKnock", &GameArt::soundKnock),
        SoundBinding("soundOut", &GameArt::soundOut),
        SoundBinding("soundShot", &GameArt::soundShot),
        SoundBinding("soundTick", &GameArt::soundTick),
    };
    return Bind(manager, bindings);
}

}  // namespace Kesto
