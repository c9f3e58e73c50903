// D3DInterface: device limits and formats, texture pieces and their upload,
// the batch, and the drawing operations as triangles.
//
// Positions: the quads are laid so that texel centres meet pixel centres.
// The device here puts pixel centres at +0.5 (OpenGL), so an image pixel's
// square [x, x+1) maps onto the destination pixel's square without the
// half-pixel shift a device with centres on whole numbers needs.
#include "graphics/D3DInterface.h"

#include <algorithm>
#include <cmath>

namespace Kesto {

namespace {

// A power of two has a single bit set, and n & (n - 1) clears the lowest one. Zero and negative
// numbers are turned away first.
bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Gives the smallest power of two not below n: 65 becomes 128, 64 stays 64, and anything up to 1
// gives 1. n must not exceed 2^30, the largest power of two an int holds.
int RoundUpToPowerOfTwo(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Color does not limit its components, and a bare cast would wrap 256 round to 0.
uint8_t Channel(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }

GpuBlend BlendFor(int mode) { return mode == 1 ? GpuBlend::AlphaAdd : GpuBlend::Normal; }

bool SameRect(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

}  // namespace

// --- texture records ------------------------------------------------------------

D3DTextureData::~D3DTextureData() {
    // The textures go while the image is still known to the owner, which has to flush its batch
    // and take back an atlas cell; only afterwards is it told to forget the image.
    FreeTextures();
    if (owner != nullptr) owner->Forget(image);
}

void D3DTextureData::FreeTextures() {
    // Quads waiting in the batch may use these textures: they go out first.
    if (owner != nullptr && !pieces.empty()) owner->Flush();
    if (atlasPage >= 0) {
        // Atlas pieces all point at the page's shared texture. Destroying it here would take the
        // cells of other images with it, so the page is only told that one image fewer lives on
        // it.
        if (owner != nullptr) owner->ReleaseAtlasCell(*this);
    } else {
        for (Piece& piece : pieces) GpuRenderer::DestroyTexture(piece.texture);
    }
    pieces.clear();
    memorySize = 0;
    atlasPage = -1;
}

// --- limits and the piece rules ---------------------------------------------------

D3DInterface::D3DInterface(std::function<void(const std::string&)> errorSink) : onError(std::move(errorSink)) {}

D3DInterface::~D3DInterface() {
    DropAllTextures();
    GpuRenderer::DestroyTexture(frame);
}

D3DLimits D3DInterface::LimitsFromDevice(int maxWidth, int maxHeight, int minWidth, int minHeight, int maxAspect,
                                         bool powerOfTwo) {
    D3DLimits l;
    if (maxWidth <= 0) {
        // A device that says nothing gets the smallest sizes every device takes.
        l.maxWidth = l.maxHeight = l.minWidth = l.minHeight = 64;
        l.maxAspect = 1;
        l.powerOfTwo = powerOfTwo;
        return l;
    }
    l.maxWidth = std::min(maxWidth, 1024);
    // A missing height limit takes the width's. Sides are held to 1024 even where the device
    // allows more, and a missing aspect limit becomes 65536, which no pair of sides up to 1024 can
    // reach.
    l.maxHeight = std::min(maxHeight > 0 ? maxHeight : maxWidth, 1024);
    l.minWidth = std::max(minWidth, 1);
    l.minHeight = std::max(minHeight, 1);
    l.maxAspect = maxAspect > 0 ? maxAspect : 65536;
    l.powerOfTwo = powerOfTwo;
    return l;
}

void D3DInterface::SetDeviceCaps(int maxWidth, int maxHeight, int minWidth, int minHeight, int maxAspect,
                                 bool powerOfTwo, int formatBits) {
    limits = LimitsFromDevice(maxWidth, maxHeight, minWidth, minHeight, maxAspect, powerOfTwo);
    formats = formatBits;
    // From now on Start keeps these limits and formats and does not ask the device. The textures
    // are dropped because their pieces were cut and their formats chosen by the old limits.
    capsInjected = true;
    DropAllTextures();
}

// Picks the grid step for a side of n pixels. If rounding up wastes at most 64 texels, one piece
// covers it: 200 gives 256. Otherwise it takes the largest smaller power of two whose remainder is
// at most 63 or itself a power of two: 300 gives 256 (44 left), 640 gives 512 (128 left), and 600
// goes down to 64, because 512, 256 and 128 all leave 88.
int D3DInterface::PieceTable(int n) {
    const int p = RoundUpToPowerOfTwo(std::max(n, 1));
    if (p - n <= 64) return p;
    for (int d = p / 2; d > 1; d /= 2) {
        const int rest = n % d;
        if (rest <= 63 || IsPowerOfTwo(rest)) return d;
    }
    return 1;
}

// With roundUp the side becomes one power of two, held to the maximum; otherwise PieceTable may
// split it. A side at or over the maximum is cut into steps of the maximum.
int D3DInterface::PieceSide(int n, bool roundUp, int maximum) {
    if (roundUp) return std::min(RoundUpToPowerOfTwo(std::max(n, 1)), maximum);
    if (n >= maximum) return maximum;
    return PieceTable(n);
}

// Raises both sides to the minimum, then doubles the shorter one until the ratio is allowed: 512 x
// 8 with an aspect limit of 8 becomes 512 x 64. The products are taken in 64 bits because the
// limit can be 65536.
void D3DInterface::FitPiece(int& w, int& h, const D3DLimits& l) {
    w = std::max(w, l.minWidth);
    h = std::max(h, l.minHeight);
    const int64_t aspect = l.maxAspect;
    while (static_cast<int64_t>(w) > aspect * h) h *= 2;
    while (static_cast<int64_t>(h) > aspect * w) w *= 2;
}

// Takes the first format that suits the image: 16 bits without alpha for pictures with no
// transparency, unless they ask for full depth, then 4 bits a channel on request, then full depth,
// with 4 bits as the fallback. A result of 0 means that nothing fits, which PrepareTexture turns
// into a failure.
int D3DInterface::ChooseFormat(const MemoryImage& image, int formatBits) {
    if (!image.hasAlpha && !image.hasTrans && (formatBits & FORMAT_R5G6B5) && !(image.textureFlags & FLAG_A8R8G8B8))
        return FORMAT_R5G6B5;
    // Palettised textures need a palette stage no renderer here offers.
    if ((image.textureFlags & FLAG_A4R4G4B4) && (formatBits & FORMAT_A4R4G4B4)) return FORMAT_A4R4G4B4;
    if (formatBits & FORMAT_A8R8G8B8) return FORMAT_A8R8G8B8;
    if (formatBits & FORMAT_A4R4G4B4) return FORMAT_A4R4G4B4;
    return 0;
}

// Records the error and returns false, so that callers can fail in one statement. The failed flag
// lasts: BeginScene and PrepareTexture refuse to work until Start clears it.
bool D3DInterface::Fail(const std::string& call, const std::string& detail) {
    errorText = call + ": " + detail;
    failed = true;
    if (onError) onError(errorText);
    return false;
}

bool D3DInterface::Start(GpuRenderer* device, int frameWidth, int frameHeight) {
    gpu = device;
    width = frameWidth;
    height = frameHeight;
    failed = false;
    errorText.clear();
    if (gpu == nullptr || !gpu->IsReady()) return Fail("CreateDevice", "no accelerated renderer");
    const GpuRenderer::Info info = gpu->Query();
    if (!info.accelerated) return Fail("CreateDevice", "the renderer \"" + info.driver + "\" is not accelerated");
    if (!info.targetTextures) return Fail("SetRenderTarget", "the renderer cannot draw into textures");
    if (!capsInjected) {
        // The device query gives no smallest size or aspect limit, so 1, 1 and 0 stand in, and
        // LimitsFromDevice reads the 0 as no limit.
        limits = LimitsFromDevice(info.maxTextureWidth, info.maxTextureHeight, 1, 1, 0, false);
        formats = 0;
        for (GpuFormat f : info.formats) {
            if (f == GpuFormat::ARGB8888) formats |= FORMAT_A8R8G8B8;
            if (f == GpuFormat::ARGB4444) formats |= FORMAT_A4R4G4B4;
            if (f == GpuFormat::RGB565) formats |= FORMAT_R5G6B5;
        }
    }
    warningText.clear();
    if (!(formats & FORMAT_A8R8G8B8)) {
        if (!(formats & FORMAT_A4R4G4B4)) {
            errorText = "A4R4G4B4 and A8R8G8B8 texture formats not supported.";
            failed = true;
            return false;
        }
        // The path runs, with images that have alpha in 4 bits a channel.
        warningText = "A8R8G8B8 texture format not supported.";
    }
    std::string detail;
    GpuRenderer::DestroyTexture(frame);
    // All drawing goes into this texture, and ReadFrame reads it back.
    frame = gpu->CreateTexture(GpuFormat::ARGB8888, width, height, true, detail);
    if (frame == nullptr) return Fail("CreateSurface (RenderTarget)", detail);
    if (!gpu->SetTarget(frame, detail)) return Fail("SetRenderTarget", detail);
    if (!gpu->SetClip(nullptr, detail)) return Fail("SetViewport", detail);
    // appliedClip mirrors the clip set on the device, so Flush can skip setting an equal one. No
    // clip amounts to the whole frame.
    appliedClip = Rect(0, 0, width, height);
    if (!gpu->Clear(0, 0, 0, 255, detail)) return Fail("Clear", detail);
    sceneOpen = false;
    return true;
}

// --- textures -------------------------------------------------------------------------

D3DTextureData* D3DInterface::PrepareTexture(MemoryImage* image) {
    if (failed || gpu == nullptr || image == nullptr || image->width <= 0 || image->height <= 0) return nullptr;
    image->CommitPixels();
    auto* data = dynamic_cast<D3DTextureData*>(image->textureData.get());
    // Texture data made by another owner cannot be used here and is replaced. The image is noted
    // in textured so that DropAllTextures can find it later.
    if (data == nullptr || data->owner != this) {
        image->textureData = std::make_unique<D3DTextureData>(this, image);
        data = static_cast<D3DTextureData*>(image->textureData.get());
        textured.insert(image);
    }
    // The pieces are reused only while size, pixel count and flags all match what they were built
    // from; the flags matter because they steer both the cutting and the format.
    if (!data->pieces.empty() && data->width == image->width && data->height == image->height &&
        data->pixelChangeCount == image->pixelChangeCount && data->textureFlags == image->textureFlags) {
        return data;
    }
    // The format is chosen again because new pixels may have changed it, and a cell on an atlas
    // page can only hold full depth.
    if (data->atlasPage >= 0 && data->width == image->width && data->height == image->height &&
        data->textureFlags == image->textureFlags && ChooseFormat(*image, formats) == FORMAT_A8R8G8B8) {
        // New pixels of the same size go into the same cell.
        data->pixelChangeCount = image->pixelChangeCount;
        return UploadAtlasCell(*data, false) ? data : nullptr;
    }
    data->FreeTextures();
    data->width = image->width;
    data->height = image->height;
    data->pixelChangeCount = image->pixelChangeCount;
    data->textureFlags = image->textureFlags;
    data->format = ChooseFormat(*image, formats);
    if (data->format == 0) {
        Fail("CreateTexture", "no texture format fits the image");
        return nullptr;
    }
    const uint32_t flags = image->textureFlags;
    const bool fixed64 = (flags & FLAG_SUBDIVIDE64) != 0;
    const bool roundUp = (flags & FLAG_MINSUBDIVIDE) != 0;
    // Grid steps: 64 for images that ask for it, otherwise what PieceSide allows. FitPiece may
    // then enlarge them, so columns and rows are counted from the fitted sizes.
    int pw = fixed64 ? std::min(64, limits.maxWidth) : PieceSide(image->width, roundUp, limits.maxWidth);
    int ph = fixed64 ? std::min(64, limits.maxHeight) : PieceSide(image->height, roundUp, limits.maxHeight);
    FitPiece(pw, ph, limits);
    // A grid step larger than the image would leave nothing for the
    // remaining pieces to hold; the used part is what counts.
    data->pieceWidth = pw;
    data->pieceHeight = ph;
    // Division rounding up. An image 300 wide with a step of 256 has two columns, the last using
    // 44 pixels.
    data->columns = (image->width + pw - 1) / pw;
    data->rows = (image->height + ph - 1) / ph;
    const int lastWidth = image->width - (data->columns - 1) * pw;
    const int lastHeight = image->height - (data->rows - 1) * ph;
    for (int row = 0; row < data->rows; ++row) {
        for (int column = 0; column < data->columns; ++column) {
            D3DTextureData::Piece piece;
            const bool lastColumn = column == data->columns - 1, lastRow = row == data->rows - 1;
            piece.usedWidth = lastColumn ? lastWidth : pw;
            piece.usedHeight = lastRow ? lastHeight : ph;
            int tw = pw, th = ph;
            // The last column and row need hold only what is left, so they get the next power of
            // two: 44 used pixels go into a texture 64 wide, not 256. Pieces of fixed size keep
            // the grid step.
            if (lastColumn) tw = fixed64 ? pw : PieceSide(lastWidth, true, limits.maxWidth);
            if (lastRow) th = fixed64 ? ph : PieceSide(lastHeight, true, limits.maxHeight);
            FitPiece(tw, th, limits);
            piece.textureWidth = tw;
            piece.textureHeight = th;
            data->pieces.push_back(piece);
        }
    }
    // Images without piece rules of their own whose pieces are all small
    // share an atlas page, each piece a cell of it.
    if (data->format == FORMAT_A8R8G8B8 && flags == 0 && limits.maxWidth >= kAtlasSide &&
        limits.maxHeight >= kAtlasSide && limits.minWidth <= kAtlasSide && limits.minHeight <= kAtlasSide &&
        std::all_of(data->pieces.begin(), data->pieces.end(), [](const D3DTextureData::Piece& piece) {
            return piece.usedWidth <= kAtlasLargest && piece.usedHeight <= kAtlasLargest;
        })) {
        if (PlaceInAtlas(*data)) {
            if (UploadAtlasCell(*data, true)) return data;
            data->FreeTextures();
            return nullptr;
        }
        // PlaceInAtlas also returns false when the pages are merely full. Only a real failure
        // stops here; otherwise the image goes on to textures of its own.
        if (failed) return nullptr;
    }
    if (!Upload(*data)) {
        // Upload can stop halfway, so the pieces it did create are released.
        data->FreeTextures();
        return nullptr;
    }
    return data;
}

bool D3DInterface::Upload(D3DTextureData& data) {
    MemoryImage& image = *data.image;
    if (!image.bits && !image.HasPaletteForm() && image.GetPixels() == nullptr) return Fail("Lock Texture", "no pixels");
    const GpuFormat format = data.format == FORMAT_R5G6B5    ? GpuFormat::RGB565
                             : data.format == FORMAT_A4R4G4B4 ? GpuFormat::ARGB4444
                                                              : GpuFormat::ARGB8888;
    std::vector<uint32_t> words;
    std::vector<uint16_t> halves;
    std::string detail;
    for (int row = 0; row < data.rows; ++row) {
        for (int column = 0; column < data.columns; ++column) {
            D3DTextureData::Piece& piece = data.pieces[static_cast<size_t>(row) * data.columns + column];
            const int originX = column * data.pieceWidth, originY = row * data.pieceHeight;
            const int tw = piece.textureWidth, th = piece.textureHeight;
            piece.texture = gpu->CreateTexture(format, tw, th, false, detail);
            if (piece.texture == nullptr) return Fail("CreateSurface (Texture)", detail);
            data.memorySize += static_cast<int64_t>(tw) * th * (format == GpuFormat::ARGB8888 ? 4 : 2);
            // Texels past the used part repeat the image's neighbouring
            // pixels (its edge at the end), so filtering across a seam or an
            // edge sees the picture and not a border.
            const bool wide = format == GpuFormat::ARGB8888;
            if (wide) words.assign(static_cast<size_t>(tw) * th, 0);
            else halves.assign(static_cast<size_t>(tw) * th, 0);
            for (int y = 0; y < th; ++y) {
                // Coordinates past the image stick to its last row and column: where 44 of 64
                // texels are used at the end of a 300 wide image, the other 20 repeat column 299.
                const int sy = std::min(originY + y, image.height - 1);
                for (int x = 0; x < tw; ++x) {
                    const int sx = std::min(originX + x, image.width - 1);
                    const uint32_t p = image.PixelAt(sx, sy);
                    const size_t at = static_cast<size_t>(y) * tw + x;
                    if (format == GpuFormat::ARGB8888) {
                        words[at] = p;
                    } else if (format == GpuFormat::ARGB4444) {
                        // Keeps the top four bits of each channel: 0xFF804020 becomes 0xF842.
                        halves[at] = static_cast<uint16_t>(((p >> 16) & 0xF000) | ((p >> 12) & 0x0F00) |
                                                           ((p >> 8) & 0x00F0) | ((p >> 4) & 0x000F));
                    } else {
                        // Keeps 5, 6 and 5 bits and drops alpha: 0xFF804020 becomes 0x8204.
                        halves[at] = static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F));
                    }
                }
            }
            const bool ok = wide ? gpu->UpdateTexture(piece.texture, words.data(), tw * 4, detail)
                                 : gpu->UpdateTexture(piece.texture, halves.data(), tw * 2, detail);
            if (!ok) return Fail("Lock Texture", detail);
        }
    }
    return true;
}

// --- the atlas ------------------------------------------------------------------------

bool D3DInterface::PlaceInAtlas(D3DTextureData& data) {
    // Each cell repeats the image's neighbouring pixels around its piece, so
    // filtering at an edge or a seam sees the picture and not the next cell.
    // All pieces of an image go onto one page, or none.
    for (size_t i = 0; i < static_cast<size_t>(kAtlasPages); ++i) {
        // Pages are made one at a time, when those before them have no room, up to kAtlasPages.
        if (i == atlasPages.size()) {
            std::string detail;
            AtlasPage page;
            page.texture = gpu->CreateTexture(GpuFormat::ARGB8888, kAtlasSide, kAtlasSide, false, detail);
            if (page.texture == nullptr) return Fail("CreateSurface (Texture)", detail);
            // The white corner that fills amid atlas draws sample.
            const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
            if (!gpu->UpdateTextureRect(page.texture, 0, 0, 2, 2, white, 8, detail)) {
                GpuRenderer::DestroyTexture(page.texture);
                return Fail("Lock Texture", detail);
            }
            // The first shelf starts right of the white corner, so no cell can cover it. Shelves
            // below begin at x 0, being at least 2 rows down.
            page.shelfHeight = 2;
            page.cursorX = 2;
            atlasPages.push_back(page);
        }
        // Placing works on copies of the page and the pieces. If the image turns out not to fit,
        // both are thrown away and the real page keeps its cursor as it was.
        AtlasPage trial = atlasPages[i];
        std::vector<D3DTextureData::Piece> placed = data.pieces;
        bool fits = true;
        int64_t bytes = 0;
        for (D3DTextureData::Piece& piece : placed) {
            // One extra pixel on each side holds the repeated border. A piece of 30 x 20 takes a
            // cell of 32 x 22, and as the first on a fresh page its picture starts at (3, 1).
            const int w = piece.usedWidth + 2, h = piece.usedHeight + 2;
            const bool onShelf =
                trial.cursorX + w <= kAtlasSide && trial.shelfY + std::max(trial.shelfHeight, h) <= kAtlasSide;
            if (!onShelf) {
                // A cell that does not fit on the open shelf closes it and starts another just
                // below. Closed shelves are not gone back to, so space left at their ends stays
                // empty.
                if (trial.shelfY + trial.shelfHeight + h > kAtlasSide) {
                    fits = false;
                    break;
                }
                trial.shelfY += trial.shelfHeight;
                trial.shelfHeight = 0;
                trial.cursorX = 0;
            }
            piece.texture = trial.texture;
            piece.textureWidth = piece.textureHeight = kAtlasSide;
            piece.offsetX = trial.cursorX + 1;
            piece.offsetY = trial.shelfY + 1;
            trial.cursorX += w;
            trial.shelfHeight = std::max(trial.shelfHeight, h);
            bytes += static_cast<int64_t>(w) * h * 4;
        }
        if (!fits) continue;
        // live counts images, not pieces, to match the single release each image makes in
        // ReleaseAtlasCell.
        ++trial.live;
        atlasPages[i] = trial;
        data.atlasPage = static_cast<int>(i);
        data.pieces = std::move(placed);
        data.memorySize = bytes;
        return true;
    }
    return false;
}

// Writes every cell of an image already placed, border included. PrepareTexture passes fresh as
// true right after placing and false when new pixels go into cells that were drawn from before.
bool D3DInterface::UploadAtlasCell(D3DTextureData& data, bool fresh) {
    MemoryImage& image = *data.image;
    if (!image.bits && !image.HasPaletteForm() && image.GetPixels() == nullptr) return Fail("Lock Texture", "no pixels");
    // Quads in the batch may show the cells' old pixels: they go out first.
    // Cells just placed are in no quad yet.
    if (!fresh && !Flush()) return false;
    std::vector<uint32_t> words;
    std::string detail;
    for (int row = 0; row < data.rows; ++row) {
        for (int column = 0; column < data.columns; ++column) {
            const D3DTextureData::Piece& piece = data.pieces[static_cast<size_t>(row) * data.columns + column];
            const int originX = column * data.pieceWidth, originY = row * data.pieceHeight;
            const int w = piece.usedWidth + 2, h = piece.usedHeight + 2;
            words.resize(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y) {
                // Row 0 of the cell is the row above the piece. Inside the image that is the
                // neighbouring piece's last row, and at the image's edge the clamp repeats the
                // edge row; columns work alike.
                const int sy = std::clamp(originY + y - 1, 0, image.height - 1);
                for (int x = 0; x < w; ++x)
                    words[static_cast<size_t>(y) * w + x] = image.PixelAt(std::clamp(originX + x - 1, 0, image.width - 1), sy);
            }
            // The offsets name the picture's first pixel, so the cell with its border begins one
            // pixel up and to the left.
            if (!gpu->UpdateTextureRect(piece.texture, piece.offsetX - 1, piece.offsetY - 1, w, h, words.data(), w * 4,
                                        detail))
                return Fail("Lock Texture", detail);
        }
    }
    return true;
}

// Single cells are not handed out again: the room an image leaves comes back only when the last
// image on its page goes.
void D3DInterface::ReleaseAtlasCell(D3DTextureData& data) {
    if (data.atlasPage < 0 || static_cast<size_t>(data.atlasPage) >= atlasPages.size()) return;
    AtlasPage& page = atlasPages[static_cast<size_t>(data.atlasPage)];
    // A page whose images are all gone is filled again from the top.
    if (--page.live <= 0) {
        page.live = 0;
        page.shelfY = 0;
        // The same start as on a new page, which keeps the white corner intact for fills.
        page.shelfHeight = 2;
        page.cursorX = 2;
    }
}

int64_t D3DInterface::TextureBytes() const {
    int64_t total = 0;
    for (const MemoryImage* image : textured)
        if (image->textureData) total += image->textureData->MemoryUsage();
    return total;
}

void D3DInterface::RemoveTexture(MemoryImage* image) {
    // Resetting runs the destructor of the texture data, which flushes the batch, frees the pieces
    // and has the image forgotten. Images not noted as having textures here are left alone.
    if (image != nullptr && textured.count(image) != 0) image->textureData.reset();
}

void D3DInterface::DropAllTextures() {
    // Batched quads may name textures about to go.
    vertices.clear();
    // The waiting quads are thrown away, not drawn. With no indices left, the Flush that each
    // FreeTextures asks for below returns at once.
    indices.clear();
    batchTexture = nullptr;
    // Works on a copy because each reset leads to a Forget call on this object, which may change
    // the set during the loop.
    const std::vector<MemoryImage*> all(textured.begin(), textured.end());
    for (MemoryImage* image : all) image->textureData.reset();
    textured.clear();
    // The pages go last: while the images let go of their cells, ReleaseAtlasCell still looks up
    // their page here.
    for (AtlasPage& page : atlasPages) GpuRenderer::DestroyTexture(page.texture);
    atlasPages.clear();
}

// --- scene and batch ---------------------------------------------------------------

bool D3DInterface::BeginScene() {
    // The drawing operations call this themselves, so the first of them opens the scene and later
    // ones return at the next check.
    if (failed || !enabled || gpu == nullptr || frame == nullptr) return false;
    if (sceneOpen) return true;
    std::string detail;
    if (!gpu->SetTarget(frame, detail)) return Fail("SetRenderTarget", detail);
    // No real clip equals this rectangle, so the next Flush or line sets the clip anew instead of
    // relying on what the device had before the target was set.
    appliedClip = Rect(-1, -1, -1, -1);
    sceneOpen = true;
    anyQueued = false;
    return true;
}

bool D3DInterface::EndScene() {
    if (!sceneOpen) return !failed;
    const bool ok = Flush();
    // The scene closes even when the last batch fails, and the next drawing call has to open it
    // again.
    sceneOpen = false;
    return ok;
}

// Sends the batch as one call. With nothing queued it succeeds without touching the device, so
// callers can ask for it freely.
bool D3DInterface::Flush() {
    if (indices.empty()) return true;
    std::string detail;
    if (!SameRect(appliedClip, batchClip)) {
        const int area[4] = {batchClip.x, batchClip.y, batchClip.width, batchClip.height};
        if (!gpu->SetClip(area, detail)) return Fail("SetClipRect", detail);
        appliedClip = batchClip;
    }
    // A batch that either filter draws alike takes the nearest texel: a
    // software rasteriser (Mesa's llvmpipe) spends far longer on a bilinear
    // sample than on sending SDL's queued draws of a texture out first, which
    // a filter change costs.
    const bool linear = batchFilter == Filter::Linear;
    const bool ok = gpu->DrawTriangles(batchTexture, linear, batchBlend, vertices.data(),
                                       static_cast<int>(vertices.size()), indices.data(),
                                       static_cast<int>(indices.size()), detail);
    ++drawCalls;
    // The batch is emptied whether or not the call worked, so that a failed one is not sent again.
    vertices.clear();
    indices.clear();
    if (!ok) return Fail(batchTexture != nullptr ? "DrawPrimitive (Blit)" : "DrawPrimitive (FillPoly)", detail);
    return true;
}

// Adds triangles to the batch, which has one texture, filter, blend and clip. When any of these
// clashes, the waiting batch goes out first, which keeps the drawing order. The indices in
// relative count from this shape's own first vertex.
bool D3DInterface::Queue(SDL_Texture* texture, Filter filter, GpuBlend blend, const Rect& clip, const GpuVertex* v,
                         int count, const int* relative, int indexCount) {
    // Counts stretches of equal blend, whatever textures or clips they use, so it can be lower
    // than the number of draw calls.
    if (!anyQueued || blend != lastBlend) ++blendRuns;
    anyQueued = true;
    lastBlend = blend;
    // Filter::Any agrees with both of the others. Only Linear meeting Nearest forces a new batch.
    const bool filterClash = filter != Filter::Any && batchFilter != Filter::Any && filter != batchFilter;
    if (!indices.empty() &&
        (texture != batchTexture || filterClash || blend != batchBlend || !SameRect(clip, batchClip))) {
        if (!Flush()) return false;
    }
    // A batch that did not care takes the filter of the first shape that does: Any, Linear, Any go
    // out together as linear. A later Any does not undo the choice.
    if (indices.empty() || batchFilter == Filter::Any) batchFilter = filter;
    batchTexture = texture;
    batchBlend = blend;
    batchClip = clip;
    const int base = static_cast<int>(vertices.size());
    vertices.insert(vertices.end(), v, v + count);
    // Shifts the shape's indices to where its vertices landed: a second quad after four vertices
    // turns 0 1 2 0 2 3 into 4 5 6 4 6 7.
    for (int i = 0; i < indexCount; ++i) indices.push_back(base + relative[i]);
    return true;
}

void D3DInterface::Matrix::Apply(double x, double y, float& outX, float& outY) const {
    outX = static_cast<float>(a * x + c * y + e);
    outY = static_cast<float>(b * x + d * y + f);
}

// --- drawing ------------------------------------------------------------------------

bool D3DInterface::QueueFill(GpuBlend blend, const Rect& clip, GpuVertex* v, int count, const int* relative,
                             int indexCount) {
    // Amid draws from an atlas page the fill samples the page's white
    // corner (texel times colour is the colour) and joins their batch.
    SDL_Texture* page = nullptr;
    if (!indices.empty())
        for (const AtlasPage& p : atlasPages)
            if (p.texture == batchTexture) page = p.texture;
    if (page != nullptr) {
        // One texel in from both edges is the middle of the 2 x 2 white corner, so even a linear
        // filter mixes nothing but white.
        for (int i = 0; i < count; ++i) v[i].u = v[i].v = 1.0f / kAtlasSide;
    }
    return Queue(page, Filter::Any, blend, clip, v, count, relative, indexCount);
}

// The common path of all the blits: it clips the source to the image, makes sure the textures are
// current, and queues one quad for each piece that the source touches. The matrix carries
// positions, counted from the clipped source's corner, to the screen.
bool D3DInterface::DrawImage(MemoryImage* image, const Rect& source, const Matrix& m, const Color& color, int mode,
                             Filter filter, const Rect* clip) {
    if (!BeginScene()) return false;
    const Rect screen(0, 0, width, height);
    const Rect limit = clip != nullptr ? clip->Intersection(screen) : screen;
    const Rect src = source.Intersection(Rect(0, 0, image->width, image->height));
    // Nothing to show counts as success, and no texture is prepared for it.
    if (limit.width <= 0 || limit.height <= 0 || src.width <= 0 || src.height <= 0) return true;
    D3DTextureData* data = PrepareTexture(image);
    if (data == nullptr) return false;
    const uint8_t r = Channel(color.red), g = Channel(color.green), b = Channel(color.blue), a = Channel(color.alpha);
    // An opaque picture with textures of its own, drawn normally at texel
    // centres, replaces what is under it: with blending off a software
    // rasteriser neither reads the frame nor blends, and the pixels are the
    // blend's (alpha 255 gives the source's colour and alpha 255). Its own
    // textures need calls of their own anyway; atlas cells keep the blend
    // of the sprites they batch with.
    const bool opaque = mode == 0 && a == 255 && filter == Filter::Any && data->atlasPage < 0 &&
                        !image->hasAlpha && !image->hasTrans && !image->forcedMode;
    const GpuBlend blend = opaque ? GpuBlend::Replace : BlendFor(mode);
    static const int quad[6] = {0, 1, 2, 0, 2, 3};
    for (int row = 0; row < data->rows; ++row) {
        for (int column = 0; column < data->columns; ++column) {
            const D3DTextureData::Piece& piece = data->pieces[static_cast<size_t>(row) * data->columns + column];
            const Rect pieceRect(column * data->pieceWidth, row * data->pieceHeight, piece.usedWidth, piece.usedHeight);
            const Rect part = pieceRect.Intersection(src);
            if (part.width <= 0 || part.height <= 0) continue;
            // Each quad begins where its neighbour ends. Taking 100 pixels from x 200 of a 300
            // wide image cut at 256 gives one quad from 0 to 56 and another from 56 to 100; with
            // textures of their own, the first samples from 200/256 to 1 and the second from 0 to
            // 44/64.
            const double x0 = part.x - src.x, y0 = part.y - src.y;
            const double x1 = x0 + part.width, y1 = y0 + part.height;
            const int tx = piece.offsetX + part.x - pieceRect.x, ty = piece.offsetY + part.y - pieceRect.y;
            const float u0 = static_cast<float>(tx) / piece.textureWidth;
            const float v0 = static_cast<float>(ty) / piece.textureHeight;
            const float u1 = static_cast<float>(tx + part.width) / piece.textureWidth;
            const float v1 = static_cast<float>(ty + part.height) / piece.textureHeight;
            GpuVertex v[4];
            const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
            const float uv[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
            for (int i = 0; i < 4; ++i) {
                m.Apply(corners[i][0], corners[i][1], v[i].x, v[i].y);
                v[i].r = r, v[i].g = g, v[i].b = b, v[i].a = a;
                v[i].u = uv[i][0];
                v[i].v = uv[i][1];
            }
            // Each piece may have a texture of its own, and then Queue starts a new batch for it;
            // pieces in an atlas share their page and can stay together.
            if (!Queue(piece.texture, filter, blend, limit, v, 4, quad, 6)) return false;
        }
    }
    return true;
}

bool D3DInterface::Blit(MemoryImage* image, int x, int y, const Rect& source, const Color& color, int mode,
                        bool linear) {
    Matrix m;
    m.e = x;
    m.f = y;
    // Unscaled at whole pixels, both filters sample texel centres.
    return DrawImage(image, source, m, color, mode, linear ? Filter::Linear : Filter::Any, nullptr);
}

bool D3DInterface::BlitAtFloat(MemoryImage* image, float x, float y, const Rect& source, const Rect& clip,
                               const Color& color, int mode) {
    Matrix m;
    m.e = x;
    m.f = y;
    // Positions may fall between pixels, so this always filters linearly.
    return DrawImage(image, source, m, color, mode, Filter::Linear, &clip);
}

bool D3DInterface::BlitRotated(MemoryImage* image, float x, float y, const Rect& clip, const Color& color, int mode,
                               double angle, double centerX, double centerY, const Rect& source) {
    // Translate by -centre, rotate by -angle, translate by (x + centre).
    const double cs = std::cos(-angle), sn = std::sin(-angle);
    Matrix m;
    m.a = cs;
    m.b = sn;
    m.c = -sn;
    m.d = cs;
    // Chosen so that the centre stays put: (centerX, centerY) lands on (x + centerX, y + centerY)
    // at every angle, and an angle of 0 leaves a plain move by (x, y). With y pointing down, a
    // positive angle turns the picture counterclockwise.
    m.e = -centerX * cs + centerY * sn + x + centerX;
    m.f = -centerX * sn - centerY * cs + y + centerY;
    return DrawImage(image, source, m, color, mode, Filter::Linear, &clip);
}

bool D3DInterface::BlitMirrored(MemoryImage* image, int x, int y, const Rect& source, const Color& color, int mode) {
    // Translate by (-source width, 0), scale by (-1, 1), translate by (x, y).
    Matrix m;
    m.a = -1;
    // Flipping puts the picture at negative x, and adding its width brings it back: 10 pixels
    // drawn at x 100 run from 110 down to 100.
    m.e = source.width + x;
    m.f = y;
    return DrawImage(image, source, m, color, mode, Filter::Any, nullptr);
}

bool D3DInterface::BlitStretched(MemoryImage* image, const Rect& dest, const Rect& source, const Rect& clip,
                                 const Color& color, int mode, bool fast, bool mirrored) {
    // Also keeps the divisions below from dividing by zero.
    if (source.width <= 0 || source.height <= 0) return true;
    const double sx = static_cast<double>(dest.width) / source.width;
    const double sy = static_cast<double>(dest.height) / source.height;
    Matrix m;
    m.a = mirrored ? -sx : sx;
    m.d = sy;
    // The mirrored offset is the stretched width: 10 source pixels over 20 at x 100 give a scale
    // of -2 and an offset of 120, so source 0 lands on 120 and source 10 on 100.
    m.e = (mirrored ? source.width * sx : 0.0) + dest.x;
    m.f = dest.y;
    return DrawImage(image, source, m, color, mode, fast ? Filter::Nearest : Filter::Linear, &clip);
}

bool D3DInterface::FillRect(const Rect& rect, const Color& color, int mode) {
    if (!BeginScene()) return false;
    const Rect screen(0, 0, width, height);
    // The rectangle itself is cut to the screen, so the batch clip can be the whole screen and
    // fills in different places share a batch.
    const Rect r = rect.Intersection(screen);
    if (r.width <= 0 || r.height <= 0) return true;
    const uint8_t cr = Channel(color.red), cg = Channel(color.green), cb = Channel(color.blue), ca = Channel(color.alpha);
    const float x0 = static_cast<float>(r.x), y0 = static_cast<float>(r.y);
    const float x1 = static_cast<float>(r.x + r.width), y1 = static_cast<float>(r.y + r.height);
    GpuVertex v[4] = {{x0, y0, cr, cg, cb, ca, 0, 0}, {x1, y0, cr, cg, cb, ca, 0, 0},
                      {x1, y1, cr, cg, cb, ca, 0, 0}, {x0, y1, cr, cg, cb, ca, 0, 0}};
    static const int quad[6] = {0, 1, 2, 0, 2, 3};
    return QueueFill(BlendFor(mode), screen, v, 4, quad, 6);
}

bool D3DInterface::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int mode) {
    // Lines bypass the batch, so what is waiting goes out first; otherwise it would be painted
    // over a line drawn after it.
    if (!BeginScene() || !Flush()) return false;
    // The same bookkeeping as in Queue, so that lines count towards the blend runs too.
    if (!anyQueued || BlendFor(mode) != lastBlend) ++blendRuns;
    anyQueued = true;
    lastBlend = BlendFor(mode);
    std::string detail;
    const Rect screen(0, 0, width, height);
    // Flush sets a clip only for its own batch and may have left a narrower one, so the line puts
    // the whole screen back.
    if (!SameRect(appliedClip, screen)) {
        const int area[4] = {0, 0, width, height};
        if (!gpu->SetClip(area, detail)) return Fail("SetClipRect", detail);
        appliedClip = screen;
    }
    ++drawCalls;
    if (!gpu->DrawLine(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2),
                       Channel(color.red), Channel(color.green), Channel(color.blue), Channel(color.alpha),
                       BlendFor(mode), detail)) {
        return Fail("DrawPrimitive (Line)", detail);
    }
    return true;
}

bool D3DInterface::FillPolygon(const Point* points, int count, const Rect& clip, const Color& color, int mode,
                               int translateX, int translateY) {
    if (count < 3 || points == nullptr) return true;
    if (!BeginScene()) return false;
    const Rect limit = clip.Intersection(Rect(0, 0, width, height));
    if (limit.width <= 0 || limit.height <= 0) return true;
    const uint8_t cr = Channel(color.red), cg = Channel(color.green), cb = Channel(color.blue), ca = Channel(color.alpha);
    std::vector<GpuVertex> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        v[i] = {static_cast<float>(points[i].x + translateX), static_cast<float>(points[i].y + translateY), cr, cg, cb,
                ca, 0, 0};
    }
    std::vector<int> fan;
    // A fan around the first point: five points give 0 1 2, 0 2 3 and 0 3 4. This covers the shape
    // exactly when it is convex. Fewer than three points were turned away above as nothing to
    // draw.
    for (int i = 1; i + 1 < count; ++i) fan.insert(fan.end(), {0, i, i + 1});
    return QueueFill(BlendFor(mode), limit, v.data(), count, fan.data(), static_cast<int>(fan.size()));
}

bool D3DInterface::ReadFrame(int x, int y, int w, int h, uint32_t* out) {
    if (gpu == nullptr || frame == nullptr) return false;
    // Shapes still in the batch are not in the frame yet, so they are drawn before it is read.
    if (!Flush()) return false;
    std::string detail;
    if (!gpu->SetTarget(frame, detail)) return Fail("SetRenderTarget", detail);
    if (!gpu->ReadPixels(x, y, w, h, out, detail)) return Fail("ReadPixels", detail);
    return true;
}

}  // namespace Kesto
