/*
 * Wraps one SDL renderer, borrowed through Attach or created with a hidden window by
 * CreateOffscreen, and turns drawing requests into SDL calls on it. Small helpers translate this
 * program's formats and blend modes into SDL's, and capture SDL's error text. The usual course is
 * to get a renderer, create and fill textures, choose a target, draw, then read pixels or present
 * the frame. The drawing methods pass the renderer to SDL unchecked, so one must be in place
 * first. Query describes the current renderer, while Probe asks OpenGL through a context of its
 * own.
 */
#include "platform/GpuRenderer.h"

#include <SDL.h>

#include <cstddef>

namespace Kesto {

// DrawTriangles hands its GpuVertex array to SDL by pointer cast, without copying. These checks
// stop the build if size, colour offset or texture coordinate offset ever differ, since SDL would
// then read the wrong bytes.
static_assert(sizeof(GpuVertex) == sizeof(SDL_Vertex), "GpuVertex must match SDL_Vertex");
static_assert(offsetof(GpuVertex, r) == offsetof(SDL_Vertex, color), "GpuVertex must match SDL_Vertex");
static_assert(offsetof(GpuVertex, u) == offsetof(SDL_Vertex, tex_coord), "GpuVertex must match SDL_Vertex");

namespace {

Uint32 SdlFormat(GpuFormat format) {
    switch (format) {
        case GpuFormat::ARGB4444: return SDL_PIXELFORMAT_ARGB4444;
        case GpuFormat::RGB565: return SDL_PIXELFORMAT_RGB565;
        // ARGB8888 has no case of its own and arrives here, as would any format added to the enum
        // without a case above.
        default: return SDL_PIXELFORMAT_ARGB8888;
    }
}

SDL_BlendMode SdlBlend(GpuBlend blend) {
    // The alpha of the frame is never shown; it is kept like the colour's.
    switch (blend) {
        // The colour is source times its alpha plus the destination: a source of 200 at alpha 128
        // over 50 gives about 100 + 50 = 150. The alpha factors are zero and one, so the target's
        // own alpha stays as it was.
        case GpuBlend::AlphaAdd:
            return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
                                              SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
        case GpuBlend::Replace:
            // SDL's plain copy mode: colour and alpha both overwrite the target.
            return SDL_BLENDMODE_NONE;
        case GpuBlend::OneOne:
            return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD,
                                              SDL_BLENDFACTOR_ZERO, SDL_BLENDFACTOR_ONE, SDL_BLENDOPERATION_ADD);
        // Normal lands here. Alpha accumulates as source + destination * (1 - source), so drawing
        // at half alpha over an opaque target gives 0.5 + 1 * 0.5 = 1 and the target stays opaque.
        default:
            return SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_SRC_ALPHA, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA,
                                              SDL_BLENDOPERATION_ADD, SDL_BLENDFACTOR_ONE,
                                              SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    }
}

// Always returns false, so callers can write `call == 0 || Fail(error)`: the short circuit runs it
// only after a failure. It must come before any further SDL call, which could replace the text
// that SDL_GetError returns.
bool Fail(std::string& error) {
    error = SDL_GetError();
    if (error.empty()) error = "unknown error";
    return false;
}

// Reads from the OpenGL context current on this thread, so a context has to be current before the
// call. An empty result means that the function or the string was not available.
std::string GlString(unsigned name) {
    using GetString = const unsigned char* (*)(unsigned);
    // Looked up at run time, so this code needs no link against an OpenGL library.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return {};
    const unsigned char* text = getString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : std::string();
}

// Video memory as the driver states it: Mesa's renderer query, else the
// NVIDIA or AMD memory-info extensions.
int64_t VideoMemoryMB(std::string& error) {
    using QueryMesa = int (*)(int attribute, unsigned* value);
    auto queryMesa = reinterpret_cast<QueryMesa>(SDL_GL_GetProcAddress("glXQueryCurrentRendererIntegerMESA"));
    if (queryMesa != nullptr) {
        unsigned megabytes = 0;
        // This query already answers in megabytes, so nothing is divided here. A zero answer
        // counts as no answer and falls through to the extensions below.
        if (queryMesa(0x8187 /* GLX_RENDERER_VIDEO_MEMORY_MESA */, &megabytes) && megabytes > 0) return megabytes;
    }
    using GetIntegerv = void (*)(unsigned, int*);
    auto getInteger = reinterpret_cast<GetIntegerv>(SDL_GL_GetProcAddress("glGetIntegerv"));
    // The extension is checked first because glGetIntegerv leaves its output untouched for a name
    // it does not know. The zero set beforehand then marks the missing answer.
    if (getInteger != nullptr && SDL_GL_ExtensionSupported("GL_NVX_gpu_memory_info")) {
        int kilobytes = 0;
        getInteger(0x9048 /* GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX */, &kilobytes);
        // The extension counts in kilobytes: 8388608 / 1024 = 8192 MB.
        if (kilobytes > 0) return kilobytes / 1024;
    }
    if (getInteger != nullptr && SDL_GL_ExtensionSupported("GL_ATI_meminfo")) {
        // This query writes four integers, so the array must have room for all of them even though
        // only the first is used.
        int values[4] = {0, 0, 0, 0};
        getInteger(0x87FC /* TEXTURE_FREE_MEMORY_ATI */, values);
        if (values[0] > 0) return values[0] / 1024;
    }
    error = "the driver reports no video memory";
    return -1;
}

}  // namespace

GpuRenderer::~GpuRenderer() { Release(); }

// Only owned objects are destroyed; a borrowed renderer is merely forgotten. The renderer goes
// before the window it draws to. All three fields are reset afterwards, which makes a second call
// harmless and leaves the object ready for Attach or CreateOffscreen.
void GpuRenderer::Release() {
    if (owned) {
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (ownWindow != nullptr) SDL_DestroyWindow(ownWindow);
    }
    renderer = nullptr;
    ownWindow = nullptr;
    owned = false;
}

void GpuRenderer::Attach(SDL_Renderer* borrowed) {
    // Destroys an owned renderer before its pointer is overwritten, and leaves `owned` false so
    // that the borrowed one is never destroyed here.
    Release();
    renderer = borrowed;
}

bool GpuRenderer::CreateOffscreen(std::string& error) {
    Release();
    // Starts SDL's video part only when nobody has done so yet. It is left running afterwards,
    // also by Release.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error);
    ownWindow = SDL_CreateWindow("Test3D", 0, 0, 100, 100, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (ownWindow == nullptr) return Fail(error);
    // Set before the renderer exists, so that Release in the failure branch below also destroys
    // the window.
    owned = true;
    renderer = SDL_CreateRenderer(ownWindow, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
    if (renderer == nullptr) {
        // The error text is taken before Release, whose SDL calls could change it.
        Fail(error);
        Release();
        return false;
    }
    return true;
}

GpuRenderer::Info GpuRenderer::Query() const {
    Info info;
    SDL_RendererInfo sdl;
    // Without a renderer, or when SDL cannot describe it, the caller gets the defaults: no driver
    // name, no formats and a video memory of -1.
    if (renderer == nullptr || SDL_GetRendererInfo(renderer, &sdl) != 0) return info;
    info.driver = sdl.name != nullptr ? sdl.name : "";
    // The flag alone is not enough here: SDL's software renderer is excluded by name as well.
    info.accelerated = (sdl.flags & SDL_RENDERER_ACCELERATED) != 0 && info.driver != "software";
    info.targetTextures = (sdl.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    info.maxTextureWidth = sdl.max_texture_width;
    info.maxTextureHeight = sdl.max_texture_height;
    // Keeps the order in which SDL lists the formats and drops those that GpuFormat cannot
    // express.
    for (Uint32 i = 0; i < sdl.num_texture_formats; ++i) {
        switch (sdl.texture_formats[i]) {
            case SDL_PIXELFORMAT_ARGB8888: info.formats.push_back(GpuFormat::ARGB8888); break;
            case SDL_PIXELFORMAT_ARGB4444: info.formats.push_back(GpuFormat::ARGB4444); break;
            case SDL_PIXELFORMAT_RGB565: info.formats.push_back(GpuFormat::RGB565); break;
            default: break;
        }
    }
    // A prefix test, so that "opengles2" counts as well as "opengl". Other drivers have no OpenGL
    // context to ask, and the reason goes into memoryError.
    if (info.driver.rfind("opengl", 0) == 0) {
        info.glVendor = GlString(0x1F00);
        info.glRenderer = GlString(0x1F01);
        info.glVersion = GlString(0x1F02);
        info.videoMemoryMB = VideoMemoryMB(info.memoryError);
    } else {
        info.memoryError = "not an OpenGL renderer";
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        info.desktopWidth = mode.w;
        info.desktopHeight = mode.h;
        // The macro gives 0 for an unknown format; 4 bytes is then assumed. If the whole query
        // fails, the defaults of Info stay.
        info.desktopBytesPerPixel = SDL_BYTESPERPIXEL(mode.format) > 0 ? SDL_BYTESPERPIXEL(mode.format) : 4;
    }
    return info;
}

// Fills only the driver name, the OpenGL strings, the video memory and the desktop fields. The
// acceleration flag, texture limits and formats keep whatever the caller passed in, because no
// renderer is made that could report them.
bool GpuRenderer::Probe(Info& info, std::string& error) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail(error);
    SDL_Window* window = SDL_CreateWindow("Test3D", 0, 0, 16, 16, SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL);
    if (window == nullptr) return Fail(error);
    // Must be read before SDL_GL_CreateContext, which makes the new context current in place of
    // this one.
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) {
        // Keeps the reason before destroying the window can change SDL's error text.
        Fail(error);
        SDL_DestroyWindow(window);
        return false;
    }
    info.driver = "opengl";
    info.glVendor = GlString(0x1F00);
    info.glRenderer = GlString(0x1F01);
    info.glVersion = GlString(0x1F02);
    info.videoMemoryMB = VideoMemoryMB(info.memoryError);
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        info.desktopWidth = mode.w;
        info.desktopHeight = mode.h;
        info.desktopBytesPerPixel = SDL_BYTESPERPIXEL(mode.format) > 0 ? SDL_BYTESPERPIXEL(mode.format) : 4;
    }
    SDL_GL_DeleteContext(context);
    // A renderer drawing on this thread finds its own context current again.
    if (previous != nullptr) SDL_GL_MakeCurrent(previousWindow, previous);
    SDL_DestroyWindow(window);
    return true;
}

SDL_Texture* GpuRenderer::CreateTexture(GpuFormat format, int width, int height, bool renderTarget,
                                        std::string& error) {
    // SetTarget accepts only textures made with target access, so `renderTarget` has to be decided
    // here. Other textures get static access and are filled through SDL_UpdateTexture.
    SDL_Texture* texture = SDL_CreateTexture(
        renderer, SdlFormat(format), renderTarget ? SDL_TEXTUREACCESS_TARGET : SDL_TEXTUREACCESS_STATIC, width, height);
    if (texture == nullptr) {
        Fail(error);
        return nullptr;
    }
    return texture;
}

// `pitch` is the length of one source row in bytes, not pixels: 256 pixels of a 16-bit format need
// at least 512.
bool GpuRenderer::UpdateTexture(SDL_Texture* texture, const void* pixels, int pitch, std::string& error) {
    return SDL_UpdateTexture(texture, nullptr, pixels, pitch) == 0 || Fail(error);
}

// `pixels` points at the first pixel of the rectangle itself, not at the origin of a full picture.
bool GpuRenderer::UpdateTextureRect(SDL_Texture* texture, int x, int y, int w, int h, const void* pixels, int pitch,
                                    std::string& error) {
    const SDL_Rect area{x, y, w, h};
    return SDL_UpdateTexture(texture, &area, pixels, pitch) == 0 || Fail(error);
}

void GpuRenderer::DestroyTexture(SDL_Texture* texture) {
    if (texture != nullptr) SDL_DestroyTexture(texture);
}

bool GpuRenderer::SetTarget(SDL_Texture* target, std::string& error) {
    return SDL_SetRenderTarget(renderer, target) == 0 || Fail(error);
}

// `rect` must point at four integers in the order x, y, width, height.
bool GpuRenderer::SetClip(const int* rect, std::string& error) {
    if (rect == nullptr) return SDL_RenderSetClipRect(renderer, nullptr) == 0 || Fail(error);
    const SDL_Rect clip{rect[0], rect[1], rect[2], rect[3]};
    return SDL_RenderSetClipRect(renderer, &clip) == 0 || Fail(error);
}

bool GpuRenderer::Clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a, std::string& error) {
    // The colour stays set as the renderer's draw colour, which is why DrawLine sets its own each
    // time.
    if (SDL_SetRenderDrawColor(renderer, r, g, b, a) != 0) return Fail(error);
    return SDL_RenderClear(renderer) == 0 || Fail(error);
}

bool GpuRenderer::DrawTriangles(SDL_Texture* texture, bool linear, GpuBlend blend, const GpuVertex* vertices,
                                int vertexCount, const int* indices, int indexCount, std::string& error) {
    if (texture != nullptr) {
        // SDL keeps the filter on the texture and reads it when its queue
        // goes to the card, not when a draw is queued: draws of this texture
        // still waiting go out first with the filter they were made with.
        // (The blend mode is copied into each queued draw.)
        const SDL_ScaleMode wanted = linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest;
        // Asking the texture, rather than remembering a value, also catches changes made
        // elsewhere, such as the linear filter PresentFrame sets. Only a real change costs a
        // flush: two linear draws in a row flush at most once.
        SDL_ScaleMode current = wanted;
        if (SDL_GetTextureScaleMode(texture, &current) != 0) return Fail(error);
        if (current != wanted && (SDL_RenderFlush(renderer) != 0 || SDL_SetTextureScaleMode(texture, wanted) != 0))
            return Fail(error);
        // SDL_RenderGeometry takes the blend mode from the texture when there is one and from the
        // renderer otherwise, hence the two branches.
        if (SDL_SetTextureBlendMode(texture, SdlBlend(blend)) != 0) return Fail(error);
    } else if (SDL_SetRenderDrawBlendMode(renderer, SdlBlend(blend)) != 0) {
        return Fail(error);
    }
    return SDL_RenderGeometry(renderer, texture, reinterpret_cast<const SDL_Vertex*>(vertices), vertexCount, indices,
                              indexCount) == 0 ||
           Fail(error);
}

bool GpuRenderer::DrawLine(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                           GpuBlend blend, std::string& error) {
    if (SDL_SetRenderDrawBlendMode(renderer, SdlBlend(blend)) != 0 || SDL_SetRenderDrawColor(renderer, r, g, b, a) != 0)
        return Fail(error);
    return SDL_RenderDrawLineF(renderer, x1, y1, x2, y2) == 0 || Fail(error);
}

// `out` must have room for w * h words, packed without gaps: 100 x 50 pixels use a pitch of 400
// bytes and 5000 words.
bool GpuRenderer::ReadPixels(int x, int y, int w, int h, uint32_t* out, std::string& error) {
    const SDL_Rect area{x, y, w, h};
    return SDL_RenderReadPixels(renderer, &area, SDL_PIXELFORMAT_ARGB8888, out, w * 4) == 0 || Fail(error);
}

// The window has to become the target first, because a texture cannot be drawn from while it is
// being drawn into. The clear to black covers the bars that the kept aspect ratio leaves.
bool GpuRenderer::PresentFrame(SDL_Texture* frame, int w, int h, std::string& error) {
    if (SDL_SetRenderTarget(renderer, nullptr) != 0) return Fail(error);
    SDL_RenderSetLogicalSize(renderer, w, h);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    // Without blending, the alpha left in the frame has no effect; otherwise translucent pixels
    // would darken against the black.
    SDL_SetTextureBlendMode(frame, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(frame, SDL_ScaleModeLinear);
    const bool copied = SDL_RenderCopy(renderer, frame, nullptr, nullptr) == 0;
    if (copied) SDL_RenderPresent(renderer);
    // The error is taken before the target is switched back. That switch happens even after a
    // failed copy, so later drawing still goes into the frame.
    if (!copied) Fail(error);
    // Drawing into a target texture uses its own pixels: SDL keeps the
    // window's logical size apart from the target's view.
    if (SDL_SetRenderTarget(renderer, frame) != 0) return Fail(error);
    return copied;
}

}  // namespace Kesto
