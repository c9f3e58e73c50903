// Decides whether the graphics card is fit for the hardware drawing path:
// checks its video memory and its name, renders five small scenes with the
// blend modes the path needs into a 100 x 100 target, reads them back and
// checks them. The verdict (a failure reason, empty when passed, and a
// warning) is cached under "Test3D" in the settings, keyed by the display's
// identifier and the two memory thresholds, so later starts on the same
// display do not test again.
//
// The display device is the card's OpenGL as a short-lived context reports
// it (vendor, renderer and version strings); the 3D device is an accelerated
// renderer on a hidden window, made only when the cache has no verdict.
#pragma once

#include "platform/GpuRenderer.h"

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace Kesto {

/// The small 32-bit picture a test scene is read back into.
class D3DTestImage {
public:
    /// A black picture, `w` by `h` pixels.
    D3DTestImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
    /// Pixels of the area whose red, green and blue are further than
    /// `tolerance` (sum of squared differences) from `color` (0xRRGGBB).
    int CountFar(int x, int y, int w, int h, uint32_t color, int tolerance) const;
    /// Pixels of the area that differ from alternating columns: black at
    /// even x, white at odd x.
    int CountPatternErrors(int x, int y, int w, int h, int tolerance) const;
    /// True when every pixel of the area has the same colour.
    bool Uniform(int x, int y, int w, int h) const;

    /// Size in pixels.
    ///@{
    int width, height;
    ///@}
    /// 0xAARRGGBB pixels, rows top to bottom.
    std::vector<uint32_t> pixels;
};

/// Decides whether the graphics card is fit for the hardware drawing path:
/// checks its video memory and its name, renders five small scenes with the
/// blend modes the path needs, reads them back and checks them. The verdict
/// is cached in the settings, keyed by the display's identifier and the two
/// memory thresholds, so later starts on the same display do not test again.
class D3DTester {
public:
    /// A failed step of a test, with its reason.
    class TestException : public std::exception {
    public:
        /// Carries the reason.
        explicit TestException(std::string text) : message(std::move(text)) {}
        /// The reason.
        const char* what() const noexcept override { return message.c_str(); }

    private:
        std::string message;
    };

    /// Where the verdict is kept; the application maps it onto its settings.
    class Cache {
    public:
        virtual ~Cache() = default;
        /// Reads fail (false) when the value is missing.
        ///@{
        virtual bool ReadInteger(const std::string& name, int& value) = 0;
        virtual bool ReadString(const std::string& name, std::string& value) = 0;
        virtual bool ReadBytes(const std::string& name, std::vector<uint8_t>& value) = 0;
        virtual void WriteInteger(const std::string& name, int value) = 0;
        virtual void WriteString(const std::string& name, const std::string& value) = 0;
        virtual void WriteBytes(const std::string& name, const std::vector<uint8_t>& value) = 0;
        ///@}
    };

    /// The tests, in the order they run.
    enum Test { TEST_ALPHA_BLEND, TEST_ADDITIVE, TEST_ALPHA_ADD, TEST_ALPHA_MODULATED, TEST_CLIPPING, TEST_COUNT };

    /// Video memory below `minimumMB` fails; below `recommendedMB` warns.
    void SetVidMemoryConstraints(int minimumMB, int recommendedMB) {
        minimumMemory = minimumMB;
        recommendedMemory = recommendedMB;
    }
    /// Runs the test (nothing while a demo plays back). `existing` is a
    /// renderer to test on instead of a new one; `cache` may be null.
    void Run(GpuRenderer* existing, Cache* cache);

    /// Why the card failed; empty when it passed.
    const std::string& FailureReason() const { return failureReason; }
    /// A warning for a card that passed (little memory); empty when none.
    const std::string& Warning() const { return warning; }
    /// The verdict comes from a test run, not from the cache.
    bool IsFresh() const { return fresh; }
    /// 3D devices made by Run (0 when the cache answered).
    int DevicesCreated() const { return devicesCreated; }
    /// The card's name as its driver reports it.
    const std::string& CardDescription() const { return description; }
    /// What the driver reported, in megabytes; -1 when it did not.
    int64_t VideoMemoryMB() const { return videoMemory; }

    /// The display's 16-byte identifier from its OpenGL strings.
    static std::array<uint8_t, 16> DisplayIdentifier(const std::string& vendor, const std::string& renderer,
                                                     const std::string& version);
    /// The card check on the lists "vhwb.dat" and "vhw.dat" in the working
    /// folder; false when the card is not known to be good.
    static bool CardAccepted(const std::string& description);

    /// Test hooks: the probe's figures instead of the card's, and a test
    /// drawn with a wrong blend so that it fails.
    void OverrideProbe(const GpuRenderer::Info& info) {
        probeOverride = info;
        probeOverridden = true;
    }
    /// Draws the test with a wrong blend, so that it fails (-1 none).
    void DrawWrongBlendIn(int test) { wrongBlendTest = test; }
    /// Each test's result picture is kept for inspection.
    const D3DTestImage& LastPicture() const { return picture; }

private:
    void RunTests(GpuRenderer* existing);
    void RunBlendTest(GpuRenderer& gpu, int test);
    void RunClipTest(GpuRenderer& gpu);
    static void Check(bool ok, const std::string& call, const std::string& detail);

    int minimumMemory = 6;
    int recommendedMemory = 14;
    std::string failureReason;
    std::string warning;
    std::string description;
    bool fresh = false;
    int devicesCreated = 0;
    int64_t videoMemory = -1;
    bool probeOverridden = false;
    GpuRenderer::Info probeOverride;
    int wrongBlendTest = -1;
    D3DTestImage picture{100, 100};
    SDL_Texture* target = nullptr;
    SDL_Texture* texture1 = nullptr;
    SDL_Texture* texture2 = nullptr;
};

}  // namespace Kesto
