// The playing field: a 626 x 600 table without walls. It owns the hero, the
// coloured balls and the particles, loads levels from their text files,
// moves and collides everything once per update, decides the rules, and
// keeps the state machine (intro, playing, completed, failed).
//
// Sections: level and map files (BoardLevel.cpp), simulation and rules
// (Board.cpp).
#pragma once

#include "game/Ball.h"
#include "game/Particle.h"
#include "widgets/Widget.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Kesto {

class Image;
class KestoAppBase;

// The last mouse position seen by the board's press and drag handling; kept
// across games and levels.
extern int32_t lastMouseX;
extern int32_t lastMouseY;

enum : int {
    STATE_PLAYING = 0,
    STATE_INTRO = 10,
    STATE_COMPLETED = 11,
    STATE_FAILED = 12,
};

class Board : public Widget {
public:
    // `app` supplies the logic clock (its updateNumber); may be null in tests.
    explicit Board(KestoAppBase* app);
    ~Board() override;

    void OnAddedToManager(WidgetManager* theManager) override;
    void OnRemovedFromManager(WidgetManager* theManager) override;
    void Update() override;
    void Draw(Graphics* g) override;
    void KeyDown(int key) override;
    void MouseMove(int mx, int my) override;
    // A gamepad plays the table: the left stick points the shot, the right
    // trigger (or, without it, how far the stick is pushed) sets its power,
    // A shoots, and ends an intro or an outcome as a click does.
    bool GamepadButtonDown(int pad, int button) override;
    void GamepadAxisMoved(int pad, int axis, int value) override;
    // The aim point the gamepad gives: from the hero, along the stick's last
    // direction, kMinPadReach to kFullPowerSpeed / 0.02 pixels out by power.
    void AimFromGamepad();
    static constexpr double kMinPadReach = 30.0;
    void MouseDown(int mx, int my, int clickCode) override;
    void MouseDrag(int mx, int my) override;
    void MouseLeave() override;

    // The pointer over the board: none while aiming (the board's own sight
    // is the pointer; with custom cursors the display draws the aiming
    // sight instead of it), the arrow otherwise.
    int WantedCursor() const;
    void UpdateCursor();
    // True when the display draws the aiming sight, so the board leaves its
    // own sight out (the two never lie on top of each other). Set by the application.
    std::function<bool()> aimCursorShown;

    // Discards the current level and builds level `levelNumber` from its files.
    void LoadLevel();
    // Reads the level's files again, as F11 does, keeping edit mode and the
    // selected ball (by its place in the map) when the new map still has it.
    void ReloadLevel();
    // Writes the layout to the map file of `levelNumber`; a failure leaves the
    // old map untouched. A map that was not read whole (cut at the size
    // limit or at the ball limit) is never saved over, and a map that may
    // not be written is left alone: both are said in a message box.
    bool SaveMap();
    // Starts a new game at `startLevel`.
    void StartGame();
    // The level a new game starts at (the title screen's choice).
    int startLevel = 1;
    // The name of level `number` as its intro shows it; false when the level
    // has no level file. Read through the application's demo path when given.
    static bool ReadLevelName(KestoAppBase* app, int number, std::string& name);
    void SetState(int newState);
    // The intro again during play (the I key, or a click on the panel's
    // rules); the table stands still under it and a click goes on.
    void ReopenIntro();

    // Why the level was failed, for the outcome text ("" when completed or
    // still playing), and the line under it.
    std::string outcomeReason;
    std::string OutcomeHint() const;
    // A colour's name ("red" .. "pink"; anything else "white") and an edge's
    // ("left", "top", "right", "bottom") as the outcome texts give them.
    static std::string ColourName(int colour);
    static std::string EdgeName(char side);

    // The rules for a ball found gone during a playing update; the caller
    // then destroys it.
    void BallOut(Ball* ball);
    void UpdateParticles();
    void SpawnParticle(float px, float py, float speed, const Color& color);
    // A particle of random colour.
    void SpawnSparkParticle(float px, float py, float speed, int alpha);
    int LogicClock() const;
    // The shot power meter under the hero: how many of its kPowerMeterWidth
    // pixels a click at (x, y) fills; full at kFullPowerSpeed and beyond.
    int PowerMeterFill(int x, int y) const;
    static constexpr int kPowerMeterWidth = 48;
    static constexpr double kFullPowerSpeed = 12.0;
    // Under the intro, with ball symbols on: each of the level's colours as a
    // disc with its mark and its name, centred on the table about `cy`.
    void DrawSymbolKey(Graphics* g, int cy);
    // `text` as it fits word-wrapped in `box` with the graphics' font: whole
    // words dropped from its end, and "..." put after the rest.
    static std::string FitWordWrapped(Graphics* g, const std::string& text, const Rect& box);
    // A ring around the hero, which is white like an uncoloured ball.
    void DrawHeroRing(Graphics* g) const;
    // Green near the hero turning red toward 500 pixels and beyond.
    static Color AimColor(double distance);

    // Sound effects. `playSound` (id, volume 0..1, pan in hundredths of a
    // decibel, -10000 left to 10000 right) is set by the application; playing
    // draws no random number and changes no state, so a recorded demo replays
    // the same with sound or without.
    std::function<void(int id, double volume, int pan)> playSound;
    // Progress for the application to keep: `level` is where the player
    // would go on from (the next level after a completed one, the level
    // itself when its play starts); `completed` when the level before it was won.
    std::function<void(int level, bool completed)> onProgress;
    // The click after the last level there is was won: the application shows
    // its ending instead of a level that does not exist. Without it the board
    // goes on to the next number, as the developer keys do.
    std::function<void()> onLastLevelWon;
    // A level won, with the shots it took and the stars they earn: the
    // application keeps the best result.
    std::function<void(int level, int shots, int stars)> onLevelWon;
    // Stars for a won level: 3 within par, 2 within twice par, else 1.
    static int StarsFor(int shots, int par);
    // Reads the level file of the level after this one for the next
    // LoadLevel(), which then reads only its map; false when it has none.
    bool ReadNextLevelFile();
    void PlaySound(int id, double volume, int pan) const {
        if (playSound && id >= 0 && volume > 0) playSound(id, volume, pan);
    }
    // Pan for a sound made at board x: the table's width spans -3000..3000.
    int PanAt(double x) const;
    // Loudness of a knock for a contact impulse; 0 for a touch too soft to hear.
    static double KnockVolume(double impulse);
    // Loudness of a shot towards a point `distance` pixels from the hero.
    static double ShotVolume(double distance);
    // Two balls touched with this impulse at board x during this update.
    void NoteKnock(double impulse, double x);
    // At most this many knocks sound per update (the loudest), so a crowded
    // table does not roar.
    static constexpr size_t kMaxKnocksPerUpdate = 3;
    std::vector<std::pair<double, double>> knocks;  // impulse, x; this update's

    static std::string LevelFileName(int number);
    // The words that start an entry of a level file.
    static std::vector<std::string> LevelEntryWords();
    // What is said of a quote left open in a level file: `entry` is "name" or
    // "desc", `endLine` the line its text ended before (0: the file's end).
    static std::string UnclosedQuoteText(const std::string& entry, int endLine);
    static std::string MapFileName(int number);
    // An entry of a map file as it is saved: its text, and the line it was
    // read from (0: new).
    struct MapEntry {
        std::string text;
        int line = 0;
    };
    // A map file's new text: `old` with each entry written back on the line
    // it came from (lines of entries gone since left out, new balls after the
    // last ball line, a new hero before the first entry); comments, blank
    // lines and every other line kept.
    static std::string MergeMapText(const std::string& old, const MapEntry& heroEntry,
                                    const std::vector<MapEntry>& ballEntries);
    // The words that start an entry of a map file.
    static std::vector<std::string> MapEntryWords();
    // Level and map files are read only this far; no real level comes near.
    static constexpr size_t kMaxFileBytes = 1 << 20;
    // Balls one map may place: far above any real level, low enough that an
    // update (which pairs every ball with every other) stays short.
    static constexpr size_t kMaxMapBalls = 512;
    static constexpr size_t kLevelNameSize = 32;
    static constexpr size_t kLevelDescSize = 1024;

    KestoAppBase* app;
    int levelNumber = 1;
    // Shots taken in this level since it was loaded, and its par: the level
    // file's "par N", else one shot a ball. A level that ends before the
    // first shot (a layout whose balls start off the table, a picture that
    // pushes them off) was not won: it is credited no progress or result.
    int shots = 0;
    int par = 1;
    int parFromFile = 0;  // 0: none given
    // The text ReadNextLevelFile() read, until LoadLevel() takes it.
    std::optional<std::string> nextLevelText;
    std::string levelName;
    // The map of this level was not read whole: saving would lose its rest.
    bool mapIncomplete = false;
    // The game is paused (its options are open): updates leave everything as it is.
    bool paused = false;
    // The player is away (the window lost the focus or was minimised): the
    // same stillness, kept apart from `paused` so closing the options does
    // not end it.
    bool away = false;
    std::string levelDesc;
    Image* background = nullptr;
    Ball* hero = nullptr;
    std::vector<Ball*> balls;
    std::deque<int> colorSequence;
    std::map<int, char> exitSides;
    std::vector<Particle> particles;

    // Each ball carries its colour's shape (the "ball symbols" option).
    bool ballSymbols = false;

    bool heavyHero = false;
    bool vanishOnTouch = false;
    bool repelField = false;
    bool sharedPush = false;

    int state = STATE_INTRO;
    int stateTicks = 0;
    int ballsOutTotal = 0;
    // Balls out in this try of this level, as the panel counts them.
    int ballsOutLevel = 0;
    int comboCount = 0;
    float comboTimer = 0;

    // The mouse position the aim follows.
    float aimX = 0, aimY = 0;
    // The gamepad aims: the stick's last direction (a unit vector, up at
    // first), the power it asks for (0 to 1), and whether the pad or the
    // mouse aimed last.
    double padDirX = 0, padDirY = -1, padPower = 0;
    int padStickX = 0, padStickY = 0, padTrigger = 0;
    bool padAiming = false;

    // What the last F12 said ("saved to <path>"), shown in edit mode for
    // `noteTicks` more updates.
    std::string note;
    int noteTicks = 0;
    static constexpr int kNoteUpdates = 300;

    // Edit mode (level designers).
    bool editMode = false;
    bool editLock = false;
    Ball* selectedBall = nullptr;

private:
    // A particle at (px, py) moving at `speed` in a random direction (one
    // random number), appended with the default colour.
    Particle& AddParticle(float px, float py, float speed);
    void EditKeys(int key);
    void EditClick(int mx, int my, int clickCode);
    void PlayClick(int mx, int my);
    void ClearBalls();
    void ReadLevelFile();
    void ReadMapFile();
};

}  // namespace Kesto
