// The graphics card as the hardware drawing path and its capability test see
// it: an accelerated SDL renderer (OpenGL on Linux) that draws coloured and
// textured triangles with chosen blend factors into a target texture and
// reads pixels back. It either borrows the renderer of the window's
// presenter or owns a hidden window of its own (capability test, tests).
// Every failing call returns false with `error` = SDL's text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Texture;

namespace Kesto {

/// Laid out exactly like SDL_Vertex (checked where it is used).
struct GpuVertex {
    /// Position, colour, texture coordinates.
    ///@{
    float x, y;
    uint8_t r, g, b, a;
    float u, v;
    ///@}
};

/// Texture formats the hardware path uses.
enum class GpuFormat { ARGB8888, ARGB4444, RGB565 };

/// Source and destination factors of the blend stage.
enum class GpuBlend {
    Normal,    // source alpha / inverse source alpha
    AlphaAdd,  // source alpha / one
    OneOne,    // one / one
    Replace,   // one / zero: the source as it is, the destination not read
};

/// The graphics card as the hardware drawing path and its capability test
/// see it: an accelerated SDL renderer (OpenGL on Linux) that draws coloured
/// and textured triangles with chosen blend factors into a target texture
/// and reads pixels back. It borrows the renderer of the window's presenter
/// or owns a hidden window of its own. Every failing call returns false with
/// `error` set to SDL's text.
class GpuRenderer {
public:
    GpuRenderer() = default;
    ~GpuRenderer();
    GpuRenderer(const GpuRenderer&) = delete;
    GpuRenderer& operator=(const GpuRenderer&) = delete;

    /// Makes a hidden window with an accelerated renderer that can draw into
    /// textures. False (with the reason) when no such renderer exists, for
    /// example without a display or with SDL's dummy video driver.
    [[nodiscard]] bool CreateOffscreen(std::string& error);
    /// Draws with a renderer made elsewhere (the presenter's); not owned.
    void Attach(SDL_Renderer* renderer);
    /// Lets go of the renderer, destroying it (and its window) when owned.
    void Release();
    /// A renderer is there to draw with.
    bool IsReady() const { return renderer != nullptr; }
    /// The SDL renderer; not owned by the caller.
    SDL_Renderer* Native() const { return renderer; }

    /// What a renderer and the display report of themselves.
    struct Info {
        /// SDL's renderer name ("opengl", ...).
        std::string driver;      // SDL's renderer name ("opengl", ...)
        /// The OpenGL strings.
        ///@{
        std::string glVendor, glRenderer, glVersion;
        ///@}
        /// Hardware accelerated.
        bool accelerated = false;
        /// Can draw into textures.
        bool targetTextures = false;
        /// The largest texture.
        ///@{
        int maxTextureWidth = 0, maxTextureHeight = 0;
        ///@}
        /// What the renderer takes natively.
        std::vector<GpuFormat> formats;  // what the renderer takes natively
        /// Video memory in megabytes as the driver reports it; -1 with
        /// `memoryError` when it does not.
        int64_t videoMemoryMB = -1;
        /// Why the video memory is unknown.
        std::string memoryError;
        /// The desktop's size and bytes per pixel.
        ///@{
        int desktopWidth = 0, desktopHeight = 0, desktopBytesPerPixel = 4;
        ///@}
    };
    /// What the renderer reports; empty without one.
    Info Query() const;
    /// What the display's OpenGL says of itself (strings, video memory,
    /// desktop), read from a short-lived context without making a renderer.
    [[nodiscard]] static bool Probe(Info& info, std::string& error);

    /// A texture in `format`, streaming or a render target; null on failure.
    SDL_Texture* CreateTexture(GpuFormat format, int width, int height, bool renderTarget, std::string& error);
    /// Whole texture from rows of 16- or 32-bit words in the texture's format.
    bool UpdateTexture(SDL_Texture* texture, const void* pixels, int pitch, std::string& error);
    /// The part (x, y, w, h) of a texture.
    bool UpdateTextureRect(SDL_Texture* texture, int x, int y, int w, int h, const void* pixels, int pitch,
                           std::string& error);
    /// Frees the texture; null is ignored.
    static void DestroyTexture(SDL_Texture* texture);

    /// Where drawing goes: a render target, or null for the window.
    bool SetTarget(SDL_Texture* target, std::string& error);
    /// Limits drawing to (x, y, w, h) of the target; null: no limit.
    bool SetClip(const int* rect, std::string& error);
    /// Fills the target (within the clip) with the colour.
    bool Clear(uint8_t r, uint8_t g, uint8_t b, uint8_t a, std::string& error);
    /// Triangles given by `indices` into `vertices`; a null texture draws the
    /// vertex colours, a texture is modulated by them.
    bool DrawTriangles(SDL_Texture* texture, bool linear, GpuBlend blend, const GpuVertex* vertices, int vertexCount,
                       const int* indices, int indexCount, std::string& error);
    /// A one-pixel line in the colour.
    bool DrawLine(float x1, float y1, float x2, float y2, uint8_t r, uint8_t g, uint8_t b, uint8_t a,
                  GpuBlend blend, std::string& error);
    /// Reads (x, y, w, h) of the current target as 0xAARRGGBB words.
    bool ReadPixels(int x, int y, int w, int h, uint32_t* out, std::string& error);
    /// Shows `frame` (logical size w x h, scaled with its aspect kept) on the
    /// window and leaves `frame` as the target again.
    bool PresentFrame(SDL_Texture* frame, int w, int h, std::string& error);

private:
    SDL_Window* ownWindow = nullptr;
    SDL_Renderer* renderer = nullptr;
    bool owned = false;
};

}  // namespace Kesto
