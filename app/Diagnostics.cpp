/*
 * Handles the developer keys and produces what they ask for: overlays on the picture, reports in
 * message boxes, and image files on disk. Overlays work in two steps that share the cached images:
 * UpdateOverlays renders texts into them, then DrawOverlays stacks the ones that apply onto the
 * screen, so the update has to come first for a current picture. The reports and files read the
 * application's live images and display directly. Most state here belongs to the overlays; the
 * application itself is borrowed by reference.
 */
#include "app/Diagnostics.h"

#include "app/KestoAppBase.h"
#include "fonts/SysFont.h"
#include "graphics/D3DInterface.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "graphics/ImageRegistry.h"
#include "graphics/MemoryImage.h"
#include "graphics/PixelMath.h"
#include "graphics/Surface.h"
#include "imagelib/ImageLib.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/WindowMessage.h"
#include "sound/DSoundManager.h"
#include "sound/SoundInstance.h"
#include "devtools/Profiler.h"
#include "base/StringUtil.h"
#include "widgets/WidgetManager.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <mutex>
#include <cstdio>
#include <vector>
// Last: its macros must not touch the names of the headers above.
#include "devtools/TunableValues.h"

namespace Kesto {

namespace {

// The width of the frame-rate and mouse overlays, and the least width of a label made to fit its
// text.
constexpr int kOverlayWidth = 50;
constexpr int VK_F2 = VK_F1 + 1, VK_F3 = VK_F1 + 2, VK_F4 = VK_F1 + 3, VK_F8 = VK_F1 + 7, VK_F9 = VK_F1 + 8,
              VK_F10 = VK_F1 + 9, VK_F11 = VK_F1 + 10;
// The framework's own short sound for a successful re-read (Alt+R); the last id.
constexpr unsigned kMenuSoundId = 255;

// Rounds down to whole kilobytes: 1535 bytes give "1", 2097152 bytes give "2,048".
std::string Kilobytes(int64_t bytes) { return Diagnostics::Grouped(bytes / 1024); }

}  // namespace

// While the hardware path is on the draw surface is not drawn: the card's
// frame is the picture.
std::unique_ptr<ImageLib::Image> Diagnostics::ReadScreen(DDInterface& display) {
    if (display.Is3DActive() && display.GetD3D() != nullptr) {
        const int w = display.GetWidth(), h = display.GetHeight();
        if (w <= 0 || h <= 0) return nullptr;
        auto out = std::make_unique<ImageLib::Image>(w, h);
        if (!display.GetD3D()->ReadFrame(0, 0, w, h, out->bits)) return nullptr;
        // Forces the alpha byte to 255, so the picture is opaque whatever the card left there.
        for (int i = 0; i < w * h; ++i) out->bits[i] |= 0xFF000000u;
        return out;
    }
    const std::shared_ptr<Surface> surface = display.GetDrawSurface();
    if (!surface || surface->width <= 0 || surface->height <= 0) return nullptr;
    // The surface keeps its own pixel format, so each word is split into red, green and blue and
    // packed again as an opaque 32-bit pixel.
    const PixelMath::Channels ch(surface->format);
    auto out = std::make_unique<ImageLib::Image>(surface->width, surface->height);
    for (int y = 0; y < surface->height; ++y) {
        for (int x = 0; x < surface->width; ++x) {
            const uint32_t word = surface->Get(x, y);
            out->bits[static_cast<size_t>(y) * surface->width + x] =
                PixelMath::Pack(255, ch.Read(word, 0), ch.Read(word, 1), ch.Read(word, 2));
        }
    }
    return out;
}

Diagnostics::Diagnostics(KestoAppBase& application) : app(application) {}

// Defined here because the header merely declares Font and MemoryImage, and destroying the
// unique_ptr members needs the complete types.
Diagnostics::~Diagnostics() = default;

std::string Diagnostics::Grouped(int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    if (value < 0) out.push_back('-');
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three. For 1234567 that
        // is before index 1, with six left, and before index 4, with three left; the test on i
        // prevents a leading comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// F8 to F11 are consumed even when their action fails or has nothing to work on. Alt+R and F2 to
// F4 act but return false, so the key still goes on to the widgets.
bool Diagnostics::DebugKey(int key) {
    const bool alt = app.widgetManager != nullptr && app.widgetManager->keyDown[VK_MENU];
    switch (key) {
        case 'R':
            // The order of the operands matters: without Alt nothing is re-read, and the sound
            // plays just when the re-read reports success.
            if (alt && TunableValues::Instance().RereadTunableValues()) PlayMenuSound();
            return false;
        case VK_F2: {
            Profiler& profiler = Profiler::Instance();
            // One key toggles: the first press starts profiling, the next stops it and shows the
            // report. Timing is reset on both paths.
            if (profiler.IsEnabled()) {
                profiler.StopProfiling();
                app.MessageBox(profiler.GetProfileReport(), "Perf Results", MB_OK);
            } else {
                profiler.StartProfiling();
            }
            app.ResetTiming();
            return false;
        }
        case VK_F3:
            showFps = !showFps;
            // Repaints everything, so that an overlay just switched off does not stay in the
            // picture.
            if (app.widgetManager != nullptr) app.widgetManager->InvalidateAll();
            if (showFps) RestartFrameCounter();
            return false;
        case VK_F4:
            // With the overlay showing, F4 switches between frame rate and mouse position. With it
            // hidden, F4 shows it in the mode last used.
            if (showFps) {
                fpsMode = fpsMode == 0 ? 1 : 0;
            } else {
                showFps = true;
                if (app.widgetManager != nullptr) app.widgetManager->InvalidateAll();
                RestartFrameCounter();
            }
            return false;
        case VK_F8:
            app.SwitchAccelerationFromKey();
            return true;
        case VK_F9:
            app.MessageBox(MemoryReportText(), "Memory Usage", MB_OK);
            app.ResetTiming();
            return true;
        case VK_F10:
            if (app.display != nullptr && app.display->IsInitialized()) (void)TakeScreenshot();
            app.ResetTiming();
            return true;
        case VK_F11:
            (void)DumpImages();
            app.ResetTiming();
            return true;
        default:
            return false;
    }
}

// --- overlays --------------------------------------------------------------------

void Diagnostics::RestartFrameCounter() {
    framesCounted = 0;
    // Until the first full second has been measured the overlay therefore reads "FPS: 0".
    lastFps = 0;
    measureStart = app.GetClock().GetPreciseMs();
    measuring = true;
}

bool Diagnostics::OverlaysShown() const { return showFps || app.playingDemo; }

Font& Diagnostics::OverlayFont() {
    if (!font) font = std::make_unique<SysFont>(&app, "Tahoma", 8, 0, false);
    return *font;
}

MemoryImage& Diagnostics::OverlayImage(std::unique_ptr<MemoryImage>& image, int width) {
    // Four pixels more than the font's height, for every overlay image.
    const int height = OverlayFont().GetHeight() + 4;
    // The system font draws only onto images with a display surface; one
    // made before the display had none and is made again.
    if (image && app.display != nullptr && dynamic_cast<DDImage*>(image.get()) == nullptr) image.reset();
    // An image that already exists is returned as it is, whatever width is asked for. Callers
    // whose text changes width must reset the pointer first, as LabelImage does.
    if (!image) {
        if (app.display != nullptr) image = std::make_unique<DDImage>(app.display, &app);
        else image = std::make_unique<MemoryImage>(&app);
        image->Create(width > 0 ? width : kOverlayWidth, height);
        image->MarkVolatile(true);
    }
    return *image;
}

// Uses the font member directly, so OverlayFont must have run before. The callers ensure this by
// getting their image from OverlayImage, which measures the font.
void Diagnostics::RenderText(MemoryImage& image, const std::string& text) {
    Graphics g(&image);
    g.SetColor(Color(0, 0, 0, 255));
    // The whole image is painted black first, which also wipes the previous text, since images are
    // reused.
    g.FillRect(0, 0, image.width, image.height);
    g.SetFont(font.get());
    g.SetColor(Color(255, 255, 255, 255));
    g.DrawString(text, 2, font->GetAscent());
}

MemoryImage& Diagnostics::LabelImage(std::unique_ptr<MemoryImage>& image, const std::string& text) {
    // Two pixels of margin on either side of the text, but never narrower than the standard
    // overlay.
    const int width = std::max(OverlayFont().StringWidth(text) + 4, kOverlayWidth);
    if (image && image->width != width) image.reset();
    return OverlayImage(image, width);
}

void Diagnostics::UpdateOverlays() {
    if (showFps) {
        if (fpsMode == 0) {
            // Covers an overlay switched on through the public showFps field, where no key press
            // started the measurement.
            if (!measuring) RestartFrameCounter();
            ++framesCounted;
            const double now = app.GetClock().GetPreciseMs();
            const double elapsed = now - measureStart;
            if (elapsed >= 1000) {
                // Divides by the time that really passed, which is seldom exactly a second: 90
                // frames in 1500 ms give 60.
                lastFps = static_cast<int>(std::lround(framesCounted * 1000.0 / elapsed));
                framesCounted = 0;
                measureStart = now;
            }
            fpsText = FormatText("FPS: %d", lastFps);
            RenderText(OverlayImage(fpsImage), fpsText);
        } else {
            // Without a widget manager the position reads "0,0".
            const int mx = app.widgetManager != nullptr ? app.widgetManager->mouseX : 0;
            const int my = app.widgetManager != nullptr ? app.widgetManager->mouseY : 0;
            fpsText = FormatText("%d,%d", mx, my);
            RenderText(OverlayImage(mouseImage), fpsText);
        }
    }
    if (app.playingDemo) {
        const double now = app.GetClock().GetPreciseMs();
        // The clock is redrawn no more often than the updates are due: at an updateSpeed of 2 that
        // is every 500 ms. A speed of zero or less falls back to once a second, which also avoids
        // a division by zero.
        const double every = app.updateSpeed > 0 ? 1000.0 / app.updateSpeed : 1000.0;
        if (now - lastClockDraw >= every || !clockImage) {
            lastClockDraw = now;
            // Widened to 64 bits before multiplying, so a long demo cannot overflow. Playing past
            // the end counts as zero left. With 366500 updates to go at 10 ms each, 3665 seconds
            // remain, shown as 01:01:05.
            const int64_t left = static_cast<int64_t>(std::max(0, app.demoTotalUpdates - app.updateNumber)) *
                                 app.updateIntervalMs / 1000;
            // Said in words, and the box made to fit them: a bare time was
            // read as the time played, and cut off at the window's edge.
            clockText = FormatText("Time left %02d:%02d:%02d", static_cast<int>(left / 3600),
                                   static_cast<int>((left / 60) % 60), static_cast<int>(left % 60));
            RenderText(LabelImage(clockImage, clockText), clockText);
        }
        // The text never changes, so this image is rendered once and kept.
        if (app.loopSuspended && !pausedImage) RenderText(LabelImage(pausedImage, "Paused"), "Paused");
        // A replay that went its own way says so where the viewer looks.
        if (app.desyncUpdate >= 0 && desyncShown != app.desyncUpdate) {
            desyncShown = app.desyncUpdate;
            desyncText = FormatText("demo desynchronised at update %d", app.desyncUpdate);
            // The new text may need another width, and OverlayImage would otherwise hand back the
            // old image.
            desyncImage.reset();
            RenderText(OverlayImage(desyncImage, OverlayFont().StringWidth(desyncText) + 4), desyncText);
        }
    }
}

// Stacks the overlays upwards from the bottom-right corner, each aligned to the right edge, and
// returns the rectangle enclosing them all.
Rect Diagnostics::DrawOverlays(Image* screen) {
    if (screen == nullptr) return Rect();
    Graphics g(screen);
    int bottom = screen->height;
    Rect covered;
    auto place = [&](MemoryImage* image) {
        if (image == nullptr) return;
        // On a 640 by 480 screen, two images of 50 by 17 land at y 463 and y 446, both at x 590,
        // and the covered area becomes 50 by 34.
        const int x = screen->width - image->width, y = bottom - image->height;
        g.DrawImage(image, x, y);
        const Rect r(x, y, image->width, bottom - y);
        // A width of zero means nothing has been placed yet, so the first overlay's rectangle is
        // taken as it is; later ones extend it to the union of both.
        covered = covered.width > 0 ? Rect(std::min(covered.x, r.x), std::min(covered.y, r.y),
                                           std::max(covered.x + covered.width, r.x + r.width) - std::min(covered.x, r.x),
                                           std::max(covered.y + covered.height, r.y + r.height) - std::min(covered.y, r.y))
                                    : r;
        bottom = y;
    };
    // These conditions and their order must match those in OverlayTexts, which lists the same
    // overlays as text.
    if (showFps) place(fpsMode == 0 ? fpsImage.get() : mouseImage.get());
    if (app.playingDemo) place(clockImage.get());
    if (app.playingDemo && app.loopSuspended) place(pausedImage.get());
    if (app.playingDemo && app.desyncUpdate >= 0) place(desyncImage.get());
    return covered;
}

// Returns the texts last rendered by UpdateOverlays, so before its first run an entry can be
// empty.
std::vector<std::string> Diagnostics::OverlayTexts() const {
    std::vector<std::string> texts;
    if (showFps) texts.push_back(fpsText);
    if (app.playingDemo) texts.push_back(clockText);
    if (app.playingDemo && app.loopSuspended) texts.push_back("Paused");
    if (app.playingDemo && app.desyncUpdate >= 0) texts.push_back(desyncText);
    return texts;
}

// --- reports and files -----------------------------------------------------------

std::string Diagnostics::MemoryReportText() const {
    const bool on = static_cast<const ImageRegistry&>(app).Is3DActive();
    std::string text = FormatText("3D-Mode %s (3D is %s on this system)\r\n", on ? "On" : "Off",
                                  app.AccelerationVerdict().c_str());
    text += "\r\n";
    text += "Video Memory: " + Kilobytes(app.VideoMemoryUsed()) + "/" + Kilobytes(app.VideoMemoryTotal()) + " KB\r\n";
    text += "\r\n";
    int64_t textureBytes = 0;
    int counts[4] = {0, 0, 0, 0};
    int64_t sizes[4] = {0, 0, 0, 0};
    {
        // The lock is held for the whole walk, so the set cannot change under the iteration by
        // code that takes the same lock.
        std::lock_guard<std::mutex> hold(app.liveImagesLock);
        for (MemoryImage* image : app.liveImages) {
            if (!image->textureData) continue;
            const int64_t bytes = image->textureData->MemoryUsage();
            textureBytes += bytes;
            // Clamped because it indexes the two arrays: a format below 0 is counted in the first
            // row, one above 3 in the last.
            const int format = std::clamp(image->textureData->PixelFormatIndex(), 0, 3);
            ++counts[format];
            sizes[format] += bytes;
        }
    }
    text += "Texture Memory: " + Kilobytes(textureBytes) + " KB\r\n";
    const char* names[4] = {"A8R8G8B8", "A4R4G4B4", "R5G6B5", "Palette8"};
    // Each size is rounded down by itself, so the four rows can add up to slightly less than the
    // total above.
    for (int i = 0; i < 4; ++i) text += FormatText("%s: %d - %s KB\r\n", names[i], counts[i], Kilobytes(sizes[i]).c_str());
    return text;
}

std::string Diagnostics::TakeScreenshot() {
    if (app.display == nullptr) return {};
    const std::unique_ptr<ImageLib::Image> picture = ReadScreen(*app.display);
    if (!picture) return {};
    if (!FileSystem::MakeDirectories("_screenshots")) return {};
    // Numbering continues after the highest file present and leaves gaps alone: with image1.png
    // and image3.png in the folder, the next is image4.png.
    int highest = 0;
    for (const std::string& name : FileSystem::ListFolder("_screenshots")) {
        // Nine is the length of "image" plus ".png", so a name must be longer to have a number
        // between them. In "image12.png", 11 characters long, the two from offset 5 are parsed;
        // names whose middle part is no number are skipped.
        if (name.size() <= 9 || name.compare(0, 5, "image") != 0 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
        int n = 0;
        if (ParseInteger(name.substr(5, name.size() - 9), n)) highest = std::max(highest, n);
    }
    const std::string path = "_screenshots/image" + std::to_string(highest + 1) + ".png";
    if (ImageLib::WritePng(FileSystem::WritePath(path), *picture)) return path;
    // The reason comes from errno, so no other call that could change it belongs between the
    // failed write and this line.
    std::fprintf(stderr, "screenshot: cannot write %s: %s\n", path.c_str(), FileSystem::WriteErrorText(errno).c_str());
    return {};
}

int Diagnostics::DumpImages() {
    if (!FileSystem::MakeDirectories("_dump")) return -1;
    std::vector<MemoryImage*> images;
    {
        std::lock_guard<std::mutex> hold(app.liveImagesLock);
        images.assign(app.liveImages.begin(), app.liveImages.end());
    }
    // A steady order: by size, then by address.
    std::sort(images.begin(), images.end(), [](const MemoryImage* a, const MemoryImage* b) {
        if (a->width * a->height != b->width * b->height) return a->width * a->height > b->width * b->height;
        return a < b;
    });
    std::string rows;
    int64_t total = 0, totals[7] = {0, 0, 0, 0, 0, 0, 0};
    int written = 0;
    for (size_t index = 0; index < images.size(); ++index) {
        MemoryImage* image = images[index];
        // Images without a size or without pixels are left out of both the files and the totals.
        if (image->width <= 0 || image->height <= 0) continue;
        const uint32_t* pixels = image->GetPixels();
        if (pixels == nullptr) continue;
        ImageLib::Image full(image->width, image->height);
        std::copy(pixels, pixels + static_cast<size_t>(image->width) * image->height, full.bits);
        ImageLib::Image thumb(64, 64);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                // Samples at the centre of each thumbnail pixel, stretching the image to a square:
                // at a width of 128, column 0 reads source column 1 and column 63 reads 127.
                // Smaller images repeat pixels, and the minimum keeps the index inside the image.
                const int sx = std::min(image->width - 1, static_cast<int>((x + 0.5) * image->width / 64));
                const int sy = std::min(image->height - 1, static_cast<int>((y + 0.5) * image->height / 64));
                thumb.bits[y * 64 + x] = pixels[static_cast<size_t>(sy) * image->width + sx];
            }
        }
        // Numbered by images written rather than by index, so skipped images leave no gaps in the
        // file names.
        const std::string imageName = FormatText("img%04d.png", written);
        const std::string thumbName = FormatText("thumb%04d.jpg", written);
        for (const std::string& name : {imageName, thumbName}) {
            const std::string path = FileSystem::WritePath("_dump/" + name);
            const bool ok = name == imageName ? ImageLib::WritePng(path, full) : ImageLib::WriteJpeg(path, thumb);
            if (!ok) {
                std::fprintf(stderr, "image dump: cannot write %s: %s\n", path.c_str(),
                             FileSystem::WriteErrorText(errno).c_str());
                // Gives up at the first failed write. Files already written stay, and the page is
                // not written.
                return -1;
            }
        }
        const int64_t count = static_cast<int64_t>(image->width) * image->height;
        // One entry per memory column of the page, in the order of its headings from Bits to RLE
        // Additive; a new part needs a heading, a larger array and larger totals. The entries are
        // worked out from the image's size or asked from its parts, and absent forms count as
        // zero.
        const int64_t parts[7] = {
            image->bits ? count * 4 : 0,
            image->HasPaletteForm() ? count + 1024 : 0,
            image->MemoryUsage() - image->MemoryImage::MemoryUsage(),  // the surface, for display images
            image->textureData ? image->textureData->MemoryUsage() : 0,
            image->premultipliedPixels ? count * 4 : 0,
            image->alphaRuns ? count : 0,
            image->additiveRuns ? count : 0};
        const int64_t bytes = image->MemoryUsage();
        total += bytes;
        rows += "<tr><td><a href=\"" + imageName + "\"><img src=\"" + thumbName + "\" width=\"64\" height=\"64\" alt=\"" +
                imageName + "\"></a></td><td>" +
                FormatText("%d x %d<BR>%s bytes", image->width, image->height, Grouped(bytes).c_str()) + "</td>";
        for (int i = 0; i < 7; ++i) {
            totals[i] += parts[i];
            rows += "<td>" + Grouped(parts[i]) + "</td>";
        }
        std::string flags;
        if (image->isVolatile) flags += "Volatile ";
        if (image->forcedMode) flags += "Forced ";
        if (image->hasAlpha) flags += "HasAlpha ";
        if (image->hasTrans) flags += "HasTrans ";
        rows += "<td>" + Trim(flags) + "</td></tr>\n";
        ++written;
    }
    // Put together after the loop, because the heading shows the total before the rows.
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Image Dump</title></head><body>\n";
    page += "<h1>Total Image Allocation: " + Grouped(total) + " bytes</h1>\n";
    page += "<table border=\"1\">\n<tr><th>Image</th><th>Size</th><th>Bits</th><th>Palette</th><th>Surface</th>"
            "<th>Texture</th><th>Native Alpha</th><th>RLE Alpha</th><th>RLE Additive</th><th>Flags</th></tr>\n";
    page += rows;
    page += "<tr><td>Total</td><td>" + FormatText("%d images<BR>%s bytes", written, Grouped(total).c_str()) + "</td>";
    for (int64_t part : totals) page += "<td>" + Grouped(part) + "</td>";
    page += "<td></td></tr>\n</table>\n</body></html>\n";
    // Until this write succeeds the dump counts as failed, even though the image files are already
    // there.
    if (!FileSystem::WriteFileAtomically("_dump\\imagelist.html", page.data(), page.size())) return -1;
    return written;
}

// --- the framework's own sound ---------------------------------------------------

void Diagnostics::PlayMenuSound() {
    // Any other kind of sound manager, or none at all, leaves the key silent.
    auto* sounds = dynamic_cast<DSoundManager*>(app.soundManager);
    if (sounds == nullptr) return;
    if (!menuSoundLoaded) {
        // Two short rising notes, made here: the program needs no file for them.
        auto sound = std::make_shared<SoundBuffer>();
        sound->channels = 1;
        sound->bitsPerSample = 16;
        sound->samplesPerSecond = 22050;
        // An eighth of a second, 2756 frames: the first 1378 sound at 880 Hz, the rest at 1320 Hz.
        const int frames = 22050 / 8;
        for (int i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / 22050;
            const double f = i < frames / 2 ? 880.0 : 1320.0;
            // The remainder restarts the decay every sixteenth of a second, about where the pitch
            // changes, so each note has its own attack. The factor 0.3 keeps the peak below 9831,
            // well inside 16 bits.
            const double v = 0.3 * std::sin(2 * 3.14159265358979 * f * t) * std::exp(-18.0 * std::fmod(t, 1.0 / 16));
            const auto sample = static_cast<int16_t>(v * 32767);
            // Each 16-bit sample is stored low byte first.
            sound->data.push_back(static_cast<uint8_t>(sample & 0xFF));
            sound->data.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
        }
        // Keeps the outcome of the load, so a failed one is tried again at the next call, while a
        // loaded sound is reused.
        menuSoundLoaded = sounds->LoadSoundFromMemory(kMenuSoundId, sound);
    }
    if (SoundInstance* instance = sounds->CreateInstance(kMenuSoundId)) instance->Play(false, true);
}

}  // namespace Kesto
