// Recording where drawing goes, and turning two recordings into the few
// rectangles a repaint must cover.
#include "graphics/DrawRecorder.h"

#include "graphics/DDImage.h"
#include "graphics/MemoryImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace Kesto {

namespace {

enum class Op : uint64_t {
    FillRect = 1,
    DrawRect,
    ClearRect,
    DrawLine,
    FillSpans,
    Blit,
    BlitAtFloat,
    BlitRotated,
    BlitStretched,
    BlitMirrored,
    BlitStretchedMirrored,
};

int64_t Area(const Rect& r) { return r.IsEmpty() ? 0 : static_cast<int64_t>(r.width) * r.height; }

// The pixels between two corners given as real numbers, with `pad` pixels
// around for filtering and rounding; held to a range no drawing reaches so
// that wild coordinates cannot overflow.
Rect Around(double left, double top, double right, double bottom, int pad) {
    static constexpr double kFar = 1 << 24;
    auto clamp = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -kFar, kFar); };
    const int l = static_cast<int>(std::floor(clamp(left))) - pad;
    const int t = static_cast<int>(std::floor(clamp(top))) - pad;
    const int r = static_cast<int>(std::ceil(clamp(right))) + pad;
    const int b = static_cast<int>(std::ceil(clamp(bottom))) + pad;
    return Rect(l, t, r - l, b - t);
}

}  // namespace

DrawRecorder::DrawRecorder(int w, int h) {
    width = w;
    height = h;
}

uint64_t DrawRecorder::Mix(uint64_t h, uint64_t value) {
    // splitmix64's finaliser over the running key and the value.
    uint64_t z = h ^ (value + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint64_t DrawRecorder::MixFloat(uint64_t h, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Mix(h, bits);
}

uint64_t DrawRecorder::MixRect(uint64_t h, const Rect& r) {
    h = Mix(h, static_cast<uint32_t>(r.x) | (static_cast<uint64_t>(static_cast<uint32_t>(r.y)) << 32));
    return Mix(h, static_cast<uint32_t>(r.width) | (static_cast<uint64_t>(static_cast<uint32_t>(r.height)) << 32));
}

uint64_t DrawRecorder::MixColor(uint64_t h, const Color& c) {
    h = Mix(h, static_cast<uint32_t>(c.red) | (static_cast<uint64_t>(static_cast<uint32_t>(c.green)) << 32));
    return Mix(h, static_cast<uint32_t>(c.blue) | (static_cast<uint64_t>(static_cast<uint32_t>(c.alpha)) << 32));
}

uint64_t DrawRecorder::SourceKey(const Image* source) {
    if (const auto* memory = dynamic_cast<const MemoryImage*>(source)) {
        // A display image drawn on as a surface is stamped by each draw, so
        // its stamp is as good as a memory image's.
        return Mix(memory->contentStamp, static_cast<uint64_t>(memory->width) << 32 | static_cast<uint32_t>(memory->height));
    }
    // Nothing says when these pixels change: never the same twice.
    static std::atomic<uint64_t> unknown{1};
    return Mix(0xF00D, unknown.fetch_add(1, std::memory_order_relaxed));
}

void DrawRecorder::Note(const Rect& painted, uint64_t key, bool clipSensitive, const Rect& extent) {
    if (painted.IsEmpty()) return;
    entries.push_back(Entry{painted, clipSensitive ? painted.Union(extent) : painted, key, clipSensitive});
}

void DrawRecorder::NoteExact(const Rect& painted, uint64_t key) { Note(painted, key); }

void DrawRecorder::NoteClipped(const Rect& whole, const Rect& clip, uint64_t key) {
    const Rect shown = whole.Intersection(clip).Intersection(Rect(0, 0, width, height));
    if (shown.IsEmpty()) return;
    // The clip is part of what the pixels depend on.
    Note(shown, MixRect(key, clip), true, whole);
}

void DrawRecorder::NoteWholeLine(double x1, double y1, double x2, double y2) {
    wholeLine = Around(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), 2);
    hasWholeLine = true;
}

void DrawRecorder::FillRect(const Rect& rect, const Color& color, int mode) {
    NoteExact(rect, MixColor(Mix(MixRect(static_cast<uint64_t>(Op::FillRect), rect), mode), color));
}

void DrawRecorder::DrawRect(const Rect& rect, const Color& color, int mode) {
    const Rect covered(rect.x, rect.y, rect.width + 1, rect.height + 1);
    NoteExact(covered, MixColor(Mix(MixRect(static_cast<uint64_t>(Op::DrawRect), rect), mode), color));
}

void DrawRecorder::ClearRect(const Rect& rect) { NoteExact(rect, MixRect(static_cast<uint64_t>(Op::ClearRect), rect)); }

void DrawRecorder::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int mode) {
    uint64_t key = static_cast<uint64_t>(Op::DrawLine);
    key = MixFloat(MixFloat(MixFloat(MixFloat(key, x1), y1), x2), y2);
    key = MixColor(Mix(key, mode), color);
    const Rect painted = Around(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), 2)
                             .Intersection(Rect(0, 0, width, height));
    Note(painted, hasWholeLine ? MixRect(key, wholeLine) : key, true, hasWholeLine ? wholeLine : painted);
    hasWholeLine = false;
}

void DrawRecorder::FillSpans(const Span* spans, int count, const Color& color, int mode) {
    uint64_t key = MixColor(Mix(static_cast<uint64_t>(Op::FillSpans), mode), color);
    Rect covered;
    for (int i = 0; i < count; ++i) {
        const Rect run(spans[i].x, spans[i].y, spans[i].length, 1);
        key = MixRect(key, run);
        covered = covered.Union(run);
    }
    NoteExact(covered.Intersection(Rect(0, 0, width, height)), key);
}

void DrawRecorder::Blit(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode) {
    NoteBlit(static_cast<uint64_t>(Op::Blit), source, x, y, sourceRect, color, mode);
}

void DrawRecorder::BlitMirrored(Image* source, int x, int y, const Rect& sourceRect, const Color& color, int mode) {
    NoteBlit(static_cast<uint64_t>(Op::BlitMirrored), source, x, y, sourceRect, color, mode);
}

void DrawRecorder::NoteBlit(uint64_t op, Image* source, int x, int y, const Rect& sourceRect, const Color& color,
                            int mode) {
    uint64_t key = Mix(op, SourceKey(source));
    key = Mix(key, static_cast<uint32_t>(x) | static_cast<uint64_t>(static_cast<uint32_t>(y)) << 32);
    key = MixColor(Mix(MixRect(key, sourceRect), mode), color);
    NoteExact(Rect(x, y, sourceRect.width, sourceRect.height).Intersection(Rect(0, 0, width, height)), key);
}

void DrawRecorder::BlitAtFloat(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip,
                               const Color& color, int mode) {
    uint64_t key = Mix(static_cast<uint64_t>(Op::BlitAtFloat), SourceKey(source));
    key = MixColor(Mix(MixRect(MixFloat(MixFloat(key, x), y), sourceRect), mode), color);
    NoteClipped(Around(x, y, static_cast<double>(x) + sourceRect.width, static_cast<double>(y) + sourceRect.height, 2),
                clip, key);
}

void DrawRecorder::BlitRotated(Image* source, float x, float y, const Rect& sourceRect, const Rect& clip,
                               const Color& color, int mode, double angle, double centerX, double centerY) {
    uint64_t key = Mix(static_cast<uint64_t>(Op::BlitRotated), SourceKey(source));
    key = MixFloat(MixFloat(MixFloat(MixFloat(MixFloat(key, x), y), angle), centerX), centerY);
    key = MixColor(Mix(MixRect(key, sourceRect), mode), color);
    // The turned corners, as the renderer places them.
    const double c = std::cos(angle), s = std::sin(angle);
    double left = std::numeric_limits<double>::max(), top = left;
    double right = std::numeric_limits<double>::lowest(), bottom = right;
    for (const auto& [px, py] : {std::pair{0.0, 0.0}, std::pair{1.0, 0.0}, std::pair{0.0, 1.0}, std::pair{1.0, 1.0}}) {
        const double u = px * sourceRect.width - centerX, v = py * sourceRect.height - centerY;
        const double X = x + centerX + u * c + v * s;
        const double Y = y + centerY - u * s + v * c;
        left = std::min(left, X);
        right = std::max(right, X);
        top = std::min(top, Y);
        bottom = std::max(bottom, Y);
    }
    NoteClipped(Around(left, top, right, bottom, 2), clip, key);
}

void DrawRecorder::BlitStretched(Image* source, const Rect& destRect, const Rect& sourceRect, const Rect& clip,
                                 const Color& color, int mode, bool fast) {
    NoteStretched(static_cast<uint64_t>(Op::BlitStretched), source, destRect, sourceRect, clip, color, mode, fast);
}

void DrawRecorder::BlitStretchedMirrored(Image* source, const Rect& destRect, const Rect& sourceRect,
                                         const Rect& clip, const Color& color, int mode, bool fast) {
    NoteStretched(static_cast<uint64_t>(Op::BlitStretchedMirrored), source, destRect, sourceRect, clip, color, mode,
                  fast);
}

void DrawRecorder::NoteStretched(uint64_t op, Image* source, const Rect& destRect, const Rect& sourceRect,
                                 const Rect& clip, const Color& color, int mode, bool fast) {
    uint64_t key = Mix(op, SourceKey(source));
    key = MixColor(Mix(Mix(MixRect(MixRect(key, destRect), sourceRect), mode), fast), color);
    NoteClipped(Rect(destRect.x - 1, destRect.y - 1, destRect.width + 2, destRect.height + 2), clip, key);
}

std::vector<Rect> DrawRecorder::ChangedAreas(const std::vector<Entry>& before, const std::vector<Entry>& after,
                                             const std::vector<Rect>& extra, const Rect& bounds) {
    // Entry by entry: where one differs, both its old and its new pixels
    // are in question; a drawing that gained or lost entries puts all the
    // entries past the shorter one in question.
    std::vector<Rect> changed = extra;
    const size_t common = std::min(before.size(), after.size());
    for (size_t i = 0; i < common; ++i) {
        if (before[i] == after[i]) continue;
        changed.push_back(before[i].painted);
        changed.push_back(after[i].painted);
    }
    for (size_t i = common; i < before.size(); ++i) changed.push_back(before[i].painted);
    for (size_t i = common; i < after.size(); ++i) changed.push_back(after[i].painted);

    // Coarse tiles join the many small areas (sparks, glyphs) into a few
    // runs, and runs of the same columns in following tile rows into one
    // rectangle.
    constexpr int kTile = 32;
    if (bounds.IsEmpty()) return {};
    const int columns = (bounds.width + kTile - 1) / kTile, rows = (bounds.height + kTile - 1) / kTile;
    std::vector<uint8_t> marked(static_cast<size_t>(columns) * rows, 0);
    bool any = false;
    for (const Rect& area : changed) {
        const Rect r = area.Intersection(bounds);
        if (r.IsEmpty()) continue;
        any = true;
        const int c0 = (r.x - bounds.x) / kTile, c1 = (r.x + r.width - 1 - bounds.x) / kTile;
        const int r0 = (r.y - bounds.y) / kTile, r1 = (r.y + r.height - 1 - bounds.y) / kTile;
        for (int row = r0; row <= r1; ++row) std::fill_n(&marked[static_cast<size_t>(row) * columns + c0], c1 - c0 + 1, 1);
    }
    if (!any) return {};

    std::vector<Rect> areas;
    std::vector<size_t> open;  // areas whose last tile row is the previous one
    for (int row = 0; row < rows; ++row) {
        std::vector<size_t> stillOpen;
        for (int c = 0; c < columns;) {
            if (!marked[static_cast<size_t>(row) * columns + c]) {
                ++c;
                continue;
            }
            int end = c;
            while (end < columns && marked[static_cast<size_t>(row) * columns + end]) ++end;
            const Rect run(bounds.x + c * kTile, bounds.y + row * kTile, (end - c) * kTile, kTile);
            bool extended = false;
            for (size_t index : open) {
                Rect& above = areas[index];
                if (above.x == run.x && above.width == run.width) {
                    above.height += kTile;
                    stillOpen.push_back(index);
                    extended = true;
                    break;
                }
            }
            if (!extended) {
                stillOpen.push_back(areas.size());
                areas.push_back(run);
            }
            c = end;
        }
        open = std::move(stillOpen);
    }

    // Changes scattered over most tiles: joining them pairwise would cost
    // more than repainting, and they would end up covering nearly all.
    if (areas.size() > 4 * kMaxAreas) return {bounds};

    // Every area holds the whole extent of each clip-sensitive entry it
    // touches (old entries are not drawn again, so only the new ones), and no two areas overlap (a pixel repainted twice
    // would be blended twice by translucent drawing); while too many remain,
    // the two whose join adds least are joined.
    auto grow = [&](Rect& area) {
        bool grew = false;
        for (const Entry& e : after) {
            if (!e.clipSensitive || !area.Overlaps(e.painted) || area.Holds(e.extent)) continue;
            area = area.Union(e.extent);
            grew = true;
        }
        return grew;
    };
    for (bool changedSome = true; changedSome;) {
        changedSome = false;
        for (Rect& area : areas) {
            // Repeated until it stops growing: a grown area may touch more.
            while (grow(area)) changedSome = true;
        }
        for (size_t i = 0; i < areas.size(); ++i) {
            for (size_t j = i + 1; j < areas.size();) {
                if (areas[i].Overlaps(areas[j])) {
                    areas[i] = areas[i].Union(areas[j]);
                    areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(j));
                    changedSome = true;
                    j = i + 1;
                } else {
                    ++j;
                }
            }
        }
        if (areas.size() > kMaxAreas) {
            size_t bestI = 0, bestJ = 1;
            int64_t best = std::numeric_limits<int64_t>::max();
            for (size_t i = 0; i < areas.size(); ++i) {
                for (size_t j = i + 1; j < areas.size(); ++j) {
                    const int64_t added = Area(areas[i].Union(areas[j])) - Area(areas[i]) - Area(areas[j]);
                    if (added < best) {
                        best = added;
                        bestI = i;
                        bestJ = j;
                    }
                }
            }
            areas[bestI] = areas[bestI].Union(areas[bestJ]);
            areas.erase(areas.begin() + static_cast<std::ptrdiff_t>(bestJ));
            changedSome = true;
        }
    }
    return areas;
}

}  // namespace Kesto
