// Developer diagnostics, reached through the application's DebugKey once the
// developer keys are on (Ctrl+Alt+D) and always during demo playback: the
// profiler's start and report (F2), the frame-rate and mouse overlays (F3,
// F4) and the demo clock, the acceleration switch (F8), the memory report
// (F9), screenshots (F10), the image dump with its HTML page (F11) and the
// re-reading of live-tunable values (Alt+R).
//
// Files go through the file helper: into the data folder when it may be
// written, else the user's own folder.
#pragma once

#include "graphics/Rect.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ImageLib {
class Image;
}

namespace Kesto {

class DDInterface;
class Font;
class Graphics;
class Image;
class KestoAppBase;
class MemoryImage;

/// Developer diagnostics, reached through the application's DebugKey() once
/// the developer keys are on (Ctrl+Alt+D) and always during demo playback:
/// profiler, frame-rate and mouse overlays, demo clock, acceleration switch,
/// memory report, screenshots, image dump and live-tunable values. Files go
/// into the data folder when it may be written, else the user's own folder.
class Diagnostics {
public:
    /// Works for `app`, which outlives it.
    explicit Diagnostics(KestoAppBase& app);
    ~Diagnostics();
    Diagnostics(const Diagnostics&) = delete;
    Diagnostics& operator=(const Diagnostics&) = delete;

    /// The key table; true when the key was consumed (it then reaches no widget).
    bool DebugKey(int key);

    /// Called by Redraw before drawing: advances the frame-rate measurement
    /// and renders the overlay images that are due.
    void UpdateOverlays();
    /// Draws the overlays in the bottom-right corner of `screen`; the area
    /// they cover (empty when none).
    Rect DrawOverlays(Image* screen);
    /// An overlay is shown.
    bool OverlaysShown() const;

    /// The memory report's text, with CR LF line ends.
    std::string MemoryReportText() const;
    /// Saves the presented frame as "_screenshots/image<n+1>.png"; the name
    /// written, "" on failure.
    std::string TakeScreenshot();
    /// Writes every live image, its thumbnail and "_dump\imagelist.html"; the
    /// number of images written, -1 on failure.
    int DumpImages();

    /// The picture on the display as opaque 0xFFRRGGBB words: the frame the
    /// card drew while the hardware path is on, else the draw surface;
    /// null when there is none yet.
    static std::unique_ptr<ImageLib::Image> ReadScreen(DDInterface& display);

    /// Thousands separated by commas: 1234567 -> "1,234,567".
    static std::string Grouped(int64_t value);

    /// The texts of the overlays the next draw shows, from the bottom up.
    std::vector<std::string> OverlayTexts() const;

    /// The frame-rate overlay is shown.
    bool showFps = false;
    /// 0 frame rate, 1 mouse coordinates.
    int fpsMode = 0;  // 0 frame rate, 1 mouse coordinates
    /// The frame rate last measured.
    int lastFps = 0;

private:
    void RestartFrameCounter();
    void RenderText(MemoryImage& image, const std::string& text);
    // An image wide enough for `text`, made anew when its width changes.
    MemoryImage& LabelImage(std::unique_ptr<MemoryImage>& image, const std::string& text);
    // The system font the overlays are written in, made on first use.
    Font& OverlayFont();
    // `width` 0: the overlays' own width.
    MemoryImage& OverlayImage(std::unique_ptr<MemoryImage>& image, int width = 0);
    void PlayMenuSound();

    KestoAppBase& app;
    std::unique_ptr<Font> font;
    std::unique_ptr<MemoryImage> fpsImage, mouseImage, clockImage, pausedImage, desyncImage;
    std::string fpsText, clockText, desyncText;
    int desyncShown = -1;
    int framesCounted = 0;
    double measureStart = 0;
    bool measuring = false;
    double lastClockDraw = -1e9;
    bool menuSoundLoaded = false;
};

}  // namespace Kesto
