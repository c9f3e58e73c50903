// Zorbit's application: configures the framework for the game, loads the
// resources in three groups (the "Game" group behind the title screen's
// progress bar), binds every image and font the game draws, and swaps the
// title screen for the board and the side panel, with music throughout.
#pragma once

#include "app/KestoAppBase.h"
#include "game/LevelMenu.h"

#include <map>
#include <string>
#include <vector>

namespace Kesto {

class Board;
class Panel;
class ResourceManager;
class TitleScreen;

class GameApp : public KestoAppBase {
public:
    // The largest picture the game loads, on either side. The window is
    // 800 x 600 and the widest shipped picture (a font strip) 1024 pixels:
    // anything past this is far beyond what the layout can show, and only
    // costs time and memory (an 8192 x 8192 ball stalled the game 2.4 s and
    // took 600 MB). The checker and live reload refuse it too.
    static constexpr int kMaxPictureSide = 4096;

    GameApp();
    ~GameApp() override;

    void Init() override;
    void HandleCommandLineParam(const std::string& key, const std::string& value) override;
    std::string UsageText() const override;
    // "--check": checks the data folder (`checkFolder`, or the one the game
    // would read), prints each problem and returns the exit status: 1 when
    // any problem was found.
    int RunDataCheck();
    // The framework's check of the resources with the game's bindings, and
    // the levels' checks on top.
    std::unique_ptr<DataCheck> MakeDataCheck() override;
    // "--reset-level=N" or "=all": removes the per-user copy of a level's map
    // (saved in edit mode when the data folder is read-only), so the shipped
    // map is read again; says which file it removed. 1 when there was none.
    int RunResetLevel();
    void LoadInBackground() override;
    void OnLoadingFinished() override;
    // The board's simulation state and the random generator's position:
    // what must be equal when a demo replays the same game.
    bool GetStateHash(uint32_t& hash) override;

    // The title screen's link was clicked: the board and panel take over,
    // starting at `level`.
    void ShowBoard(int level = 1);

    // The cursor pictures of the "Game" group given to the display: arrow,
    // hand, and the aiming sight for the kind the board asks for while aiming.
    void InstallCursors();
    enum { CURSOR_ARROW = 0, CURSOR_HAND = 1, CURSOR_DRAGGING = 2, CURSOR_AIM = 5 };
    // The display draws the aiming sight now (custom cursors on, over the board in play).
    bool AimCursorShown() const;

    // --- progress, kept in the settings ("HighestLevel", "LastLevel") ---
    // Read at start-up through the settings calls (so a demo replays them);
    // offered once loading has finished.
    void ReadProgress();
    // The board's progress hook: written at once, not only at exit.
    void NoteProgress(int level, bool completed);
    // The level "Continue" starts: the last one played, never beyond the
    // highest reached.
    int ContinueLevel() const;
    // Every level with a level file, and any reached beyond them.
    std::vector<LevelMenu::Entry> LevelList();
    // Opens the level menu over the title screen or the pause menu.
    void OpenLevelMenu();
    // Leaves the title screen (or the level being played) for the board at `level`.
    void StartAtLevel(int level);
    // The last level of the data folder: level files run from 1 without a
    // gap up to it; 0 when there is none.
    static int LastLevel();

    // --- menus ---
    // The pause menu over the table standing still (Escape or the panel's
    // MENU button during a level).
    void OpenPauseMenu();
    void OnPauseChoice(int choice);
    // "Quit Zorbit?" over the title screen (Escape there or its quit link).
    void AskQuit();
    static constexpr int kQuitDialogId = 103;
    // The ending after the last level is won: what was won, then the title.
    void ShowEnding();
    static constexpr int kEndingDialogId = 104;
    // Leaves the board for the title screen (the pause menu's "Quit to
    // title", and the ending).
    void ShowTitle();
    // The board stands still while any of the game's boxes is open.
    void UpdatePause();
    // "--level=N": the board starts at level N once loading is done, and its
    // progress is not kept (a designer's try-out unlocks nothing).
    int levelSwitch = 0;
    int highestLevel = 1;
    int lastLevel = 1;
    // "Ball symbols" ("BallSymbols" in the settings): each colour also
    // carries a shape of its own, on the balls and in the panel's rules.
    bool ballSymbols = false;
    void SetBallSymbols(bool on);
    // The best result of each level won ("LevelResults" in the settings: one
    // "level:shots:stars" a level, separated by blanks): fewest shots.
    struct LevelResult {
        int shots = 0;
        int stars = 0;
    };
    std::map<int, LevelResult> results;
    // The board's hook for a won level: kept when it beats the best so far.
    void NoteLevelWon(int level, int shots, int stars);
    // The settings text of `results` and back; malformed entries are left out.
    static std::string ResultsText(const std::map<int, LevelResult>& results);
    static std::map<int, LevelResult> ParseResults(const std::string& text);
    // Opens the options dialog, or closes it when open; the board stands
    // still while it is open.
    void ToggleOptions();
    bool OptionsOpen();
    // Closing the options (by "Done", Escape or the toggle) lets the board
    // go on and writes what changed at once.
    bool CloseDialog(int dialogId) override;
    using KestoAppBase::CloseDialog;
    // The values the options dialog sets, written to the settings now (the
    // rest is left for the exit, which also marks the run as ended cleanly).
    void WriteOptions();
    bool PreviewKeyDown(int key) override;
    // Focus lost or the window minimised: the board stands still (sound and
    // music are muted by the framework); both come back with the focus. In a
    // replay only recorded focus changes arrive here, so it replays the same.
    // Live reloading: the level being played reloads when its level or map
    // file changes, as F11 does, keeping edit mode and the selected ball. A
    // file the data checker finds a problem in leaves the level as it was.
    void OnDataFileChanged(const std::string& file, std::vector<std::string>& problems) override;
    void AppActivated() override;
    void AppDeactivated() override;
    void OnButtonPressed(int id) override;
    void OnButtonClicked(int id) override;

    // Fetch the handles of one group by id, in table order; false at the
    // first id that is missing (the ones before it stay bound).
    bool BindInitResources(ResourceManager* manager);
    bool BindTitleScreenResources(ResourceManager* manager);
    bool BindGameResources(ResourceManager* manager);

    Board* board = nullptr;
    Panel* panel = nullptr;
    TitleScreen* titleScreen = nullptr;
    bool checkData = false;
    std::string resetLevel;  // "--reset-level": a level number or "all"
    bool resetLevelAsked = false;
    std::string checkFolder;
};

}  // namespace Kesto
