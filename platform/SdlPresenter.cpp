/*
 * Shows a finished picture of fixed logical size in a window of any size, centred and with its
 * aspect ratio kept. Create settles on one of two paths: a streaming texture drawn by an SDL
 * renderer, or direct writes to the window's surface when rendering would run on the processor
 * anyway. Present, ReadBack and WindowToPicture branch on that choice through `surfaceMode`. A
 * renderer with a logical size converts mouse events itself, so the surface path installs MapMouse
 * to do the same. The window belongs to the caller, and Destroy only forgets it.
 */
#include "platform/SdlPresenter.h"

#include "platform/SystemCursor.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace Kesto {

SdlPresenter::~SdlPresenter() { Destroy(); }

namespace {

// True when the renderer draws on the processor: SDL's software renderer, or
// an OpenGL whose renderer string names a software rasteriser.
bool DrawsInSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    // A renderer that cannot be described counts as software, which steers Create towards the
    // window's surface.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return true;
    const std::string name = info.name;
    if (name == "software") return true;
    // Renderers other than OpenGL and SDL's own software one are taken as hardware. For OpenGL the
    // name says nothing about where it runs, so the driver's string is examined. That needs the
    // renderer's context to be current, as it is right after Create has made it.
    if (name.rfind("opengl", 0) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    const unsigned char* text = getString(0x1F01);  // GL_RENDERER
    if (text == nullptr) return false;
    const std::string gl = reinterpret_cast<const char*>(text);
    return gl.find("llvmpipe") != std::string::npos || gl.find("softpipe") != std::string::npos ||
           gl.find("Software Rasterizer") != std::string::npos || gl.find("swrast") != std::string::npos;
}

}  // namespace

// Returns to the state before Create, which calls this first. It copes with a presenter that was
// only partly set up or never created.
void SdlPresenter::Destroy() {
    if (watching) {
        // The watch holds a pointer to this object, so it must be gone before the object's state
        // is torn down or the object ends.
        SDL_DelEventWatch(&SdlPresenter::MapMouse, this);
        watching = false;
    }
    surfaceMode = false;
    // No real surface has a size of -1, so the first surface present after the next Create counts
    // as resized and draws everything.
    lastOutputWidth = lastOutputHeight = -1;
    if (cursor != nullptr) {
        // The default cursor is selected first, so that the one being freed is no longer in use.
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    // The texture goes first: destroying a renderer frees its textures too, and destroying the
    // texture afterwards would use a dead pointer.
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

// On failure `step` names the SDL call and `detail` holds its error text, while the return value
// tells the kind of failure. `window` is set only on success, so after a failure the methods that
// depend on it find nothing to work with.
SdlPresenter::Failure SdlPresenter::Create(SDL_Window* target, int width, int height, int bitsPerPixel,
                                           bool fullScreen, std::string& step, std::string& detail, bool hardware) {
    Destroy();
    if (SDL_SetWindowFullscreen(target, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        step = "SDL_SetWindowFullscreen";
        detail = SDL_GetError();
        return Failure::FullScreen;
    }
    // Hardware mode has no fallback: it needs an accelerated renderer that can draw into textures,
    // or it fails.
    if (hardware) {
        renderer = SDL_CreateRenderer(target, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        SDL_RendererInfo info;
        // The name is checked as well, so that a software renderer is turned down even if SDL
        // hands one back.
        if (renderer != nullptr && (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
                                    std::string(info.name) == "software")) {
            SDL_DestroyRenderer(renderer);
            renderer = nullptr;
            // Set after the renderer is destroyed, so that SDL_GetError below returns this reason.
            SDL_SetError("no accelerated renderer");
        }
        if (renderer == nullptr) {
            step = "SDL_CreateRenderer";
            detail = SDL_GetError();
            return Failure::Renderer;
        }
    }
    // Hardware mode already has its renderer here, so these two lines serve the normal mode:
    // acceleration first, software as the last resort.
    if (renderer == nullptr) renderer = SDL_CreateRenderer(target, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(target, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) {
        step = "SDL_CreateRenderer";
        detail = SDL_GetError();
        return Failure::Renderer;
    }
    // Fixes the layout that callers of Present must deliver: 2 bytes per pixel for 16 bits, 4
    // bytes for any other depth. A row of 640 pixels thus takes 1280 or 2560 bytes.
    const Uint32 format = bitsPerPixel == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    const char* choice = SDL_getenv("KESTO_PRESENT");
    const std::string wanted = choice != nullptr ? choice : "";
    // "surface" forces the surface path and "texture" rules it out. Any other value, or none,
    // leaves the choice to DrawsInSoftware. Hardware mode ignores the variable, since its drawing
    // needs the renderer.
    if (!hardware && (wanted == "surface" || (wanted != "texture" && DrawsInSoftware(renderer)))) {
        // A renderer and the window's surface cannot share a window: the renderer goes.
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        // The desktop's own framebuffer (shared memory on X11), not SDL's
        // emulation of one through a renderer, which would draw through GL again.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // On this path `renderer` and `texture` stay null, and `surfaceMode` tells the other
        // methods so.
        if (SDL_GetWindowSurface(target) != nullptr) {
            window = target;
            logicalWidth = width;
            logicalHeight = height;
            pictureFormat = format;
            surfaceMode = true;
            // Without a renderer nothing else converts mouse positions from window to picture
            // coordinates.
            SDL_AddEventWatch(&SdlPresenter::MapMouse, this);
            watching = true;
            return Failure::None;
        }
        // No surface for this window: present through a renderer after all.
        renderer = SDL_CreateRenderer(target, -1, 0);
        if (renderer == nullptr) {
            step = "SDL_CreateRenderer";
            detail = SDL_GetError();
            return Failure::Renderer;
        }
    }
    // SDL reads this hint when a texture is created, so it must be set before SDL_CreateTexture.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // From here on SDL scales and centres the picture, and converts mouse events to picture
    // coordinates too.
    SDL_RenderSetLogicalSize(renderer, width, height);
    texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (texture == nullptr) {
        step = "SDL_CreateTexture";
        detail = SDL_GetError();
        // With the renderer gone as well, later calls to Present return without drawing.
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        return Failure::Texture;
    }
    window = target;
    logicalWidth = width;
    logicalHeight = height;
    return Failure::None;
}

// Finds the largest rectangle with the picture's proportions that fits the output, and centres it.
// For 640 x 480 in 1920 x 1080 the scales are 3 and 2.25; the smaller wins, giving 1440 x 1080 at
// x = 240, y = 0.
SdlPresenter::Viewport SdlPresenter::ViewportFor(int outputWidth, int outputHeight) const {
    Viewport v;
    if (logicalWidth <= 0 || logicalHeight <= 0) return v;
    const double scale = std::min(static_cast<double>(outputWidth) / logicalWidth,
                                  static_cast<double>(outputHeight) / logicalHeight);
    // At least one pixel remains in a tiny window, which keeps the divisions by v.w and v.h
    // elsewhere defined.
    v.w = std::max(1, static_cast<int>(logicalWidth * scale));
    v.h = std::max(1, static_cast<int>(logicalHeight * scale));
    v.x = (outputWidth - v.w) / 2;
    v.y = (outputHeight - v.h) / 2;
    return v;
}

// Runs as SDL adds an event to its queue and changes it in place, so whoever polls the event later
// sees picture coordinates. Events of other windows are told apart by their id and left alone. SDL
// ignores the return value of an event watch.
int SdlPresenter::MapMouse(void* data, SDL_Event* event) {
    auto* self = static_cast<SdlPresenter*>(data);
    if (self->window == nullptr) return 1;
    const Uint32 id = SDL_GetWindowID(self->window);
    int outputWidth = 0, outputHeight = 0;
    SDL_GetWindowSize(self->window, &outputWidth, &outputHeight);
    const Viewport v = self->ViewportFor(outputWidth, outputHeight);
    // An unscaled picture that fills the window needs no conversion.
    if (v.w <= 0 || v.h <= 0 || (v.x == 0 && v.y == 0 && v.w == self->logicalWidth && v.h == self->logicalHeight)) {
        return 1;
    }
    const double sx = static_cast<double>(self->logicalWidth) / v.w, sy = static_cast<double>(self->logicalHeight) / v.h;
    // Takes off the bar and then scales. With the 1440-wide viewport at x = 240, window x 960
    // becomes 720 * 640 / 1440 = 320. Rounding down matters in the bar: x = 239 gives -0.44, which
    // floor turns into -1, outside the picture, where a plain cast would give 0.
    auto mapX = [&](int value) { return static_cast<int>(std::floor((value - v.x) * sx)); };
    auto mapY = [&](int value) { return static_cast<int>(std::floor((value - v.y) * sy)); };
    if (event->type == SDL_MOUSEMOTION && event->motion.windowID == id) {
        event->motion.x = mapX(event->motion.x);
        event->motion.y = mapY(event->motion.y);
        // A movement is a distance, so it is scaled without taking off the bar.
        event->motion.xrel = static_cast<int>(event->motion.xrel * sx);
        event->motion.yrel = static_cast<int>(event->motion.yrel * sy);
    } else if ((event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) && event->button.windowID == id) {
        event->button.x = mapX(event->button.x);
        event->button.y = mapY(event->button.y);
    }
    return 1;
}

SdlPresenter::Failure SdlPresenter::PresentToWindowSurface(const uint8_t* pixels, int pitch,
                                                           const std::vector<Area>& requested, std::string& step,
                                                           std::string& detail) {
    // Fetched anew for every frame, because SDL's earlier surface is no longer valid once the
    // window has been resized.
    SDL_Surface* out = SDL_GetWindowSurface(window);
    if (out == nullptr) {
        step = "SDL_GetWindowSurface";
        detail = SDL_GetError();
        return Failure::Upload;
    }
    const Viewport v = ViewportFor(out->w, out->h);
    const bool resized = out->w != lastOutputWidth || out->h != lastOutputHeight;
    std::vector<Area> areas = requested;
    if (resized) {
        // A new size shows all of the picture, and the bars around it are black.
        SDL_FillRect(out, nullptr, SDL_MapRGB(out->format, 0, 0, 0));
        // Replaces the requested areas, since the fill above has wiped the whole surface.
        areas.assign(1, Area{0, 0, logicalWidth, logicalHeight});
        lastOutputWidth = out->w;
        lastOutputHeight = out->h;
    }
    // Equal size does not mean equal position: 640 x 480 in an 800 x 480 window is unscaled but
    // starts at x = 80, so the copy below still adds v.x and v.y.
    const bool oneToOne = v.w == logicalWidth && v.h == logicalHeight;
    std::vector<SDL_Rect> shown;
    if (oneToOne) {
        // Only the changed rectangles are copied and shown.
        if (SDL_MUSTLOCK(out)) SDL_LockSurface(out);
        int converted = 0;
        for (const Area& a : areas) {
            if (a.w <= 0 || a.h <= 0) continue;
            // Rows are counted with the surface's pitch and columns with its pixel size: v.x = 80
            // and a.x = 10 at 4 bytes start 360 bytes into the row. Areas are not clipped, so each
            // must lie inside the picture.
            uint8_t* target = static_cast<uint8_t*>(out->pixels) + static_cast<size_t>(v.y + a.y) * out->pitch +
                              static_cast<size_t>(v.x + a.x) * out->format->BytesPerPixel;
            const uint8_t* source =
                pixels + static_cast<size_t>(a.y) * pitch + static_cast<size_t>(a.x) * SDL_BYTESPERPIXEL(pictureFormat);
            // Converts while copying, because the desktop's pixel format may differ from the
            // picture's.
            converted = SDL_ConvertPixels(a.w, a.h, pictureFormat, source, pitch, out->format->format, target, out->pitch);
            // Leaves the loop instead of returning, so that the surface is still unlocked below.
            if (converted != 0) break;
            shown.push_back(SDL_Rect{v.x + a.x, v.y + a.y, a.w, a.h});
        }
        if (SDL_MUSTLOCK(out)) SDL_UnlockSurface(out);
        if (converted != 0) {
            step = "SDL_ConvertPixels";
            detail = SDL_GetError();
            return Failure::Upload;
        }
        // With no area to show, the window is left as it is and this counts as success.
        if (shown.empty()) return Failure::None;
    } else {
        // Scaled: the whole picture is stretched into the viewport.
        SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(pixels), logicalWidth, logicalHeight,
                                                                   SDL_BITSPERPIXEL(pictureFormat), pitch, pictureFormat);
        if (picture == nullptr) {
            step = "SDL_CreateRGBSurfaceWithFormatFrom";
            detail = SDL_GetError();
            return Failure::Upload;
        }
        SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
        SDL_Rect into{v.x, v.y, v.w, v.h};
        int stretched;
        // SDL_SoftStretchLinear smooths, but works only between 32-bit surfaces of the same
        // format. Other combinations, such as a 16-bit picture, go through SDL_BlitScaled, which
        // also converts.
        if (picture->format->format == out->format->format && picture->format->BytesPerPixel == 4) {
            stretched = SDL_SoftStretchLinear(picture, nullptr, out, &into);
        } else {
            stretched = SDL_BlitScaled(picture, nullptr, out, &into);
        }
        SDL_FreeSurface(picture);
        if (stretched != 0) {
            step = "SDL_BlitScaled";
            detail = SDL_GetError();
            return Failure::Copy;
        }
        shown.push_back(into);
    }
    // After a resize the whole window is updated, so that the freshly blackened bars appear too.
    // Otherwise only the rectangles just written are sent.
    const int updated = resized ? SDL_UpdateWindowSurface(window)
                                : SDL_UpdateWindowSurfaceRects(window, shown.data(), static_cast<int>(shown.size()));
    if (updated != 0) {
        step = "SDL_UpdateWindowSurfaceRects";
        detail = SDL_GetError();
        return Failure::Copy;
    }
    return Failure::None;
}

SdlPresenter::Failure SdlPresenter::Present(const uint8_t* pixels, int pitch, int x, int y, int w, int h,
                                            std::string& step, std::string& detail) {
    return Present(pixels, pitch, std::vector<Area>{Area{x, y, w, h}}, step, detail);
}

// `pixels` points at the top-left corner of the whole picture, whichever areas are listed. The
// texture keeps its contents between calls, so only changed areas need uploading, yet the complete
// picture is drawn each time.
SdlPresenter::Failure SdlPresenter::Present(const uint8_t* pixels, int pitch, const std::vector<Area>& areas,
                                            std::string& step, std::string& detail) {
    if (surfaceMode) return PresentToWindowSurface(pixels, pitch, areas, step, detail);
    // Nothing to present to is not treated as an error.
    if (renderer == nullptr) return Failure::None;
    Uint32 format = 0;
    SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr);
    const int pixelBytes = SDL_BYTESPERPIXEL(format);
    for (const Area& a : areas) {
        if (a.w <= 0 || a.h <= 0) continue;
        const SDL_Rect area{a.x, a.y, a.w, a.h};
        // The source address is moved to the area's first pixel. For an area at (10, 20) with a
        // pitch of 1280 and 2 bytes per pixel that is 20 * 1280 + 10 * 2 = 25620 bytes in.
        if (SDL_UpdateTexture(texture, &area,
                              pixels + static_cast<size_t>(a.y) * pitch + static_cast<size_t>(a.x) * pixelBytes,
                              pitch) != 0) {
            step = "SDL_UpdateTexture";
            detail = SDL_GetError();
            return Failure::Upload;
        }
    }
    // Bars beside a scaled picture need clearing; a picture covering the
    // whole output does not.
    int outputWidth = 0, outputHeight = 0;
    // A failed size query clears as well, to be on the sure side.
    if (SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight) != 0 || outputWidth != logicalWidth ||
        outputHeight != logicalHeight) {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
    }
    if (SDL_RenderCopy(renderer, texture, nullptr, nullptr) != 0) {
        step = "SDL_RenderCopy";
        detail = SDL_GetError();
        return Failure::Copy;
    }
    SDL_RenderPresent(renderer);
    return Failure::None;
}

// Delivers the picture as 32-bit words without the bars, at the size given back in `width` and
// `height`. All three outputs may already have changed when it returns false, so they count only
// after true.
bool SdlPresenter::ReadBack(std::vector<uint32_t>& out, int& width, int& height) {
    if (surfaceMode) {
        SDL_Surface* shown = SDL_GetWindowSurface(window);
        if (shown == nullptr) return false;
        const Viewport v = ViewportFor(shown->w, shown->h);
        width = v.w;
        height = v.h;
        out.assign(static_cast<size_t>(width) * height, 0);
        // Skips the bars above and to the left, so that reading starts at the picture's first
        // pixel.
        const uint8_t* from = static_cast<const uint8_t*>(shown->pixels) + static_cast<size_t>(v.y) * shown->pitch +
                              static_cast<size_t>(v.x) * shown->format->BytesPerPixel;
        return SDL_ConvertPixels(width, height, shown->format->format, from, shown->pitch, SDL_PIXELFORMAT_RGB888,
                                 out.data(), width * 4) == 0;
    }
    if (renderer == nullptr) return false;
    // Draw the texture again so the read sees the picture whatever the
    // renderer did to its back buffer after presenting.
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    int outputW = 0, outputH = 0;
    if (SDL_GetRendererOutputSize(renderer, &outputW, &outputH) != 0) return false;
    // The logical size maps the whole picture onto the viewport; read that.
    SDL_Rect viewport;
    SDL_RenderGetViewport(renderer, &viewport);
    width = viewport.w;
    height = viewport.h;
    out.assign(static_cast<size_t>(width) * height, 0);
    const int ok = SDL_RenderReadPixels(renderer, &viewport, SDL_PIXELFORMAT_RGB888, out.data(), width * 4);
    return ok == 0;
}

// Converts a single point by the same rule as MapMouse, for positions that did not come from a
// mouse event. Points over the bars are not clamped, so on the surface path they come out negative
// or beyond the picture. Without a presenter the point stays unchanged.
void SdlPresenter::WindowToPicture(int& x, int& y) const {
    if (surfaceMode && window != nullptr) {
        int outputWidth = 0, outputHeight = 0;
        SDL_GetWindowSize(window, &outputWidth, &outputHeight);
        const Viewport v = ViewportFor(outputWidth, outputHeight);
        if (v.w <= 0 || v.h <= 0) return;
        x = static_cast<int>(std::floor((x - v.x) * static_cast<double>(logicalWidth) / v.w));
        y = static_cast<int>(std::floor((y - v.y) * static_cast<double>(logicalHeight) / v.h));
        return;
    }
    if (renderer == nullptr) return;
    float logicalX = 0.0f, logicalY = 0.0f;
    SDL_RenderWindowToLogical(renderer, x, y, &logicalX, &logicalY);
    x = static_cast<int>(logicalX);
    y = static_cast<int>(logicalY);
}

// Returns false on the surface path, where `renderer` is null, so callers can tell that the
// setting did not take effect.
bool SdlPresenter::SetVSync(bool on) {
    // The window's surface has no vertical-blank wait: the frame timer paces it.
    return renderer != nullptr && SDL_RenderSetVSync(renderer, on ? 1 : 0) == 0;
}

// Asks the display the window is on at the moment, so the answer can change when the window moves.
// 0 means unknown, and SDL itself also reports 0 for an unspecified rate.
int SdlPresenter::RefreshRate() const {
    if (window == nullptr) return 0;
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

// A null `argb` goes back to the default cursor. Every way out tells SystemCursor whether a colour
// cursor is in use, so a new return path has to do the same.
bool SdlPresenter::SetColorCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) {
    if (argb == nullptr) {
        if (cursor != nullptr) {
            SDL_SetCursor(SDL_GetDefaultCursor());
            SDL_FreeCursor(cursor);
            cursor = nullptr;
        }
        SystemCursor::NoteColourCursor(false);
        return true;
    }
    // Wraps the caller's rows, which must be packed at width * 4 bytes. SDL builds the cursor from
    // its own copy, so the wrapper can be freed at once.
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32, width * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
    if (image == nullptr) {
        SystemCursor::NoteColourCursor(false);  // the caller draws the pointer itself
        return false;
    }
    SDL_Cursor* made = SDL_CreateColorCursor(image, hotX, hotY);
    SDL_FreeSurface(image);
    if (made == nullptr) {
        SystemCursor::NoteColourCursor(false);
        return false;
    }
    // The new cursor is put in place before the old one is freed, so the cursor in use is never
    // the one destroyed.
    SDL_SetCursor(made);
    if (cursor != nullptr) SDL_FreeCursor(cursor);
    cursor = made;
    SystemCursor::NoteColourCursor(true);
    return true;
}

void SdlPresenter::ShowSystemCursor(bool show) {
    SystemCursor::SetVisible(show);
}

}  // namespace Kesto
