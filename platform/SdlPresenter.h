// The SDL side of the display device, presenting the draw surface in one of
// two ways, chosen by what it costs:
// - a texture on an accelerated renderer: the picture is uploaded and drawn
//   scaled by the graphics card; SDL maps mouse positions back to it;
// - the window's own surface, when the only renderer would draw in software
//   (SDL's software renderer, or an OpenGL that is itself software such as
//   Mesa's llvmpipe): only the changed rectangles are copied and shown
//   (through shared memory on X11), and a scaled window gets the picture
//   stretched with its aspect kept; mouse positions are mapped back here.
// KESTO_PRESENT=texture or =surface overrides the choice. The colour cursor
// is the same in both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;
union SDL_Event;

namespace Kesto {

class SdlPresenter {
public:
    enum class Failure { None, FullScreen, Renderer, Texture, Upload, Copy };

    SdlPresenter() = default;
    ~SdlPresenter();
    SdlPresenter(const SdlPresenter&) = delete;
    SdlPresenter& operator=(const SdlPresenter&) = delete;

    // Sets up presentation of a width x height picture of 16 (5-6-5) or 32
    // (X8R8G8B8) bits per pixel. On failure `step` names the SDL call and
    // `detail` carries SDL's error text.
    // `hardware` asks for an accelerated renderer that can draw into
    // textures (the hardware drawing path draws with it); without one the
    // creation fails with Failure::Renderer.
    Failure Create(SDL_Window* window, int width, int height, int bitsPerPixel, bool fullScreen, std::string& step,
                   std::string& detail, bool hardware = false);
    // The renderer presenting (null in window-surface mode).
    SDL_Renderer* Renderer() const { return renderer; }
    void Destroy();
    bool IsCreated() const { return renderer != nullptr || surfaceMode; }
    // True when presenting goes through the window's surface.
    bool UsesWindowSurface() const { return surfaceMode; }

    // A rectangle of the picture, in picture pixels.
    struct Area {
        int x = 0, y = 0, w = 0, h = 0;
    };
    // Uploads the rectangle (x, y, w, h) of the picture and shows the whole
    // texture; `pixels` points at the picture's first pixel.
    Failure Present(const uint8_t* pixels, int pitch, int x, int y, int w, int h, std::string& step,
                    std::string& detail);
    // The same for several rectangles of the picture, shown in one present
    // (on the window surface only they are copied and shown).
    Failure Present(const uint8_t* pixels, int pitch, const std::vector<Area>& areas, std::string& step,
                    std::string& detail);
    // What the last Present put on the window's renderer, as X8R8G8B8 words
    // of the logical size; false when it cannot be read.
    bool ReadBack(std::vector<uint32_t>& out, int& width, int& height);

    // Turns a position in window pixels into picture pixels (full screen
    // scales and letterboxes the picture); unchanged without a renderer.
    void WindowToPicture(int& x, int& y) const;

    // The monitor's refresh rate in Hz for the window's display; 0 when unknown.
    int RefreshRate() const;
    // Presents wait for the vertical blank (on) or not; false when the
    // renderer cannot.
    bool SetVSync(bool on);
    // Shows `argb` (width x height, 0xAARRGGBB) as the mouse cursor with its
    // hot spot at (hotX, hotY); null restores the system arrow. False when the
    // desktop has no colour cursors (the caller then draws the cursor itself).
    bool SetColorCursor(const uint32_t* argb, int width, int height, int hotX, int hotY);
    void ShowSystemCursor(bool show);

private:
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Cursor* cursor = nullptr;
    int logicalWidth = 0;
    int logicalHeight = 0;

    // The window-surface way.
    struct Viewport {
        int x = 0, y = 0, w = 0, h = 0;
    };
    Viewport ViewportFor(int outputWidth, int outputHeight) const;
    Failure PresentToWindowSurface(const uint8_t* pixels, int pitch, const std::vector<Area>& areas,
                                   std::string& step, std::string& detail);
    static int MapMouse(void* presenter, SDL_Event* event);
    bool surfaceMode = false;
    uint32_t pictureFormat = 0;  // SDL pixel format of the picture
    int lastOutputWidth = -1, lastOutputHeight = -1;
    bool watching = false;
};

}  // namespace Kesto
