// The images and fonts the game draws, one non-owning handle per resource id.
// The resource manager owns them; GameApp binds them group by group and every
// game widget reads them. Handles are null until bound.
#pragma once

namespace Kesto {

class Dialog;
class Graphics;
class Font;
class Image;

struct GameArt {
    // "Init"
    Font* fontNolt = nullptr;
    Font* fontShow = nullptr;
    // "TitleScreen"
    Image* imageLoaderBar = nullptr;
    Image* imageLoaderLoading = nullptr;
    // "Game"
    Image* imageAim = nullptr;
    Image* imageArrow = nullptr;
    Image* imageBackGreen = nullptr;
    Image* imageBallBig = nullptr;
    Image* imageBallHero = nullptr;
    Image* imageBallNormal = nullptr;
    Image* imageBallTiny = nullptr;
    Image* imageBonusForce = nullptr;
    Image* imageBtnOptionsDown = nullptr;
    Image* imageBtnOptionsNormal = nullptr;
    Image* imageBtnOptionsOver = nullptr;
    Image* imageCheckbox = nullptr;
    Image* imageDialog = nullptr;
    Image* imageDialogBtn = nullptr;
    Image* imageEyes = nullptr;
    Image* imageInfoBalls = nullptr;
    Image* imageInfoBigBalls = nullptr;
    Image* imageInfoTinyBalls = nullptr;
    Image* imageLevelIntro = nullptr;
    Image* imagePanel = nullptr;
    Image* imagePanelBlink = nullptr;
    Image* imageParticleStar = nullptr;
    Image* imageSliderThumb = nullptr;
    Image* imageSliderTrack = nullptr;
    // Cursor pictures, drawn by the display when custom cursors are on; the
    // hot spot is each picture's centre.
    Image* imageCursorAim = nullptr;
    Image* imageCursorArrow = nullptr;
    Image* imageCursorHand = nullptr;
    // Sound ids of the "Game" group; -1 plays nothing.
    int soundComplete = -1;
    int soundFail = -1;
    int soundKnock = -1;
    int soundOut = -1;
    int soundShot = -1;
    int soundTick = -1;
};

// The process-wide handles.
GameArt& Art();

// Gives a dialog the game's fonts: the show font for its title, the small
// one for its text and buttons (nothing when they are not loaded).
void UseGameFonts(Dialog* dialog);

// The small shapes the game draws pixel-exactly on any screen, in the
// graphics' colour: a square mask of `size` rows ('#' set) with its top left
// at (left, top); and the half width of a disc of `radius` at row `dy` from
// its middle (-1 outside it).
void DrawMask(Graphics* g, const char* const* rows, int size, int left, int top);
int DiscHalfWidth(int radius, int dy);

}  // namespace Kesto
