#include "platform/SdlPresenter.h"

#include <SDL.h>

namespace Kesto {

SdlPresenter::~SdlPresenter() { Destroy(); }

void SdlPresenter::Destroy() {
    if (cursor != nullptr) {
        SDL_SetCursor(SDL_GetDefaultCursor());
        SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
}

SdlPresenter::Failure SdlPresenter::Create(SDL_Window* target, int width, int height, int bitsPerPixel,
                                           bool fullScreen, std::string& step, std::string& detail) {
    Destroy();
    if (SDL_SetWindowFullscreen(target, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        step = "SDL_SetWindowFullscreen";
        detail = SDL_GetError();
        return Failure::FullScreen;
    }
    renderer = SDL_CreateRenderer(target, -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) renderer = SDL_CreateRenderer(target, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) {
        step = "SDL_CreateRenderer";
        detail = SDL_GetError();
        return Failure::Renderer;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    SDL_RenderSetLogicalSize(renderer, width, height);
    const Uint32 format = bitsPerPixel == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_RGB888;
    texture = SDL_CreateTexture(renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (texture == nullptr) {
        step = "SDL_CreateTexture";
        detail = SDL_GetError();
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
        return Failure::Texture;
    }
    window = target;
    logicalWidth = width;
    logicalHeight = height;
    return Failure::None;
}

SdlPresenter::Failure SdlPresenter::Present(const uint8_t* pixels, int pitch, int x, int y, int w, int h,
                                            std::string& step, std::string& detail) {
    if (renderer == nullptr) return Failure::None;
    Uint32 format = 0;
    SDL_QueryTexture(texture, &format, nullptr, nullptr, nullptr);
    const int pixelBytes = SDL_BYTESPERPIXEL(format);
    const SDL_Rect area{x, y, w, h};
    if (SDL_UpdateTexture(texture, &area, pixels + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * pixelBytes,
                          pitch) != 0) {
        step = "SDL_UpdateTexture";
        detail = SDL_GetError();
        return Failure::Upload;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (SDL_RenderCopy(renderer, texture, nullptr, nullptr) != 0) {
        step = "SDL_RenderCopy";
        detail = SDL_GetError();
        return Failure::Copy;
    }
    SDL_RenderPresent(renderer);
    return Failure::None;
}

bool SdlPresenter::ReadBack(std::vector<uint32_t>& out, int& width, int& height) {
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

void SdlPresenter::WindowToPicture(int& x, int& y) const {
    if (renderer == nullptr) return;
    float logicalX = 0.0f, logicalY = 0.0f;
    SDL_RenderWindowToLogical(renderer, x, y, &logicalX, &logicalY);
    x = static_cast<int>(logicalX);
    y = static_cast<int>(logicalY);
}

bool SdlPresenter::SetVSync(bool on) {
    return renderer != nullptr && SDL_RenderSetVSync(renderer, on ? 1 : 0) == 0;
}

int SdlPresenter::RefreshRate() const {
    if (window == nullptr) return 0;
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode;
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
    return mode.refresh_rate;
}

bool SdlPresenter::SetColorCursor(const uint32_t* argb, int width, int height, int hotX, int hotY) {
    if (argb == nullptr) {
        if (cursor != nullptr) {
            SDL_SetCursor(SDL_GetDefaultCursor());
            SDL_FreeCursor(cursor);
            cursor = nullptr;
        }
        return true;
    }
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32, width * 4,
                                                            SDL_PIXELFORMAT_ARGB8888);
    if (image == nullptr) return false;
    SDL_Cursor* made = SDL_CreateColorCursor(image, hotX, hotY);
    SDL_FreeSurface(image);
    if (made == nullptr) return false;
    SDL_SetCursor(made);
    if (cursor != nullptr) SDL_FreeCursor(cursor);
    cursor = made;
    return true;
}

void SdlPresenter::ShowSystemCursor(bool show) { SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }

}  // namespace Kesto
