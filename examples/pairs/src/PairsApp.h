// The Pairs application: what the framework needs to know about the game
// (name, size, settings key, software drawing first), the resources in
// three groups (fonts at once, the loading screen's picture, then the rest
// behind its progress bar), the music, the game's dialogs in its own art and
// the settings it keeps: the best time, the rounds won and the options.
#pragma once

#include "app/KestoAppBase.h"
#include "graphics/Color.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kesto {
class ButtonListener;
class ButtonWidget;
class Font;
class Image;
class MemoryImage;
}  // namespace Kesto

namespace Pairs {

class LoadingScreen;
class Table;

// Every picture, font and sound the game draws or plays; the resource
// manager owns them, apart from the system font.
struct Art {
    Kesto::Font* title = nullptr;  // image fonts, group "Init"
    Kesto::Font* body = nullptr;
    Kesto::Font* small = nullptr;  // "SansSerif" through the system's fonts; owned by the app
    Kesto::Image* loaderBar = nullptr;  // group "Loading"
    Kesto::Image *table = nullptr, *faces = nullptr, *back = nullptr, *glow = nullptr;  // group "Game"
    Kesto::Image *button = nullptr, *checkbox = nullptr, *sliderTrack = nullptr, *sliderThumb = nullptr;
    Kesto::Image *dialog = nullptr, *dialogButton = nullptr;
    int soundFlip = -1, soundMatch = -1, soundMiss = -1, soundWin = -1, soundClick = -1;
};

class PairsApp : public Kesto::KestoAppBase {
public:
    enum { kNewGameDialog = 1, kWonDialog = 2, kOptionsDialog = 3 };

    PairsApp();
    ~PairsApp() override;

    void Init() override;
    void LoadInBackground() override;
    void OnLoadingFinished() override;
    // The round and the generator's position: what a replay must reproduce.
    bool GetStateHash(uint32_t& hash) override;
    bool PreviewKeyDown(int key) override;
    void OnButtonPressed(int id) override;
    void OnButtonClicked(int id) override;
    Kesto::Dialog* MakeDialog(int dialogId, bool isModal, const std::string& header, const std::string& lines,
                              const std::string& footer, int buttonSet) override;
    bool CloseDialog(int dialogId) override;
    using KestoAppBase::CloseDialog;

    // The loading screen's "Play": the table takes over.
    void ShowTable();
    // "New game": at once when no round is under way, else after asking.
    void AskNewGame();
    // The table saw the last pair found: the time is kept when it is the
    // best, and the "won" dialog, opened a moment later, says so.
    void RoundWon(int updates, int moves);
    void OpenWonDialog();
    void ToggleOptions();
    // A copy of `picture` (null: an opaque black one of the game's size)
    // with `texts` drawn on it in the system font, centred on x, y the
    // baseline. The labels never change, so they are rasterised once rather
    // than every frame. The caller owns it.
    struct Text {
        std::string text;
        int x, y;
        Kesto::Color colour;
    };
    Kesto::MemoryImage* Compose(Kesto::MemoryImage* picture, const std::vector<Text>& texts);
    // Plays an effect at the player's effects volume (0 when switched off).
    void PlaySound(int id) { PlaySoundEffect(id); }

    Art art;
    int bestTime = 0;  // in updates; 0: no round won yet
    int roundsWon = 0;
    LoadingScreen* loadingScreen = nullptr;
    Table* table = nullptr;

private:
    bool BindFonts();
    bool BindLoading();
    bool BindGame();
    // The options as they are now, written at once rather than only at exit.
    void WriteOptions();
    std::string wonText;
};

// A push button in the game's art, labelled in the body font, sized to its picture.
Kesto::ButtonWidget* MakeButton(const Art& art, int id, Kesto::ButtonListener* listener, const std::string& label);

}  // namespace Pairs
