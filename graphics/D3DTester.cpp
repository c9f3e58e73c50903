// D3DTester: probe, video memory, cache, card lists, and the five scenes.
#include "graphics/D3DTester.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace Kesto {

namespace {

// Compared with the sum of three squared channel differences, and only a larger sum counts as
// wrong. 16 off in red, green and blue gives 3 * 256 = 768 and still passes; a single channel may
// be 27 off (729) but not 28 (784).
constexpr int kTolerance = 768;
// Stored with the verdict and compared in Run. A new number here makes verdicts cached under the
// old one miss, so the tests run again.
constexpr int kVersion = 2;

// Alpha is left out: only the shifts 16, 8 and 0 are compared. The largest sum is 3 * 255 * 255 =
// 195075, well inside an int.
int Distance(uint32_t p, uint32_t color) {
    int sum = 0;
    for (int shift : {16, 8, 0}) {
        const int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((color >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

std::string Lower(std::string text) {
    // std::tolower is undefined for negative values other than EOF, and a plain char above 127 may
    // be negative, hence the detour through unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The list's lines, trimmed, without empty ones; false when there is no file.
bool ReadCardList(const char* name, std::vector<std::string>& lines) {
    std::vector<uint8_t> bytes;
    // A file that exists but cannot be read counts as no list at all, so CardAccepted moves on to
    // its next rule.
    if (!FileSystem::Exists(name) || !FileSystem::ReadFile(name, bytes, 1 << 20)) return false;
    std::string line;
    auto finish = [&]() {
        const size_t first = line.find_first_not_of(" \t\r\n");
        if (first != std::string::npos) {
            const size_t last = line.find_last_not_of(" \t\r\n");
            // Entries are stored in lower case because CardAccepted searches for them in a lowered
            // card name. Trimming also removes the carriage return of Windows line ends.
            lines.push_back(Lower(line.substr(first, last - first + 1)));
        }
        line.clear();
    };
    for (uint8_t b : bytes) {
        if (b == '\n') finish();
        else line += static_cast<char>(b);
    }
    // The last line may lack a newline. If the file did end in one, the line is empty here and
    // nothing is added.
    finish();
    return true;
}

struct BlendTest {
    GpuBlend blend;
    uint32_t first, second;
    uint32_t vertexColor;  // of the second quad
    uint32_t expected;
    // Set as the failure reason when the colour is wrong; this ends the run.
    const char* failure;
    // Only a warning, used when the colour is close enough but varies within the checked area.
    const char* notUniform;
};

// Indexed by the Test enum, so the rows must stay in the order TEST_ALPHA_BLEND to
// TEST_ALPHA_MODULATED. In the first row red at alpha 0x80 over blue leaves about half of each,
// 0x7F007F. The additive row is 0x40 + 0x40 = 0x80; in the third, 0x80 scaled by alpha 0x80 is
// about 0x40, added to 0x40. The last row gets its half alpha from the vertices instead of the
// texture.
const BlendTest kBlendTests[] = {
    {GpuBlend::Normal, 0xFF0000FF, 0x80FF0000, 0xFFFFFFFF, 0x7F007F, "Alpha blend Not Supported",
     "Alpha blend test not uniform."},
    {GpuBlend::OneOne, 0xFF404040, 0xFF404040, 0xFFFFFFFF, 0x808080, "Additive blend not supported.",
     "Additive blend test not uniform."},
    {GpuBlend::AlphaAdd, 0xFF404040, 0x80808080, 0xFFFFFFFF, 0x808080, "AlphaAdd blend not supported.",
     "AlphaAdd blend test not uniform."},
    {GpuBlend::Normal, 0xFF0000FF, 0xFFFF0000, 0x80FFFFFF, 0x7F007F, "AlphaModulated blend not supported.",
     "AlphaModulated blend test not uniform."},
};

// A blend that gives another picture than the test's own (test hook).
GpuBlend WrongBlend(GpuBlend right) { return right == GpuBlend::OneOne ? GpuBlend::Normal : GpuBlend::OneOne; }

// Corners run from the top left through top right and bottom right to bottom left, with the whole
// texture spread over them. The index list {0, 1, 2, 0, 2, 3} used by the tests depends on this
// order.
void Quad(GpuVertex* v, float x, float y, float size, uint32_t color) {
    const uint8_t a = static_cast<uint8_t>(color >> 24), r = static_cast<uint8_t>(color >> 16),
                  g = static_cast<uint8_t>(color >> 8), b = static_cast<uint8_t>(color);
    const float corners[4][4] = {{x, y, 0, 0}, {x + size, y, 1, 0}, {x + size, y + size, 1, 1}, {x, y + size, 0, 1}};
    for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], r, g, b, a, corners[i][2], corners[i][3]};
}

}  // namespace

// --- the test picture --------------------------------------------------------------

int D3DTestImage::CountFar(int x, int y, int w, int h, uint32_t color, int tolerance) const {
    int count = 0;
    // The area is not clipped to the picture; callers must pass one that lies inside it.
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (Distance(pixels[static_cast<size_t>(j) * width + i], color) > tolerance) ++count;
    return count;
}

int D3DTestImage::CountPatternErrors(int x, int y, int w, int h, int tolerance) const {
    int count = 0;
    // The expected colour follows the picture's own x, not the offset within the area, so an area
    // starting at an odd x expects white first.
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (Distance(pixels[static_cast<size_t>(j) * width + i], (i & 1) ? 0xFFFFFF : 0) > tolerance) ++count;
    return count;
}

bool D3DTestImage::Uniform(int x, int y, int w, int h) const {
    // Read before the loops, so the area must hold at least one pixel. The mask leaves alpha out
    // of the comparison.
    const uint32_t first = pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if ((pixels[static_cast<size_t>(j) * width + i] & 0xFFFFFF) != first) return false;
    return true;
}

// --- identification ---------------------------------------------------------------------

std::array<uint8_t, 16> D3DTester::DisplayIdentifier(const std::string& vendor, const std::string& renderer,
                                                      const std::string& version) {
    // Two FNV-1a hashes of the joined strings with different offsets.
    const std::string text = vendor + '\n' + renderer + '\n' + version;
    // The second offset is the first with its 32-bit halves swapped. The newlines between the
    // strings keep "ab" + "c" apart from "a" + "bc".
    uint64_t h1 = 0xcbf29ce484222325ull, h2 = 0x84222325cbf29ce4ull;
    for (unsigned char c : text) {
        h1 = (h1 ^ c) * 0x100000001b3ull;
        h2 = (h2 ^ c) * 0x100000001b3ull;
    }
    std::array<uint8_t, 16> id{};
    // Shifting writes the low byte first whatever the machine's byte order, so the identifier
    // stays comparable with the one in the cache.
    for (int i = 0; i < 8; ++i) {
        id[i] = static_cast<uint8_t>(h1 >> (8 * i));
        id[8 + i] = static_cast<uint8_t>(h2 >> (8 * i));
    }
    return id;
}

// The bad list wins over the good one. Where a good list exists it is exhaustive: a card it does
// not name is rejected, and an empty file rejects them all.
bool D3DTester::CardAccepted(const std::string& cardDescription) {
    const std::string card = Lower(cardDescription);
    auto mentions = [&](const std::vector<std::string>& names) {
        return std::any_of(names.begin(), names.end(),
                           [&](const std::string& n) { return card.find(n) != std::string::npos; });
    };
    std::vector<std::string> bad, good;
    const bool haveBad = ReadCardList("vhwb.dat", bad);
    if (haveBad && mentions(bad)) return false;
    if (ReadCardList("vhw.dat", good)) return mentions(good);
    // The built-in names stand in only for lists the user has none of: a
    // card the bad list does not name is accepted.
    if (haveBad) return true;
    // The blank in "ati " matters: without it the "ati" inside "corporation" would match, and the
    // description includes the vendor's name.
    return mentions({"nvidia", "radeon", "ati "});
}

// --- the run ----------------------------------------------------------------------------------

void D3DTester::Check(bool ok, const std::string& call, const std::string& detail) {
    // Callers pass the GPU call itself as `ok` and the string it fills as `detail`. This works
    // because `detail` is bound by reference and read only after the call has returned. Run
    // catches the exception and turns it into the failure reason.
    if (!ok) throw TestException("DXError - " + call + ": " + detail);
}

void D3DTester::Run(GpuRenderer* existing, Cache* cache) {
    failureReason.clear();
    warning.clear();
    fresh = true;
    devicesCreated = 0;

    // 2. The display device and its identifier.
    GpuRenderer::Info info;
    std::string error;
    if (probeOverridden) {
        info = probeOverride;
    } else if (!GpuRenderer::Probe(info, error)) {
        // Returns before the cache is written, so a failed probe is tried again at the next start.
        failureReason = "DXError - DirectDrawCreateEx: " + error;
        return;
    }
    description = info.glRenderer + " (" + info.glVendor + ")";
    videoMemory = info.videoMemoryMB;
    const std::array<uint8_t, 16> id = DisplayIdentifier(info.glVendor, info.glRenderer, info.glVersion);

    // 3. Video memory, counting the desktop as the card holds it.
    bool endRun = false;
    if (info.videoMemoryMB < 0) {
        warning = "GetAvailableVidMem failed: " + info.memoryError;
    } else {
        // The cast makes the product 64 bits wide. A 1920 x 1080 desktop at 4 bytes is 8294400
        // bytes, which the shift rounds down to 7 MB; with 6 MB reported the total is 13, enough
        // for the default minimum of 6 but below the recommended 14.
        const int64_t desktop = static_cast<int64_t>(info.desktopWidth) * info.desktopHeight * info.desktopBytesPerPixel;
        const int64_t total = info.videoMemoryMB + (desktop >> 20);
        if (total < minimumMemory) {
            failureReason = "Not enough video memory.";
            // Skips both the cache lookup and the tests, but the failure is still written to the
            // cache below.
            endRun = true;
        } else if (total < recommendedMemory) {
            warning = "Low video memory.";
        }
    }

    // 4. A verdict for this display and these thresholds is reused.
    if (!endRun && cache != nullptr) {
        int version = 0, minimum = -1, recommended = -1;
        std::vector<uint8_t> storedId;
        std::string storedFailure, storedWarning;
        // A missing or different value ends the chain and leads to a new test. The size is
        // compared before std::equal, which reads as many bytes from storedId as id has.
        if (cache->ReadInteger("Version", version) && version == kVersion &&
            cache->ReadInteger("MinVidMemory", minimum) && minimum == minimumMemory &&
            cache->ReadInteger("RecVidMemory", recommended) && recommended == recommendedMemory &&
            cache->ReadBytes("DisplayGUID", storedId) && storedId.size() == id.size() &&
            std::equal(id.begin(), id.end(), storedId.begin())) {
            cache->ReadString("FailureReason", storedFailure);
            cache->ReadString("Warning", storedWarning);
            // Both results are replaced by the stored ones, including a memory warning set above.
            // A text missing from the cache stays empty.
            failureReason = storedFailure;
            warning = storedWarning;
            fresh = false;
            return;
        }
    }

    if (!endRun) {
        // 5. The card lists; a rejected card is only a warning.
        if (!CardAccepted(description)) warning = "Unsupported video card: " + description;
        // 6 and 7.
        try {
            RunTests(existing);
        } catch (const TestException& e) {
            failureReason = e.what();
        }
    }

    // 8.
    if (cache != nullptr) {
        cache->WriteInteger("Version", kVersion);
        cache->WriteInteger("MinVidMemory", minimumMemory);
        cache->WriteInteger("RecVidMemory", recommendedMemory);
        cache->WriteBytes("DisplayGUID", std::vector<uint8_t>(id.begin(), id.end()));
        cache->WriteString("FailureReason", failureReason);
        cache->WriteString("Warning", warning);
    }
}

void D3DTester::RunTests(GpuRenderer* existing) {
    // Declared before `cleanup` so that it is destroyed after it: the textures must go while their
    // renderer still exists.
    GpuRenderer own;
    GpuRenderer* gpu = existing;
    std::string detail;
    if (gpu == nullptr || !gpu->IsReady()) {
        Check(own.CreateOffscreen(detail), "CreateDevice", detail);
        gpu = &own;
    }
    // Raised for a borrowed renderer too, not only for one created here.
    ++devicesCreated;
    const GpuRenderer::Info info = gpu->Query();
    Check(info.accelerated, "CreateDevice", "the renderer \"" + info.driver + "\" is not accelerated");
    Check(info.targetTextures, "SetRenderTarget", "the renderer cannot draw into textures");
    const bool argb = std::find(info.formats.begin(), info.formats.end(), GpuFormat::ARGB8888) != info.formats.end();
    const bool argb4 = std::find(info.formats.begin(), info.formats.end(), GpuFormat::ARGB4444) != info.formats.end();
    if (!argb) {
        if (!argb4) {
            failureReason = "A4R4G4B4 and A8R8G8B8 texture formats not supported.";
            return;
        }
        warning = "A8R8G8B8 texture format not supported.";
    }
    // Runs on the early returns and on a TestException alike. The target is reset before the
    // textures are destroyed, so that a borrowed renderer is not left drawing into a dead one.
    // Errors are ignored because a destructor must not throw.
    struct Cleanup {
        D3DTester& t;
        GpuRenderer& g;
        ~Cleanup() {
            std::string ignored;
            g.SetTarget(nullptr, ignored);
            g.SetClip(nullptr, ignored);
            GpuRenderer::DestroyTexture(t.target);
            GpuRenderer::DestroyTexture(t.texture1);
            GpuRenderer::DestroyTexture(t.texture2);
            t.target = t.texture1 = t.texture2 = nullptr;
        }
    } cleanup{*this, *gpu};
    // The size must match `picture`, which receives 100 x 100 pixels from each ReadPixels.
    target = gpu->CreateTexture(GpuFormat::ARGB8888, 100, 100, true, detail);
    Check(target != nullptr, "CreateSurface (Primary)", detail);
    texture1 = gpu->CreateTexture(GpuFormat::ARGB8888, 64, 64, false, detail);
    Check(texture1 != nullptr, "CreateSurface (TextureSurface1)", detail);
    texture2 = gpu->CreateTexture(GpuFormat::ARGB8888, 64, 64, false, detail);
    Check(texture2 != nullptr, "CreateSurface (TextureSurfacd2)", detail);
    Check(gpu->SetTarget(target, detail), "SetRenderTarget", detail);
    Check(gpu->SetClip(nullptr, detail), "SetViewport", detail);

    // The enum value is the row in kBlendTests, and TEST_CLIPPING has no row there. The first
    // failure leaves the remaining tests undone.
    for (int test = TEST_ALPHA_BLEND; test <= TEST_ALPHA_MODULATED; ++test) {
        RunBlendTest(*gpu, test);
        if (!failureReason.empty()) return;
    }
    RunClipTest(*gpu);
}

// Fills each texture with one solid colour and draws them over each other on opaque black, so the
// middle of the target shows the result of the blend alone.
void D3DTester::RunBlendTest(GpuRenderer& gpu, int test) {
    const BlendTest& t = kBlendTests[test];
    std::string detail;
    std::vector<uint32_t> fill(64 * 64, t.first);
    Check(gpu.UpdateTexture(texture1, fill.data(), 64 * 4, detail), "Lock (TextureSurface1)", detail);
    fill.assign(fill.size(), t.second);
    Check(gpu.UpdateTexture(texture2, fill.data(), 64 * 4, detail), "Lock (TextureSurfacd2)", detail);
    Check(gpu.Clear(0, 0, 0, 255, detail), "Clear", detail);
    // Both quads use this blend, which differs from the table's only in the test picked by
    // DrawWrongBlendIn.
    const GpuBlend blend = test == wrongBlendTest ? WrongBlend(t.blend) : t.blend;
    static const int quad[6] = {0, 1, 2, 0, 2, 3};
    GpuVertex v[4];
    Quad(v, 0, 0, 100, 0xFFFFFFFF);
    Check(gpu.DrawTriangles(texture1, false, blend, v, 4, quad, 6, detail), "DrawPrimitive", detail);
    Quad(v, 0, 0, 100, t.vertexColor);
    Check(gpu.DrawTriangles(texture2, false, blend, v, 4, quad, 6, detail), "DrawPrimitive", detail);
    Check(gpu.ReadPixels(0, 0, 100, 100, picture.pixels.data(), detail), "Lock (Primary)", detail);
    // Only the pixels 45 to 54 in both directions are judged, far from the quad's edges.
    if (picture.CountFar(45, 45, 10, 10, t.expected, kTolerance) > 0) {
        failureReason = t.failure;
        return;
    }
    if (!picture.Uniform(45, 45, 10, 10) && warning.empty()) warning = t.notUniform;
}

// The quad is as large as the texture, so one texel falls on one pixel, but it starts at -2, -2
// and loses two rows and columns to clipping. Pixel x then shows texel x + 2, which has the same
// parity: even columns must be black. 64 - 2 = 62 pixels remain visible each way.
void D3DTester::RunClipTest(GpuRenderer& gpu) {
    std::string detail;
    std::vector<uint32_t> columns(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) columns[static_cast<size_t>(y) * 64 + x] = (x & 1) ? 0xFFFFFFFF : 0xFF000000;
    Check(gpu.UpdateTexture(texture1, columns.data(), 64 * 4, detail), "Lock (TextureSurface1)", detail);
    Check(gpu.Clear(0, 0, 0, 255, detail), "Clear", detail);
    static const int quad[6] = {0, 1, 2, 0, 2, 3};
    GpuVertex v[4];
    Quad(v, -2, -2, 64, 0xFFFFFFFF);
    Check(gpu.DrawTriangles(texture1, false, GpuBlend::Normal, v, 4, quad, 6, detail), "DrawPrimitive", detail);
    Check(gpu.ReadPixels(0, 0, 100, 100, picture.pixels.data(), detail), "Lock (Primary)", detail);
    // A clipping error never fails the card, and an earlier warning is kept.
    if (picture.CountPatternErrors(0, 0, 62, 62, kTolerance) > 0 && warning.empty()) warning = "Clip problem detected.";
}

}  // namespace Kesto
