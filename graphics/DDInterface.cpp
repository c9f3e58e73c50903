// DDInterface: initialisation (keeping every DDImage across it), the draw
// surface and screen image, presentation through SDL, and the cursor.
#include "graphics/DDInterface.h"

#include "graphics/D3DInterface.h"
#include "graphics/DDImage.h"
#include "graphics/ImageRegistry.h"
#include "graphics/MemoryImage.h"
#include "graphics/SoftwareRenderer.h"
#include "graphics/Surface.h"
#include "platform/GpuRenderer.h"
#include "platform/SdlPresenter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Kesto {

// The names are string literals, so callers can keep the pointer and never free it.
const char* DDInterface::ResultName(int result) {
    switch (result) {
        case RESULT_OK: return "RESULT_OK";
        case RESULT_FAIL: return "RESULT_FAIL";
        case RESULT_DD_CREATE_FAIL: return "RESULT_DD_CREATE_FAIL";
        case RESULT_SURFACE_FAIL: return "RESULT_SURFACE_FAIL";
        case RESULT_EXCLUSIVE_FAIL: return "RESULT_EXCLUSIVE_FAIL";
        case RESULT_DISPCHANGE_FAIL: return "RESULT_DISPCHANGE_FAIL";
        case RESULT_INVALID_COLORDEPTH: return "RESULT_INVALID_COLORDEPTH";
        default: return "RESULT_UNKNOWN";
    }
}

// A rate of zero or less, such as Init() passes when there is no window, becomes 60. Other rates
// are held to 60..100: 59 gives 60, 75 stays 75 and 144 gives 100. The result is never zero, so
// Init() can divide by it.
int DDInterface::ClampRefreshRate(int reported) {
    if (reported <= 0) return 60;
    return std::clamp(reported, 60, 100);
}

DDInterface::DDInterface(ImageRegistry* registry) : app(registry) {}

DDInterface::~DDInterface() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // The hardware path may be attached to the presenter's renderer, so it has to go before the
    // presenter does.
    Stop3D();
    presenter.reset();
    screenImage.reset();
    oldCursorArea.reset();
    newCursorArea.reset();
    // Images that outlive the display keep their pixels in memory.
    for (DDImage* image : images) {
        // The pixels are read back before the surface is released, because the surface may hold
        // the only copy.
        if (image->surface) {
            image->GetPixels();
            image->ReleaseSurface();
        }
        // The image may outlive this object, so its back pointer is cleared.
        image->display = nullptr;
    }
    images.clear();
}

// Only stores the values. Init() checks them and builds the surfaces and format tables from them,
// so call this before Init().
void DDInterface::SetScreenMode(int screenWidth, int screenHeight, int bitsPerPixel) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    width = screenWidth;
    height = screenHeight;
    requestedBits = bitsPerPixel;
}

// Passes `failed` through, so a test and its error text fit in one call. On success errorText is
// left alone and may still hold the text of an earlier failure.
bool DDInterface::CheckDXError(bool failed, const std::string& step, const std::string& detail) {
    if (failed) errorText = step + ": " + detail;
    return failed;
}

// The surface takes its pixel format from the tables, so the tables must be built for the wanted
// format first. Negative sizes give null; zero is let through. The lock is recursive because
// Init() and others call this while they hold it.
std::shared_ptr<Surface> DDInterface::CreateSurface(int w, int h, bool videoMemory) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (w < 0 || h < 0) return nullptr;
    return std::make_shared<Surface>(w, h, tables.format, videoMemory);
}

void DDInterface::AddDDImage(DDImage* image) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    images.insert(image);
}

void DDInterface::RemoveDDImage(DDImage* image) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    images.erase(image);
}

// Returns a copy, so the caller can go through it while images register or leave. The pointers are
// not owned and hold only as long as the images live.
std::vector<DDImage*> DDInterface::DDImages() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return std::vector<DDImage*>(images.begin(), images.end());
}

void DDInterface::RemoveImageTexture(MemoryImage* image) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (image != nullptr) image->textureData.reset();
}

// Neither starts nor destroys the hardware path. Switching on without one takes effect at the next
// Init(); switching off while one exists makes the next Redraw() return false, so that the caller
// restarts the display.
void DDInterface::Set3DRequested(bool on) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    want3D = on;
    if (d3d) d3d->SetEnabled(on);
}

bool DDInterface::Is3DActive() const { return d3d != nullptr && want3D && !d3d->Failed(); }

void DDInterface::Stop3D() {
    // Textures and the frame belong to the renderer: they go before it.
    d3d.reset();
    gpu.reset();
}

// Rebuilds the whole display from the stored mode. The order matters: image pixels are rescued
// while their surfaces still exist, the tables are built before new surfaces, and the hardware
// path comes last. An early return leaves `initialized` false, so Redraw() refuses to run until a
// later call succeeds.
int DDInterface::Init(SDL_Window* targetWindow, bool isWindowed) {
    std::lock_guard<std::recursive_mutex> guard(lock);

    // 1. Images with surfaces go back to memory and are remembered.
    initialized = false;
    std::vector<DDImage*> remembered;
    for (DDImage* image : images) {
        // The display's own three images are not remembered, since later steps give them new
        // surfaces.
        if (image == screenImage.get() || image == oldCursorArea.get() || image == newCursorArea.get()) continue;
        if (image->surface || image->surfaceGenerated || image->surfaceOnly) {
            if (image->surface) {
                // Either pixels or a palette form in memory is enough to rebuild from. With
                // neither, the surface is the only copy and must be read back before its release.
                if (!image->bits && !image->HasPaletteForm()) image->GetPixels();
                image->ReleaseSurface();
            }
            // Images without a surface now, but flagged as having had one, are remembered too. The
            // flags are read again in step 8, after the release.
            remembered.push_back(image);
        }
    }
    // The screen image object itself survives, so pointers to it stay good; only its share of the
    // old surface is dropped.
    if (screenImage) screenImage->ReleaseSurface();
    oldCursorArea.reset();
    newCursorArea.reset();
    drawSurface.reset();
    videoOnlySurface.reset();

    // 2. Previous presentation goes, the hardware path first.
    Stop3D();
    presenter.reset();
    colorCursorActive = false;
    window = targetWindow;
    windowed = isWindowed;

    // 3 and 7. The depth decides the pixel format; only 16 and 32 bits exist.
    if (requestedBits != 16 && requestedBits != 32) {
        CheckDXError(true, windowed ? "CreateSurface Windowed Primary" : "CreateSurface FullScreen Primary",
                     "unsupported pixel format of " + std::to_string(requestedBits) + " bits per pixel");
        return RESULT_INVALID_COLORDEPTH;
    }
    if (width <= 0 || height <= 0) {
        CheckDXError(true, "CreateSurface Windowed DrawSurface", "empty screen size");
        return RESULT_SURFACE_FAIL;
    }
    const PixelFormat format = requestedBits == 16 ? PixelFormat::R5G6B5() : PixelFormat::X8R8G8B8();

    // 4 and 5. Presentation and the refresh rate.
    int reportedRate = 0;
    // Without a window there is no presenter: the reported rate stays 0 and Redraw() has nothing
    // to present to.
    if (window != nullptr) {
        presenter = std::make_unique<SdlPresenter>();
        std::string step, detail;
        const SdlPresenter::Failure failure =
            presenter->Create(window, width, height, requestedBits, !windowed, step, detail, want3D);
        if (failure != SdlPresenter::Failure::None) {
            presenter.reset();
            // The same renderer failure gives RESULT_3D_FAIL when acceleration was wanted and
            // RESULT_DD_CREATE_FAIL when it was not, so the caller can tell the cases apart.
            if (want3D && failure == SdlPresenter::Failure::Renderer) {
                errorText = "3D init error: " + step + ": " + detail;
                return RESULT_3D_FAIL;
            }
            CheckDXError(true, step, detail);
            if (failure == SdlPresenter::Failure::FullScreen) return RESULT_DISPCHANGE_FAIL;
            if (failure == SdlPresenter::Failure::Renderer) return RESULT_DD_CREATE_FAIL;
            return RESULT_SURFACE_FAIL;
        }
        reportedRate = presenter->RefreshRate();
    }
    refreshRate = ClampRefreshRate(reportedRate);
    // Whole milliseconds, rounded down: 60 Hz gives 16 and 100 Hz gives 10.
    millisecondsPerFrame = 1000 / refreshRate;

    // 7. Tables for the format. Caches built for another format are rebuilt
    // by the images on their next use.
    if (!(tables.format == format)) tables.Build(format);

    // Must follow the table build, as CreateSurface() reads the format from there.
    drawSurface = CreateSurface(width, height, false);

    // 6. Cursor save areas.
    oldCursorArea = std::make_unique<DDImage>(this, nullptr);
    newCursorArea = std::make_unique<DDImage>(this, nullptr);
    oldCursorArea->AdoptSurface(CreateSurface(cursorAreaWidth, cursorAreaHeight, true));
    newCursorArea->AdoptSurface(CreateSurface(cursorAreaWidth, cursorAreaHeight, true));

    // 8. Remembered images get their surfaces again.
    for (DDImage* image : remembered) {
        if (image->surfaceOnly) {
            // Memory copies go only once the new surface exists. If it cannot be made, the pixels
            // in memory remain the only copy.
            if (image->CreateSurfaceCopy()) image->DropMemoryCopies();
        } else if (image->surfaceGenerated) {
            image->CreateSurfaceCopy();
        }
    }

    // 9. The screen image.
    if (!screenImage) screenImage = std::make_unique<DDImage>(this, nullptr);
    if (useVideoOnly) {
        videoOnlySurface = CreateSurface(width, height, true);
        screenImage->AdoptSurface(videoOnlySurface);
        screenImage->noLock = true;
        screenImage->videoMemory = true;
    } else {
        screenImage->AdoptSurface(drawSurface);
        screenImage->videoMemory = false;
    }

    // The presenter is new and knows nothing of the pointer image chosen earlier, so it is set
    // again.
    if (presenter && cursorImage != nullptr) SetPointerImage(cursorImage);

    // 10. The hardware path draws with the presenter's renderer, or without
    // a window with one of its own.
    if (want3D) {
        gpu = std::make_unique<GpuRenderer>();
        std::string detail;
        if (presenter) {
            // The renderer is shared with the presenter here, which is why Stop3D() must run
            // before the presenter is reset.
            gpu->Attach(presenter->Renderer());
        } else if (!gpu->CreateOffscreen(detail)) {
            errorText = "3D init error: CreateDevice: " + detail;
            gpu.reset();
            return RESULT_3D_FAIL;
        }
        // The callback captures a copy of the registry pointer, not this object. The registry must
        // live as long as the hardware path can report errors.
        ImageRegistry* registry = app;
        d3d = std::make_unique<D3DInterface>([registry](const std::string& text) {
            if (registry != nullptr) registry->Report3DError(text);
        });
        if (!d3d->Start(gpu.get(), width, height)) {
            // The text is copied before Stop3D() destroys the object it comes from.
            errorText = "3D init error: " + d3d->GetErrorText();
            Stop3D();
            return RESULT_3D_FAIL;
        }
        if (!d3d->GetWarningText().empty()) std::fprintf(stderr, "3D: %s\n", d3d->GetWarningText().c_str());
    }

    initialized = true;
    // Counts successful initialisations only, as every failure has returned by now.
    ++initCount;
    return RESULT_OK;
}

bool DDInterface::SetVSync(bool on) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return presenter && presenter->SetVSync(on);
}

// Converts the coordinates in place; without a presenter they stay as they are.
void DDInterface::WindowToScreen(int& x, int& y) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (presenter) presenter->WindowToPicture(x, y);
}

void DDInterface::UseVideoOnlySurface(bool videoOnly) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    useVideoOnly = videoOnly;
    // Before a successful Init() only the choice is stored, and step 9 of Init() applies it.
    if (!initialized || !screenImage) return;
    if (videoOnly) {
        if (!videoOnlySurface) videoOnlySurface = CreateSurface(width, height, true);
        screenImage->AdoptSurface(videoOnlySurface);
        screenImage->noLock = true;
        screenImage->videoMemory = true;
    } else {
        screenImage->AdoptSurface(drawSurface);
        screenImage->videoMemory = false;
    }
}

bool DDInterface::Redraw(const Rect* rect) { return Redraw(rect, std::vector<Rect>()); }

// A null `rect` means the whole screen. False means failure, with the reason in errorText once the
// display is initialised; having nothing to show, or no window, counts as success.
bool DDInterface::Redraw(const Rect* rect, const std::vector<Rect>& parts) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    if (!initialized) return false;
    const Rect screen(0, 0, width, height);
    Rect area = rect != nullptr ? rect->Intersection(screen) : screen;
    if (d3d) {
        // Acceleration turned off meanwhile, or the path failed: the caller
        // restarts the display in software.
        if (!want3D || d3d->Failed()) {
            if (d3d->Failed()) errorText = d3d->GetErrorText();
            else errorText = "hardware acceleration switched off";
            return false;
        }
        if (!d3d->EndScene()) {
            errorText = d3d->GetErrorText();
            return false;
        }
        // The scene is ended even without a window; only the presenting is skipped.
        if (!presenter) return true;
        std::string detail;
        // The hardware path presents the whole frame, so `rect` and `parts` play no role here.
        if (!gpu->PresentFrame(d3d->Frame(), width, height, detail)) {
            CheckDXError(true, "Redraw Present", detail);
            return false;
        }
        return true;
    }
    // An empty area returns before lastCursorArea is touched, so the old cursor spot is still
    // refreshed by a later call.
    if (area.width <= 0 || area.height <= 0) return true;
    if (!presenter) return true;
    Surface& target = useVideoOnly ? *videoOnlySurface : *drawSurface;

    // What is shown: the parts within the rectangle, or the rectangle.
    std::vector<SdlPresenter::Area> shown;
    for (const Rect& part : parts) {
        const Rect r = part.Intersection(area);
        if (r.width > 0 && r.height > 0) shown.push_back(SdlPresenter::Area{r.x, r.y, r.width, r.height});
    }
    // When no part overlaps the area, or none was given, the whole area is shown.
    if (shown.empty()) shown.push_back(SdlPresenter::Area{area.x, area.y, area.width, area.height});
    // Clips to the screen, not to the requested area, because the cursor may lie outside the
    // rectangle being redrawn.
    auto join = [&](const Rect& more) {
        const Rect r = more.Intersection(screen);
        if (r.width > 0 && r.height > 0) shown.push_back(SdlPresenter::Area{r.x, r.y, r.width, r.height});
    };
    // Where the drawn cursor was last shown must be shown again without it.
    if (lastCursorArea.width > 0) join(lastCursorArea);
    // Cleared so that the old spot is refreshed once only, unless the cursor is drawn again below.
    lastCursorArea = Rect();
    int savedX = 0, savedY = 0;
    const bool cursorInFrame = CursorDrawnInFrame();
    if (cursorInFrame) {
        DrawCursorInto(target, savedX, savedY);
        // The cursor's area is presented with the rectangle.
        lastCursorArea = Rect(savedX, savedY, cursorAreaWidth, cursorAreaHeight);
        join(lastCursorArea);
    }
    std::string step, detail;
    const SdlPresenter::Failure failure =
        presenter->Present(target.Data(), target.pitch, shown, step, detail);
    // The cursor is taken out of the surface before the failure check, so it never stays in the
    // picture, even when presenting failed.
    if (cursorInFrame) RestoreUnderCursor(target, savedX, savedY);
    if (failure != SdlPresenter::Failure::None) {
        CheckDXError(true, step, detail);
        return false;
    }
    return true;
}

// --- cursor --------------------------------------------------------------------

void DDInterface::SetPointerImage(MemoryImage* image) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // Kept even without a presenter, so that Init() can apply it later. The pointer is not owned:
    // the image must stay alive until another one, or null, is set.
    cursorImage = image;
    colorCursorActive = false;
    if (!presenter) return;
    if (image == nullptr) {
        presenter->SetColorCursor(nullptr, 0, 0, 0, 0);
        presenter->ShowSystemCursor(true);
        return;
    }
    const uint32_t* pixels = image->GetPixels();
    // An image without usable pixels leaves the presenter's current cursor as it was, with
    // colorCursorActive already false.
    if (pixels == nullptr || image->width <= 0 || image->height <= 0) return;
    // The image is centred in the cursor area, which is centred on the
    // pointer: the hot spot is the image's centre.
    colorCursorActive =
        presenter->SetColorCursor(pixels, image->width, image->height, image->width / 2, image->height / 2);
    presenter->ShowSystemCursor(colorCursorActive);
}

void DDInterface::SetCursorAreaSize(int w, int h) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    // At least one pixel each way. The save areas get new surfaces because DrawCursorInto()
    // indexes them by the area size; nothing is lost, as saved pixels are needed only within one
    // Redraw().
    cursorAreaWidth = std::max(w, 1);
    cursorAreaHeight = std::max(h, 1);
    if (oldCursorArea) oldCursorArea->AdoptSurface(CreateSurface(cursorAreaWidth, cursorAreaHeight, true));
    if (newCursorArea) newCursorArea->AdoptSurface(CreateSurface(cursorAreaWidth, cursorAreaHeight, true));
}

// Only records the position; the cursor drawn into the frame moves at the next Redraw().
void DDInterface::MoveSoftCursor(int x, int y) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    cursorX = x;
    cursorY = y;
}

void DDInterface::GetCursorPosition(int& x, int& y) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    x = cursorX;
    y = cursorY;
}

// Saves the pixels under the cursor area, then blits the pointer image over them. The area is
// centred on the pointer: with a 64 by 64 area and the cursor at (10, 10), it starts at (-22,
// -22). Needs a pointer image and a save area of the current size.
void DDInterface::DrawCursorInto(Surface& target, int& savedX, int& savedY) {
    savedX = cursorX - cursorAreaWidth / 2;
    savedY = cursorY - cursorAreaHeight / 2;
    Surface& save = *oldCursorArea->GetSurface();
    for (int row = 0; row < cursorAreaHeight; ++row) {
        const int y = savedY + row;
        // Rows and columns off the target are not saved. RestoreUnderCursor() skips the same
        // cells, so their stale contents are never read.
        if (y < 0 || y >= target.height) continue;
        for (int col = 0; col < cursorAreaWidth; ++col) {
            const int x = savedX + col;
            if (x < 0 || x >= target.width) continue;
            save.Set(col, row, target.Get(x, y));
        }
    }
    RenderRequest q;
    q.kind = target.format.bitsPerPixel == 16 ? DestKind::Surface16 : DestKind::Surface32;
    q.surface.pixels = target.Data();
    q.surface.pitch = target.pitch;
    q.surface.width = target.width;
    q.surface.height = target.height;
    q.surface.tables = &tables;
    q.source = cursorImage;
    const Rect areaRect(savedX, savedY, cursorAreaWidth, cursorAreaHeight);
    const Rect placed(cursorX - cursorImage->width / 2, cursorY - cursorImage->height / 2, cursorImage->width,
                      cursorImage->height);
    // Cutting the image to the saved area ensures that every pixel drawn can be restored. With the
    // cursor at (100, 100), a 64 by 64 area starts at (68, 68) and an 80 by 80 image at (60, 60);
    // the image is cut to 64 by 64 and read from (8, 8).
    const Rect shown = placed.Intersection(areaRect);
    if (shown.width <= 0 || shown.height <= 0) return;
    // GetPixels() is asked only when the image has neither pixels nor a palette form in memory.
    // Giving up here is harmless, as the area is already saved and will be put back unchanged.
    if (!cursorImage->bits && !cursorImage->HasPaletteForm() && cursorImage->GetPixels() == nullptr) return;
    q.x = shown.x;
    q.y = shown.y;
    q.sourceRect = Rect(shown.x - placed.x, shown.y - placed.y, shown.width, shown.height);
    SoftwareRenderer::Run(RenderOp::Blit, q);
}

// Undoes DrawCursorInto(). It needs the same corner and an unchanged area size, which holds
// because Redraw() keeps the lock across both calls.
void DDInterface::RestoreUnderCursor(Surface& target, int savedX, int savedY) {
    const Surface& save = *oldCursorArea->GetSurface();
    for (int row = 0; row < cursorAreaHeight; ++row) {
        const int y = savedY + row;
        if (y < 0 || y >= target.height) continue;
        for (int col = 0; col < cursorAreaWidth; ++col) {
            const int x = savedX + col;
            if (x < 0 || x >= target.width) continue;
            target.Set(x, y, save.Get(col, row));
        }
    }
}

}  // namespace Kesto
