// The hardware drawing path: while it is on, everything drawn onto the screen
// image becomes triangles on the graphics card (textured quads for images,
// plain ones for fills and polygons, lines for lines), drawn into a frame
// texture that the display presents. Images are cut into textures of sizes
// the device takes (the piece grid), rebuilt when their pixels change.
// Images whose pieces are small share atlas pages (1024 x 1024, A8R8G8B8),
// each piece a cell, so that draws of different images still batch. Quads are batched: consecutive draws with
// the same texture, filter, blend and clip go to the card as one call; fills
// drawn amid atlas draws sample the page's white corner and join them, and
// unscaled blits at whole pixels (where both filters give the texels
// themselves) join a batch of either filter.
//
// Any failing device call stores "<call>: <reason>" as the error text, hands
// it to the application (which keeps it as "Test3D\RuntimeError") and turns
// the path off: every later request returns false and is drawn by the
// software renderer instead.
#pragma once

#include "graphics/Color.h"
#include "graphics/MemoryImage.h"
#include "graphics/Point.h"
#include "graphics/Rect.h"
#include "platform/GpuRenderer.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Kesto {

class D3DInterface;

/// What the device takes, after the start-up rules are applied.
struct D3DLimits {
    /// Largest and smallest texture side, largest side ratio, and whether sides
    /// must be powers of two.
    ///@{
    int maxWidth = 1024, maxHeight = 1024;
    int minWidth = 1, minHeight = 1;
    int maxAspect = 65536;
    bool powerOfTwo = false;
    ///@}
};

/// The texture record an image owns while the hardware path draws it.
struct D3DTextureData : TextureData {
    /// One texture of the piece grid.
    struct Piece {
        /// The texture; in the atlas, the page's.
        SDL_Texture* texture = nullptr;
        /// Allocated size.
        ///@{
        int textureWidth = 0, textureHeight = 0;  // allocated
        ///@}
        /// The part holding image pixels.
        ///@{
        int usedWidth = 0, usedHeight = 0;        // holding image pixels
        ///@}
        /// Where the pixels start in the texture (an atlas cell's corner).
        ///@{
        int offsetX = 0, offsetY = 0;             // of the pixels in the texture (atlas cells)
        ///@}
    };
    /// The record of `ownerImage` on `ownerInterface`'s path; neither is owned.
    D3DTextureData(D3DInterface* ownerInterface, MemoryImage* ownerImage)
        : owner(ownerInterface), image(ownerImage) {}
    ~D3DTextureData() override;
    int64_t MemoryUsage() const override { return memorySize; }
    /// The format bit as the memory report's row: 1 -> 0, 2 -> 1, 4 -> 2, 8 -> 3.
    int PixelFormatIndex() const override {
        return format == 2 ? 1 : format == 4 ? 2 : format == 8 ? 3 : 0;
    }
    /// Frees the pieces (or the atlas cell) after sending what the batch holds.
    void FreeTextures();

    /// The path that made the textures; not owned.
    D3DInterface* owner;
    /// The image they show; not owned.
    MemoryImage* image;
    /// One bit of the Format set.
    int format = 0;  // one bit of the format set
    /// Size of a piece, columns and rows of the grid, and the pieces row by row.
    ///@{
    int pieceWidth = 0, pieceHeight = 0;
    int columns = 0, rows = 0;
    std::vector<Piece> pieces;  // row by row
    ///@}
    /// The image's size, change count and flags the textures were made from;
    /// a difference rebuilds them.
    ///@{
    int width = -1, height = -1;
    int pixelChangeCount = -1;
    uint32_t textureFlags = 0;
    ///@}
    /// Bytes the textures take.
    int64_t memorySize = 0;
    /// The atlas page holding the image's pieces; -1 for textures of their own.
    int atlasPage = -1;  // the page holding the image's pieces, -1 for textures of their own
};

/// The hardware drawing path: while it is on, everything drawn onto the
/// screen image becomes triangles on the graphics card, drawn into a frame
/// texture the display presents. Images are cut into textures of sizes the
/// device takes; small ones share atlas pages so that draws still batch, and
/// draws with the same texture, filter, blend and clip go out as one call.
/// Any failing device call stores "<call>: <reason>" as the error text,
/// hands it to the application and turns the path off: every later request
/// returns false and is drawn by the software renderer instead.
class D3DInterface {
public:
    /// The supported texture formats, as bits.
    enum Format { FORMAT_A8R8G8B8 = 1, FORMAT_A4R4G4B4 = 2, FORMAT_R5G6B5 = 4, FORMAT_PALETTE8 = 8 };
    /// Manifest texture flags.
    enum TextureFlag { FLAG_MINSUBDIVIDE = 1, FLAG_SUBDIVIDE64 = 2, FLAG_A4R4G4B4 = 4, FLAG_A8R8G8B8 = 8 };

    /// `onError` receives every error text (the application stores it).
    explicit D3DInterface(std::function<void(const std::string&)> onError = {});
    ~D3DInterface();
    D3DInterface(const D3DInterface&) = delete;
    D3DInterface& operator=(const D3DInterface&) = delete;

    /// Reads the device, makes the frame texture of width x height and clears
    /// it to opaque black. False with the error text on any failure.
    [[nodiscard]] bool Start(GpuRenderer* gpu, int width, int height);
    /// Replaces what the device reported (tests); applies the start-up rules.
    void SetDeviceCaps(int maxWidth, int maxHeight, int minWidth, int minHeight, int maxAspect, bool powerOfTwo,
                       int formats);
    /// The start-up rules on raw device figures (0 = not reported).
    static D3DLimits LimitsFromDevice(int maxWidth, int maxHeight, int minWidth, int minHeight, int maxAspect,
                                      bool powerOfTwo);
    /// For n below 1024: the piece size an image side of n gets.
    static int PieceTable(int n);
    /// One side: rounded up to a power of two (capped) or through the table.
    static int PieceSide(int n, bool roundUp, int maximum);
    /// Raises to the minimum and fixes the aspect ratio.
    static void FitPiece(int& w, int& h, const D3DLimits& limits);
    /// Chooses the format for an image (one bit of `formats`), 0 when none fits.
    static int ChooseFormat(const MemoryImage& image, int formats);

    /// The device's texture limits after the start-up rules, and its formats (bits).
    ///@{
    const D3DLimits& Limits() const { return limits; }
    int Formats() const { return formats; }
    ///@}
    /// "<call>: <reason>" of the failure; empty while none.
    const std::string& GetErrorText() const { return errorText; }
    /// What the device lacks without stopping the path (set by Start).
    const std::string& GetWarningText() const { return warningText; }
    /// A device call failed: the path is off for good.
    bool Failed() const { return failed; }
    /// Acceleration wanted by the application; off makes BeginScene fail.
    void SetEnabled(bool on) { enabled = on; }
    /// The frame texture the scene is drawn into.
    SDL_Texture* Frame() const { return frame; }
    /// The renderer the path draws through; not owned.
    GpuRenderer* Gpu() const { return gpu; }

    /// Makes or rebuilds the image's textures; null on failure.
    D3DTextureData* PrepareTexture(MemoryImage* image);
    /// Frees the image's textures (it is being destroyed or redrawn in memory).
    void RemoveTexture(MemoryImage* image);
    /// Every image's textures go (the device goes away).
    void DropAllTextures();
    /// Images holding textures.
    size_t TexturedImageCount() const { return textured.size(); }
    /// Bytes held by all images' textures.
    int64_t TextureBytes() const;

    /// Opens a scene on the frame texture; false when the path is off, failed
    /// or disabled.
    bool BeginScene();
    /// Sends what is batched; the scene closes (the display presents next).
    bool EndScene();
    /// Draw calls sent to the device since the last reset (for tests and benchmarks).
    int DrawCalls() const { return drawCalls; }
    /// Runs of draws with one blend state in the order they were asked for
    /// since the last reset: no batching can make fewer calls than these.
    int BlendRuns() const { return blendRuns; }
    /// Both counters start again from zero.
    void ResetDrawCalls() {
        drawCalls = 0;
        blendRuns = 0;
    }
    /// The atlas: its side, the largest piece side it takes (without the
    /// one-pixel border each cell repeats), and its most pages.
    ///@{
    static constexpr int kAtlasSide = 1024, kAtlasLargest = 256, kAtlasPages = 4;
    ///@}
    /// Atlas pages made so far.
    size_t AtlasPageCount() const { return atlasPages.size(); }

    /// Each draws as its Image counterpart; false (nothing drawn) when the path
    /// is off or the device failed, so the caller draws in software.
    ///@{
    bool Blit(MemoryImage* image, int x, int y, const Rect& source, const Color& color, int mode, bool linear);
    bool BlitAtFloat(MemoryImage* image, float x, float y, const Rect& source, const Rect& clip, const Color& color,
                     int mode);
    bool BlitRotated(MemoryImage* image, float x, float y, const Rect& clip, const Color& color, int mode,
                     double angle, double centerX, double centerY, const Rect& source);
    bool BlitMirrored(MemoryImage* image, int x, int y, const Rect& source, const Color& color, int mode);
    bool BlitStretched(MemoryImage* image, const Rect& dest, const Rect& source, const Rect& clip, const Color& color,
                       int mode, bool fast, bool mirrored);
    bool FillRect(const Rect& rect, const Color& color, int mode);
    bool DrawLine(double x1, double y1, double x2, double y2, const Color& color, int mode);
    bool FillPolygon(const Point* points, int count, const Rect& clip, const Color& color, int mode, int translateX,
                     int translateY);
    ///@}

    /// Test hook: the next request fails as if the device had refused `call`.
    void FailForTest(const std::string& call, const std::string& detail) { Fail(call, detail); }

    /// Reads the frame (x, y, w, h) as 0xAARRGGBB words.
    bool ReadFrame(int x, int y, int w, int h, uint32_t* out);

private:
    friend struct D3DTextureData;
    /// Row-vector affine map: x' = a x + c y + e, y' = b x + d y + f.
    struct Matrix {
        double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
        void Apply(double x, double y, float& outX, float& outY) const;
    };
    bool Fail(const std::string& call, const std::string& detail);
    /// Nearest, linear, or either (the texels come out alike).
    enum class Filter { Nearest, Linear, Any };
    bool DrawImage(MemoryImage* image, const Rect& source, const Matrix& m, const Color& color, int mode,
                   Filter filter, const Rect* clip);
    bool Queue(SDL_Texture* texture, Filter filter, GpuBlend blend, const Rect& clip, const GpuVertex* v, int count,
               const int* fanOrQuad, int indexCount);
    /// Untextured triangles, or amid atlas draws textured from the page's white corner.
    bool QueueFill(GpuBlend blend, const Rect& clip, GpuVertex* v, int count, const int* relative, int indexCount);
    bool PlaceInAtlas(D3DTextureData& data);
    bool UploadAtlasCell(D3DTextureData& data, bool fresh);
    void ReleaseAtlasCell(D3DTextureData& data);
    bool Flush();
    bool Upload(D3DTextureData& data);
    void Forget(MemoryImage* image) { textured.erase(image); }

    std::function<void(const std::string&)> onError;
    GpuRenderer* gpu = nullptr;
    D3DLimits limits;
    int formats = FORMAT_A8R8G8B8;
    bool capsInjected = false;
    int width = 0, height = 0;
    SDL_Texture* frame = nullptr;
    bool sceneOpen = false;
    bool enabled = true;
    bool failed = false;
    std::string errorText;
    std::string warningText;
    std::set<MemoryImage*> textured;
    int drawCalls = 0;
    int blendRuns = 0;
    bool anyQueued = false;  // since the last reset, for counting blend runs
    GpuBlend lastBlend = GpuBlend::Normal;

    /// Shelf-packed atlas pages; a page whose images are all gone starts over.
    struct AtlasPage {
        SDL_Texture* texture = nullptr;
        int shelfY = 0, shelfHeight = 0, cursorX = 0;
        int live = 0;
    };
    std::vector<AtlasPage> atlasPages;

    /// The batch being gathered.
    SDL_Texture* batchTexture = nullptr;
    Filter batchFilter = Filter::Any;
    GpuBlend batchBlend = GpuBlend::Normal;
    Rect batchClip;
    std::vector<GpuVertex> vertices;
    std::vector<int> indices;
    Rect appliedClip{-1, -1, -1, -1};
};

}  // namespace Kesto
