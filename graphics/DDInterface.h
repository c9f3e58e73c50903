// The display device: the draw surface the frame is drawn into, the screen
// image that wraps it, the display PixelFormat and its tables, the cursor,
// the set of all DDImages and the lock guarding them. It presents the draw
// surface through SDL (a streaming texture copied to the window); full
// screen is the desktop's full screen with the picture scaled to fit, so the
// monitor's mode is never switched.
//
// Without a window (Init with null) everything works except that Redraw
// presents nowhere; tests and tools use that.
#pragma once

#include "graphics/DisplayTables.h"
#include "graphics/NativeDisplay.h"
#include "graphics/PixelFormat.h"
#include "graphics/Rect.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct SDL_Window;

namespace Kesto {

class D3DInterface;
class DDImage;
class GpuRenderer;
class ImageRegistry;
class MemoryImage;
class SdlPresenter;
class Surface;

/// The display device: the draw surface the frame is drawn into, the screen
/// image that wraps it, the display PixelFormat and its tables, the cursor,
/// the set of all DDImages and the lock guarding them. It presents the draw
/// surface through SDL; full screen is the desktop's full screen with the
/// picture scaled to fit, so the monitor's mode is never switched. Without a
/// window (Init() with null) everything works except that Redraw() presents
/// nowhere.
class DDInterface : public NativeDisplay {
public:
    /// What Init() returns.
    enum Result {
        RESULT_OK = 0,
        RESULT_FAIL = 1,
        RESULT_DD_CREATE_FAIL = 2,
        RESULT_SURFACE_FAIL = 3,
        RESULT_EXCLUSIVE_FAIL = 4,
        RESULT_DISPCHANGE_FAIL = 5,
        RESULT_INVALID_COLORDEPTH = 6,
        RESULT_3D_FAIL = 7,
    };
    /// The name used in logs ("RESULT_OK" ... ; "RESULT_UNKNOWN" otherwise).
    static const char* ResultName(int result);
    /// The monitor frequency clamped to 60..100 Hz; 60 when unknown (0).
    static int ClampRefreshRate(int reported);

    /// Images register with `app` (may be null).
    explicit DDInterface(ImageRegistry* app = nullptr);
    ~DDInterface() override;
    DDInterface(const DDInterface&) = delete;
    DDInterface& operator=(const DDInterface&) = delete;

    /// What the application sets before Init: the logical screen size and
    /// the colour depth (16 or 32; anything else fails with
    /// RESULT_INVALID_COLORDEPTH).
    void SetScreenMode(int screenWidth, int screenHeight, int bitsPerPixel);
    /// (Re)initialises on `window` (may be null: no presentation), windowed
    /// or desktop full screen. Every DDImage survives a re-initialisation.
    int Init(SDL_Window* window, bool windowed);
    /// Presents the draw surface (the rectangle, or everything); false before
    /// a successful Init or when presentation fails (error text set).
    bool Redraw(const Rect* rect = nullptr);
    /// The same, showing only `parts` of the rectangle (the areas a frame
    /// painted); an empty list shows the rectangle.
    bool Redraw(const Rect* rect, const std::vector<Rect>& parts);

    /// Cursor: the image drawn as the mouse cursor, centred on the pointer in
    /// an area of cursorAreaSize. It is shown as a desktop colour cursor when
    /// the desktop has them, else drawn into each presented frame.
    void SetPointerImage(MemoryImage* image);
    /// The cursor image; not owned.
    MemoryImage* GetPointerImage() const { return cursorImage; }
    /// The cursor area's size (at least 1 by 1); its surfaces are made again.
    void SetCursorAreaSize(int w, int h);
    /// Records the pointer position; safe from any thread.
    void MoveSoftCursor(int x, int y);
    /// The last position MoveSoftCursor() recorded.
    void GetCursorPosition(int& x, int& y);
    /// The cursor is drawn into each presented frame (no desktop colour cursor).
    bool CursorDrawnInFrame() const { return !colorCursorActive && cursorImage != nullptr; }

    /// A mouse position in window pixels as a screen position: in full screen
    /// the picture is scaled to fit with its aspect kept. Mouse events from
    /// SDL already arrive mapped; positions queried from the window do not.
    void WindowToScreen(int& x, int& y);
    /// Presents wait for the vertical blank; false when the display cannot.
    bool SetVSync(bool on);

    /// Makes the screen image draw to a surface that is never read back
    /// (noLock) or to the normal draw surface.
    void UseVideoOnlySurface(bool videoOnly);
    /// Drops the image's hardware copy.
    void RemoveImageTexture(MemoryImage* image);

    /// Surfaces in the display format, for DDImages.
    std::shared_ptr<Surface> CreateSurface(int w, int h, bool videoMemory);
    /// The set of DDImages, which a re-initialisation carries over; AddDDImage
    /// and RemoveDDImage are called by DDImage itself.
    ///@{
    void AddDDImage(DDImage* image);
    void RemoveDDImage(DDImage* image);
    std::vector<DDImage*> DDImages();
    ///@}

    /// Stores "%s: %s" (step and detail) as the error text when failed; returns failed.
    bool CheckDXError(bool failed, const std::string& step, const std::string& detail);
    /// The last error text; empty when none.
    const std::string& GetErrorText() const { return errorText; }

    /// Guards the image set and the surfaces; recursive.
    std::recursive_mutex& GetLock() { return lock; }
    /// The display's pixel layout and its lookup tables.
    ///@{
    const PixelFormat& GetPixelFormat() const { return tables.format; }
    const DisplayTables& Tables() const { return tables; }
    ///@}
    /// The image of the draw surface: draw the frame into it.
    DDImage* GetScreenImage() const { return screenImage.get(); }
    /// The surface the frame is drawn into.
    std::shared_ptr<Surface> GetDrawSurface() const { return drawSurface; }
    /// What presents the frame to the window; null without one.
    SdlPresenter* GetPresenter() const { return presenter.get(); }
    /// The registry images are counted in; may be null.
    ImageRegistry* GetApp() const { return app; }
    /// The last Init() succeeded.
    bool IsInitialized() const { return initialized; }
    /// Successful Init() calls so far.
    int GetInitCount() const { return initCount; }
    /// The monitor's frequency (60..100 Hz) and the frame time it gives.
    ///@{
    int GetRefreshRate() const { return refreshRate; }
    int GetMillisecondsPerFrame() const { return millisecondsPerFrame; }
    ///@}
    /// The logical screen size.
    ///@{
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    ///@}
    /// Windowed rather than full screen.
    bool IsWindowed() const { return windowed; }
    /// The hardware drawing path: requested before Init (the display's
    /// `is3D`), started by Init, active while it has not failed.
    void Set3DRequested(bool on);
    /// Whether the hardware path was requested, and whether it runs.
    ///@{
    bool Is3DRequested() const { return want3D; }
    bool Is3DActive() const;
    ///@}
    /// The hardware path, while it exists; owned by the display.
    D3DInterface* GetD3D() const { return d3d.get(); }
    // Without a window the hardware path draws into a hidden window of its
    // own (tests, benchmarks).

private:
    void DrawCursorInto(Surface& target, int& savedX, int& savedY);
    void RestoreUnderCursor(Surface& target, int savedX, int savedY);

    ImageRegistry* app;
    int width = 800;
    int height = 600;
    int requestedBits = 32;
    bool windowed = true;
    SDL_Window* window = nullptr;
    std::unique_ptr<SdlPresenter> presenter;
    bool want3D = false;
    std::unique_ptr<GpuRenderer> gpu;
    std::unique_ptr<D3DInterface> d3d;
    /// Stops the hardware path; its textures and frame go.
    void Stop3D();
    int refreshRate = 60;
    int millisecondsPerFrame = 16;
    std::shared_ptr<Surface> drawSurface;
    std::shared_ptr<Surface> videoOnlySurface;
    bool useVideoOnly = false;
    std::unique_ptr<DDImage> screenImage;
    DisplayTables tables;
    std::set<DDImage*> images;
    MemoryImage* cursorImage = nullptr;
    bool colorCursorActive = false;
    int cursorAreaWidth = 64;
    int cursorAreaHeight = 64;
    std::unique_ptr<DDImage> oldCursorArea;
    std::unique_ptr<DDImage> newCursorArea;
    int cursorX = 0;
    int cursorY = 0;
    bool initialized = false;
    int initCount = 0;
    std::string errorText;
    std::recursive_mutex lock;
    /// Where the cursor drawn into the frame was last presented.
    Rect lastCursorArea;
};

}  // namespace Kesto
