// Fast routines: the same pixels as the plain routines, reached through run
// tables, premultiplied native words and wide arithmetic. AVX2 kernels are
// chosen at run time when the processor has AVX2 (one binary for any
// x86-64), and the arithmetic-bound ones have AVX-512 twins taken where it
// has AVX-512BW; otherwise scalar kernels with the same formulas run. Each routine
// is registered beside the plain routine it must equal; the renderer tests
// compare the two over randomised inputs.
//
// Exact integer division in the vector kernels: x / 255 for x < 66052 is
// (x * 32897) >> 23, and n / d for n <= 65025, d in 1..255 is the truncated
// single-precision quotient (the rounding error stays below the distance to
// the next integer).
//
// Sections: span kernels (scalar, AVX2, AVX-512); memory blits; surface blits;
// rotation; registration.
#include "graphics/MemoryImage.h"
#include "graphics/PixelMath.h"
#include "graphics/RenderCores.h"
#include "graphics/SoftwareRenderer.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace Kesto::FastRoutines {

using namespace PixelMath;

namespace {

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

std::atomic<bool> avx512Enabled{true};

bool HasAvx512() {
    return Avx512Available() && avx512Enabled.load(std::memory_order_relaxed);
}

bool TintInRange(const Color& t) {
    auto ok = [](int32_t v) { return v >= 0 && v <= 255; };
    return ok(t.red) && ok(t.green) && ok(t.blue) && ok(t.alpha);
}

// --- scalar span kernels ---------------------------------------------------------

void OverOpaqueScalar(const uint32_t* s, uint32_t* d, int n) {
    for (int i = 0; i < n; ++i) d[i] = OverOpaque(s[i], d[i]);
}

void CompositeScalar(const uint32_t* s, uint32_t* d, int n) {
    for (int i = 0; i < n; ++i)
        if (A(s[i]) != 0) d[i] = Composite(s[i], d[i]);
}

void TintedScalar(const uint32_t* s, uint32_t* d, int n, const Color& t) {
    for (int i = 0; i < n; ++i) {
        uint32_t out;
        if (CompositeTinted(s[i], d[i], t, out)) d[i] = out;
    }
}

void AdditiveScalar(const uint32_t* s, uint32_t* d, int n, const AdditiveAmounts& amounts) {
    const uint8_t* s8 = SoftwareRenderer::Saturate8();
    for (int i = 0; i < n; ++i) d[i] = amounts.Apply(s8, s[i], d[i]);
}

// Premultiplied "over" onto an 8-8-8 surface (fields at 16, 8, 0).
void SurfaceOverScalar(const uint32_t* p, uint32_t* d, int n) {
    for (int i = 0; i < n; ++i) {
        const uint32_t ia = 256 - (p[i] >> 24);
        d[i] = ((p[i] & 0xFF0000u) + ((((d[i] & 0xFF0000u) * ia) >> 8) & 0xFF0000u)) |
               ((p[i] & 0xFF00u) + ((((d[i] & 0xFF00u) * ia) >> 8) & 0xFF00u)) |
               ((p[i] & 0xFFu) + ((((d[i] & 0xFFu) * ia) >> 8) & 0xFFu));
    }
}

// Premultiplied "over" onto a 5-6-5 surface with a white tint: each field
// is the source's plus the destination's scaled by 256 - a.
void Surface565OverScalar(const uint32_t* p, uint16_t* d, int n) {
    for (int i = 0; i < n; ++i) {
        const uint32_t a = p[i] >> 24;
        if (a == 0) continue;
        uint32_t out = 0;
        for (const uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) out += (p[i] & m) + ((((d[i] & m) * (256 - a)) >> 8) & m);
        d[i] = static_cast<uint16_t>(out);
    }
}

// Premultiplies and composites in one pass onto an 8-8-8 surface, from the
// image's own 0xAARRGGBB words: for a source whose pixels changed since it
// was last drawn, building the premultiplied copy and the run table first
// costs more than the blit itself. The sum is exact for every alpha (0 keeps
// the destination, 255 gives the source), and the unused top byte comes out
// as the run-based blit leaves it: kept under transparent pixels, 0xFF under
// opaque ones (their premultiplied word is copied), 0 under the rest.
inline uint32_t FreshOverPixel(uint32_t s, uint32_t d) {
    const uint32_t a = s >> 24, m = a + 1, ia = 256 - a;
    auto channel = [&](int shift) {
        return (((((s >> shift) & 0xFFu) * m) >> 8) + ((((d >> shift) & 0xFFu) * ia) >> 8)) << shift;
    };
    const uint32_t top = a == 0 ? (d & 0xFF000000u) : a == 255 ? 0xFF000000u : 0u;
    return channel(16) | channel(8) | channel(0) | top;
}

// --- AVX2 span kernels --------------------------------------------------------------

#define KESTO_AVX2 __attribute__((target("avx2")))

// The shuffle that puts each pixel's alpha, zero-extended, into both 16-bit
// halves of its 32-bit lane.
KESTO_AVX2 inline __m256i AlphaToHalves() {
    return _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1, 3, -1, 3, -1, 7, -1, 7, -1, 11,
                            -1, 11, -1, 15, -1, 15, -1);
}

KESTO_AVX2 void OverOpaqueAvx2(const uint32_t* s, uint32_t* d, int n) {
    // Red and blue, then green and alpha, sit in the two 16-bit halves of
    // each pixel, so one vector carries eight pixels without unpacking (a
    // 16-bit shift by 8 leaves green and alpha already zero-extended).
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i alphaToHalves = AlphaToHalves();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i a = _mm256_shuffle_epi8(sv, alphaToHalves);
        const __m256i ia = _mm256_sub_epi16(c256, a);
        const __m256i saRB = _mm256_mullo_epi16(_mm256_and_si256(sv, low), a);
        const __m256i dbRB = _mm256_mullo_epi16(_mm256_and_si256(dv, low), ia);
        const __m256i saG = _mm256_mullo_epi16(_mm256_srli_epi16(sv, 8), a);
        const __m256i dbG = _mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), ia);
        const __m256i summedRB = _mm256_srli_epi16(_mm256_add_epi16(saRB, dbRB), 8);
        const __m256i separateRB = _mm256_add_epi16(_mm256_srli_epi16(saRB, 8), _mm256_srli_epi16(dbRB, 8));
        const __m256i rb = _mm256_blend_epi16(summedRB, separateRB, 0x55);  // blue divides each product alone
        const __m256i g = _mm256_and_si256(_mm256_add_epi16(saG, dbG), _mm256_set1_epi32(0x0000FF00));
        const __m256i out = _mm256_or_si256(_mm256_or_si256(rb, g), opaque);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    _mm256_zeroupper();  // the scalar tail and later SSE code must not pay for dirty upper halves
    OverOpaqueScalar(s + i, d + i, n - i);
}

KESTO_AVX2 inline __m256i Div255(__m256i x) { return _mm256_srli_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(32897)), 23); }

KESTO_AVX2 inline __m256i DivExact(__m256i n, __m256i d) {
    return _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), _mm256_cvtepi32_ps(d)));
}

KESTO_AVX2 inline __m256i Channel(__m256i v, int shift) {
    return _mm256_and_si256(_mm256_srli_epi32(v, shift), _mm256_set1_epi32(0xFF));
}

KESTO_AVX2 inline __m256i PackArgb(__m256i a, __m256i r, __m256i g, __m256i b) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a, 24), _mm256_slli_epi32(r, 16)),
                           _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
}

// x / 255 for x <= 65535 held in the low half of each 32-bit lane.
KESTO_AVX2 inline __m256i Div255Low(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(32897))), 7);
}

// The "over" of two weights per pixel in 16-bit halves: red and green take
// (s * w + d * iw) / 256, blue (s * w) / 256 + (d * iw) / 256. sRB/dRB hold
// blue and red, sG/dG green (and alpha, discarded).
KESTO_AVX2 inline __m256i BlendHalves(__m256i sRB, __m256i sG, __m256i dRB, __m256i dG, __m256i w2, __m256i iw2) {
    const __m256i saRB = _mm256_mullo_epi16(sRB, w2), dbRB = _mm256_mullo_epi16(dRB, iw2);
    const __m256i saG = _mm256_mullo_epi16(sG, w2), dbG = _mm256_mullo_epi16(dG, iw2);
    const __m256i summedRB = _mm256_srli_epi16(_mm256_add_epi16(saRB, dbRB), 8);
    const __m256i separateRB = _mm256_add_epi16(_mm256_srli_epi16(saRB, 8), _mm256_srli_epi16(dbRB, 8));
    const __m256i rb = _mm256_blend_epi16(summedRB, separateRB, 0x55);
    const __m256i g = _mm256_and_si256(_mm256_add_epi16(saG, dbG), _mm256_set1_epi32(0x0000FF00));
    return _mm256_or_si256(rb, g);
}

KESTO_AVX2 void CompositeAvx2(const uint32_t* s, uint32_t* d, int n) {
    const __m256i c255 = _mm256_set1_epi32(255), c256 = _mm256_set1_epi16(256), zero = _mm256_setzero_si256();
    const __m256i low = _mm256_set1_epi32(0x00FF00FF), one = _mm256_set1_epi32(1);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i a = _mm256_srli_epi32(sv, 24);
        const __m256i skip = _mm256_cmpeq_epi32(a, zero);
        const int skipped = _mm256_movemask_epi8(skip);
        if (skipped == -1) continue;
        const __m256i dA = _mm256_srli_epi32(dv, 24);
        __m256i outA = c255, w = a;  // an opaque destination keeps alpha 255 and takes w = a
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(dA, c255)) != -1) {
            outA = _mm256_add_epi32(dA, Div255Low(_mm256_mullo_epi16(_mm256_sub_epi32(c255, dA), a)));
            w = DivExact(_mm256_mullo_epi16(a, c255), _mm256_max_epi32(outA, one));
        }
        const __m256i w2 = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
        const __m256i iw2 = _mm256_sub_epi16(c256, w2);
        const __m256i colour = BlendHalves(_mm256_and_si256(sv, low), _mm256_srli_epi16(sv, 8),
                                           _mm256_and_si256(dv, low), _mm256_srli_epi16(dv, 8), w2, iw2);
        __m256i out = _mm256_or_si256(colour, _mm256_slli_epi32(outA, 24));
        if (skipped != 0) out = _mm256_blendv_epi8(out, dv, skip);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    _mm256_zeroupper();  // the scalar tail and later SSE code must not pay for dirty upper halves
    CompositeScalar(s + i, d + i, n - i);
}

KESTO_AVX2 void TintedAvx2(const uint32_t* s, uint32_t* d, int n, const Color& t) {
    const __m256i c255 = _mm256_set1_epi32(255), c256 = _mm256_set1_epi16(256), zero = _mm256_setzero_si256();
    const __m256i low = _mm256_set1_epi32(0x00FF00FF), one = _mm256_set1_epi32(1);
    const __m256i ta = _mm256_set1_epi32(t.alpha);
    const __m256i tRB = _mm256_set1_epi32(t.blue | (t.red << 16)), tG = _mm256_set1_epi32(t.green);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i a = Div255Low(_mm256_mullo_epi16(ta, _mm256_srli_epi32(sv, 24)));
        const __m256i skip = _mm256_cmpeq_epi32(a, zero);
        const int skipped = _mm256_movemask_epi8(skip);
        if (skipped == -1) continue;
        const __m256i dA = _mm256_srli_epi32(dv, 24);
        __m256i outA = c255, w = a;  // an opaque destination keeps alpha 255 and takes w = a'
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(dA, c255)) != -1) {
            outA = _mm256_add_epi32(dA, Div255Low(_mm256_mullo_epi16(_mm256_sub_epi32(c255, dA), a)));
            w = DivExact(_mm256_mullo_epi16(a, c255), _mm256_max_epi32(outA, one));
        }
        const __m256i w2 = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
        const __m256i iw2 = _mm256_sub_epi16(c256, w2);
        const __m256i w8 = _mm256_slli_epi16(w2, 8);
        // P = (s * T * w) / 256 per channel; red and green take (P + d * iw) / 256,
        // blue P / 256 + (d * iw) / 256.
        const __m256i pRB = _mm256_mulhi_epu16(_mm256_mullo_epi16(_mm256_and_si256(sv, low), tRB), w8);
        const __m256i pG = _mm256_mulhi_epu16(_mm256_mullo_epi16(_mm256_srli_epi16(sv, 8), tG), w8);
        const __m256i dRB = _mm256_mullo_epi16(_mm256_and_si256(dv, low), iw2);
        const __m256i dG = _mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), iw2);
        const __m256i summedRB = _mm256_srli_epi16(_mm256_add_epi16(pRB, dRB), 8);
        const __m256i separateRB = _mm256_add_epi16(_mm256_srli_epi16(pRB, 8), _mm256_srli_epi16(dRB, 8));
        const __m256i rb = _mm256_blend_epi16(summedRB, separateRB, 0x55);
        const __m256i g = _mm256_and_si256(_mm256_add_epi16(pG, dG), _mm256_set1_epi32(0x0000FF00));
        __m256i out = _mm256_or_si256(_mm256_or_si256(rb, g), _mm256_slli_epi32(outA, 24));
        if (skipped != 0) out = _mm256_blendv_epi8(out, dv, skip);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    _mm256_zeroupper();  // the scalar tail and later SSE code must not pay for dirty upper halves
    TintedScalar(s + i, d + i, n - i, t);
}

KESTO_AVX2 void AdditiveWhiteAvx2(const uint32_t* s, uint32_t* d, int n, bool sourceHasAlpha) {
    // (c * a) >> 8 is the high half of c * (a << 8): blue and red straight
    // from the masked word, green as the whole product c * a of its shifted
    // byte, masked to its upper byte. The alpha byte adds 0.
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i green = _mm256_set1_epi32(0x0000FF00);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alphaHigh = _mm256_setr_epi8(-1, 3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,
                                               3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        __m256i add;
        if (sourceHasAlpha) {
            const __m256i a8 = _mm256_shuffle_epi8(sv, alphaHigh);
            const __m256i rb = _mm256_mulhi_epu16(_mm256_and_si256(sv, low), a8);
            const __m256i g = _mm256_and_si256(_mm256_mulhi_epu16(_mm256_and_si256(sv, green), a8), green);
            add = _mm256_or_si256(rb, g);
        } else {
            add = _mm256_and_si256(sv, colour);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_adds_epu8(dv, add));
    }
    _mm256_zeroupper();  // the scalar tail and later SSE code must not pay for dirty upper halves
    AdditiveScalar(s + i, d + i, n - i, AdditiveAmounts(Color::White, sourceHasAlpha));
}

KESTO_AVX2 void FreshOverAvx2(const uint32_t* s, uint32_t* d, int n) {
    // Each channel in a 16-bit half, moved to its top byte: (c * m) >> 8 is
    // then the high half of (c << 8) * m, one multiply and no shift (m = a + 1
    // and 256 - a fit 16 bits). Red and blue come from a 16-bit shift left,
    // green and alpha from a mask; the two parts of a channel sum to at most
    // 255, so no field carries.
    const __m256i one = _mm256_set1_epi16(1);
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i highBytes = _mm256_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i green = _mm256_set1_epi32(0xFF00);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaToHalves = AlphaToHalves();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i a = _mm256_shuffle_epi8(sv, alphaToHalves);
        const __m256i m = _mm256_add_epi16(a, one);
        const __m256i ia = _mm256_sub_epi16(c256, a);
        const __m256i rb = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_slli_epi16(sv, 8), m),
                                            _mm256_mulhi_epu16(_mm256_slli_epi16(dv, 8), ia));
        const __m256i ga = _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_and_si256(sv, highBytes), m),
                                            _mm256_mulhi_epu16(_mm256_and_si256(dv, highBytes), ia));
        const __m256i g = _mm256_and_si256(_mm256_slli_epi32(ga, 8), green);
        const __m256i sa = _mm256_and_si256(sv, alpha);
        const __m256i transparent = _mm256_cmpeq_epi32(sa, zero);
        const __m256i opaque = _mm256_cmpeq_epi32(sa, alpha);
        const __m256i top = _mm256_and_si256(_mm256_or_si256(_mm256_and_si256(dv, transparent), opaque), alpha);
        const __m256i out = _mm256_or_si256(_mm256_or_si256(rb, g), top);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    _mm256_zeroupper();
    for (; i < n; ++i) d[i] = FreshOverPixel(s[i], d[i]);
}

KESTO_AVX2 void Surface565OverAvx2(const uint32_t* p, uint16_t* d, int n) {
    // Sixteen pixels in 16-bit lanes. For a >= 1, ((d & m) * (256 - a)) >> 8
    // is the high half of (d & m) * ((256 - a) << 8), which fits 16 bits;
    // a = 0 keeps the destination. Fields add as the scalar sum does, carries
    // past bit 15 dropped alike.
    const __m256i colourHalves = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5,
                                                  8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i alphaHalves = _mm256_setr_epi8(3, -1, 7, -1, 11, -1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, 3, -1, 7,
                                                 -1, 11, -1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i fields[3] = {_mm256_set1_epi16(static_cast<short>(0xF800)), _mm256_set1_epi16(0x07E0),
                               _mm256_set1_epi16(0x001F)};
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 8));
        // Each 128-bit lane gathers its four pixels into its low half; the
        // permute puts the four groups back in order.
        const __m256i colour = _mm256_permute4x64_epi64(
            _mm256_unpacklo_epi64(_mm256_shuffle_epi8(p0, colourHalves), _mm256_shuffle_epi8(p1, colourHalves)), 0xD8);
        const __m256i a = _mm256_permute4x64_epi64(
            _mm256_unpacklo_epi64(_mm256_shuffle_epi8(p0, alphaHalves), _mm256_shuffle_epi8(p1, alphaHalves)), 0xD8);
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i ia8 = _mm256_slli_epi16(_mm256_sub_epi16(c256, a), 8);
        __m256i out = colour;
        for (const __m256i& m : fields)
            out = _mm256_add_epi16(out, _mm256_and_si256(_mm256_mulhi_epu16(_mm256_and_si256(dv, m), ia8), m));
        out = _mm256_blendv_epi8(out, dv, _mm256_cmpeq_epi16(a, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    _mm256_zeroupper();
    Surface565OverScalar(p + i, d + i, n - i);
}

KESTO_AVX2 void SurfaceOverAvx2(const uint32_t* p, uint32_t* d, int n) {
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i alphaToHalves = AlphaToHalves();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i pv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i ia = _mm256_sub_epi16(c256, _mm256_shuffle_epi8(pv, alphaToHalves));
        const __m256i rb = _mm256_and_si256(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(dv, low), ia), 8), low);
        const __m256i g = _mm256_and_si256(_mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), ia),
                                           _mm256_set1_epi32(0x0000FF00));
        // Colour fields of P plus the destination parts; no field can carry.
        const __m256i out = _mm256_and_si256(_mm256_add_epi32(_mm256_and_si256(pv, colour), _mm256_or_si256(rb, g)), colour);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    _mm256_zeroupper();  // the scalar tail and later SSE code must not pay for dirty upper halves
    SurfaceOverScalar(p + i, d + i, n - i);
}

KESTO_AVX2 inline __m256i NeighbourWeight(__m256i p, __m256i a, __m256i b) {
    return _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(p, 24), _mm256_srli_epi32(_mm256_mullo_epi32(a, b), 16)), 16);
}

KESTO_AVX2 inline __m256i WeightedSum(__m256i p00, __m256i p10, __m256i p01, __m256i p11, __m256i w00, __m256i w10,
                                      __m256i w01, __m256i w11, int shift) {
    return _mm256_add_epi32(
        _mm256_add_epi32(_mm256_mullo_epi32(Channel(p00, shift), w00), _mm256_mullo_epi32(Channel(p10, shift), w10)),
        _mm256_add_epi32(_mm256_mullo_epi32(Channel(p01, shift), w01), _mm256_mullo_epi32(Channel(p11, shift), w11)));
}

// out_c = (Q'_c + ((d_c * dA) / 256) * k) / newA
KESTO_AVX2 inline __m256i RotatedChannel(__m256i q, __m256i d, __m256i dA, __m256i k, __m256i newA, int shift) {
    const __m256i dpart = _mm256_mullo_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(Channel(d, shift), dA), 8), k);
    const __m256i numerator = _mm256_add_epi32(_mm256_and_si256(q, _mm256_set1_epi32(~255)), dpart);
    return _mm256_and_si256(DivExact(numerator, newA), _mm256_set1_epi32(255));
}

// Eight samples of a rotated row at once (white tint): gathers of the 2 x 2
// neighbourhoods, the bilinear weights in 32-bit lanes, and the normal or
// additive result. Returns the first index it did not do.
// `surface`: the destination is an 8-8-8 surface, whose pixels count as
// opaque and whose unused byte is written as 0.
KESTO_AVX2 int64_t RotatedRowAvx2(const uint32_t* base, int stride, int64_t u0, int64_t v0, int64_t du, int64_t dv,
                                  int64_t start, int64_t end, uint32_t* drow, int mode, bool surface = false) {
    const __m256i outAlphaMask = _mm256_set1_epi32(surface ? 0x00FFFFFF : -1);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i duv = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(du)));
    const __m256i dvv = _mm256_mullo_epi32(lane, _mm256_set1_epi32(static_cast<int>(dv)));
    const __m256i strideV = _mm256_set1_epi32(stride);
    const __m256i low16 = _mm256_set1_epi32(0xFFFE), one = _mm256_set1_epi32(1), full = _mm256_set1_epi32(0xFFFF);
    const __m256i zero = _mm256_setzero_si256(), c255 = _mm256_set1_epi32(255), c256 = _mm256_set1_epi32(256);
    const int* words = reinterpret_cast<const int*>(base);
    int64_t k = start;
    for (; k + 8 <= end + 1; k += 8) {
        const __m256i u = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(u0 + k * du)), duv);
        const __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(v0 + k * dv)), dvv);
        const __m256i offset = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(v, 16), strideV), _mm256_srai_epi32(u, 16));
        const __m256i p00 = _mm256_i32gather_epi32(words, offset, 4);
        const __m256i p10 = _mm256_i32gather_epi32(words + 1, offset, 4);
        const __m256i p01 = _mm256_i32gather_epi32(words + stride, offset, 4);
        const __m256i p11 = _mm256_i32gather_epi32(words + stride + 1, offset, 4);
        const __m256i fx = _mm256_add_epi32(_mm256_and_si256(u, low16), one);
        const __m256i fy = _mm256_add_epi32(_mm256_and_si256(v, low16), one);
        const __m256i gx = _mm256_sub_epi32(full, fx), gy = _mm256_sub_epi32(full, fy);
        const __m256i w00 = NeighbourWeight(p00, gx, gy), w10 = NeighbourWeight(p10, fx, gy);
        const __m256i w01 = NeighbourWeight(p01, gx, fy), w11 = NeighbourWeight(p11, fx, fy);
        const __m256i total = _mm256_add_epi32(_mm256_add_epi32(w00, w10), _mm256_add_epi32(w01, w11));
        const __m256i qr = WeightedSum(p00, p10, p01, p11, w00, w10, w01, w11, 16);
        const __m256i qg = WeightedSum(p00, p10, p01, p11, w00, w10, w01, w11, 8);
        const __m256i qb = WeightedSum(p00, p10, p01, p11, w00, w10, w01, w11, 0);
        const __m256i dv8 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(drow + k));
        const __m256i skip = _mm256_cmpeq_epi32(total, zero);
        __m256i out;
        if (mode == 0) {
            const __m256i high = _mm256_cmpgt_epi32(total, _mm256_set1_epi32(250));
            const __m256i highOut = PackArgb(c255, _mm256_srli_epi32(qr, 8), _mm256_srli_epi32(qg, 8), _mm256_srli_epi32(qb, 8));
            const __m256i dA = surface ? c255 : _mm256_srli_epi32(dv8, 24);
            const __m256i kk = _mm256_sub_epi32(c256, total);
            const __m256i newA = _mm256_sub_epi32(c256, _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(c256, dA), kk), 8));
            const __m256i lowOut = PackArgb(_mm256_sub_epi32(newA, one), RotatedChannel(qr, dv8, dA, kk, newA, 16),
                                            RotatedChannel(qg, dv8, dA, kk, newA, 8), RotatedChannel(qb, dv8, dA, kk, newA, 0));
            out = _mm256_and_si256(_mm256_blendv_epi8(lowOut, highOut, high), outAlphaMask);
        } else {
            const __m256i add = PackArgb(zero, _mm256_srli_epi32(qr, 8), _mm256_srli_epi32(qg, 8), _mm256_srli_epi32(qb, 8));
            out = _mm256_adds_epu8(_mm256_and_si256(dv8, outAlphaMask), add);
        }
        out = _mm256_blendv_epi8(out, dv8, skip);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(drow + k), out);
    }
    _mm256_zeroupper();
    return k;
}

// Tinted "over" onto an 8-8-8 surface from premultiplied words: per channel
// ((d * f + p * k) >> 8) & 0xFF with f = 256 - (a * tintAlpha) / 255, or
// (p * k) >> 8 for an opaque pixel under an opaque tint; the unused byte
// becomes 0 and a transparent pixel is left alone (the surface rules).
struct SurfaceTint {
    uint32_t k[3];  // blue, green, red
    uint32_t alpha;
    explicit SurfaceTint(const Color& t)
        : k{static_cast<uint32_t>(TintFactor(t.blue, t.alpha)), static_cast<uint32_t>(TintFactor(t.green, t.alpha)),
            static_cast<uint32_t>(TintFactor(t.red, t.alpha))},
          alpha(static_cast<uint32_t>(t.alpha)) {}
};

void SurfaceTintedScalar(const uint32_t* p, uint32_t* d, int n, const SurfaceTint& t) {
    for (int i = 0; i < n; ++i) {
        const uint32_t a = p[i] >> 24;
        if (a == 0) continue;
        const uint32_t f = (a == 255 && t.alpha == 255) ? 0 : 256 - (a * t.alpha) / 255;
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            const uint32_t pc = (p[i] >> (8 * c)) & 0xFF, dc = (d[i] >> (8 * c)) & 0xFF;
            out |= (((dc * f + pc * t.k[c]) >> 8) & 0xFF) << (8 * c);
        }
        d[i] = out;
    }
}

// Additive onto an 8-8-8 surface: each channel saturates d + (p * k) >> 8
// (p itself for a white tint); the unused byte becomes 0.
void SurfaceAdditiveScalar(const uint32_t* p, uint32_t* d, int n, const SurfaceTint* t) {
    for (int i = 0; i < n; ++i) {
        uint32_t out = 0;
        for (int c = 0; c < 3; ++c) {
            uint32_t pc = (p[i] >> (8 * c)) & 0xFF;
            if (t != nullptr) pc = (pc * t->k[c]) >> 8;
            out |= std::min<uint32_t>(((d[i] >> (8 * c)) & 0xFF) + pc, 255) << (8 * c);
        }
        d[i] = out;
    }
}

// Blue and red (low mask) or green and alpha (after a 16-bit shift by 8) in
// the two 16-bit halves of each pixel.
KESTO_AVX2 inline __m256i TintFactorsRB(const SurfaceTint& t) {
    return _mm256_set1_epi32(static_cast<int>(t.k[0] | (t.k[2] << 16)));
}
KESTO_AVX2 inline __m256i TintFactorsG(const SurfaceTint& t) { return _mm256_set1_epi32(static_cast<int>(t.k[1])); }

KESTO_AVX2 void SurfaceTintedAvx2(const uint32_t* p, uint32_t* d, int n, const SurfaceTint& t) {
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i greenOnly = _mm256_set1_epi32(0x000000FF);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c255 = _mm256_set1_epi16(255);
    const __m256i c256 = _mm256_set1_epi16(256);
    const __m256i tintAlpha = _mm256_set1_epi16(static_cast<short>(t.alpha));
    const __m256i kRB = TintFactorsRB(t), kG = TintFactorsG(t);
    const bool opaqueTint = t.alpha == 255;
    const __m256i alphaToHalves = AlphaToHalves();
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i pv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i a = _mm256_shuffle_epi8(pv, alphaToHalves);
        // a * tintAlpha <= 65025 fits a 16-bit lane; Div255Low divides it exactly.
        __m256i f = _mm256_sub_epi16(c256, Div255Low(_mm256_mullo_epi16(a, tintAlpha)));
        if (opaqueTint) f = _mm256_andnot_si256(_mm256_cmpeq_epi16(a, c255), f);
        // Sums wrap at 16 bits, which keeps exactly the bits (sum >> 8) & 0xFF needs.
        const __m256i sumRB = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(dv, low), f),
                                               _mm256_mullo_epi16(_mm256_and_si256(pv, low), kRB));
        const __m256i sumG = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(dv, 8), f),
                                              _mm256_mullo_epi16(_mm256_srli_epi16(pv, 8), kG));
        const __m256i rb = _mm256_srli_epi16(sumRB, 8);
        const __m256i g = _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi16(sumG, 8), greenOnly), 8);
        const __m256i transparent = _mm256_cmpeq_epi32(_mm256_srli_epi32(pv, 24), zero);
        const __m256i out = _mm256_blendv_epi8(_mm256_or_si256(rb, g), dv, transparent);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    _mm256_zeroupper();
    SurfaceTintedScalar(p + i, d + i, n - i, t);
}

KESTO_AVX2 void SurfaceAdditiveAvx2(const uint32_t* p, uint32_t* d, int n, const SurfaceTint* t) {
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF);
    const __m256i low = _mm256_set1_epi32(0x00FF00FF);
    const __m256i greenOnly = _mm256_set1_epi32(0x000000FF);
    __m256i kRB = _mm256_setzero_si256(), kG = _mm256_setzero_si256();
    if (t != nullptr) {
        kRB = TintFactorsRB(*t);
        kG = TintFactorsG(*t);
    }
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i pv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        if (t != nullptr) {
            const __m256i rb = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_and_si256(pv, low), kRB), 8);
            const __m256i g = _mm256_and_si256(_mm256_srli_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(pv, 8), kG), 8),
                                               greenOnly);
            pv = _mm256_or_si256(rb, _mm256_slli_epi32(g, 8));
        }
        const __m256i out = _mm256_adds_epu8(_mm256_and_si256(dv, rgb), _mm256_and_si256(pv, rgb));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    _mm256_zeroupper();
    SurfaceAdditiveScalar(p + i, d + i, n - i, t);
}

// Palette words looked up for a run of 8-bit indices, eight at a time.
KESTO_AVX2 void PaletteCopyAvx2(const uint32_t* table, const uint8_t* indices, uint32_t* d, int n) {
    const int* words = reinterpret_cast<const int*>(table);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i at =
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(indices + i)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_i32gather_epi32(words, at, 4));
    }
    _mm256_zeroupper();
    for (; i < n; ++i) d[i] = table[indices[i]];
}

// MemoryImage's copy and scan, eight words at a time: whether any alpha is
// 0, and whether every alpha is 0 or 255 (partial is its negation). A scan
// alone stops at the first block that has answered both.
KESTO_AVX2 void CopyAndScanAlphaAvx2(const uint32_t* from, uint32_t* to, size_t count, bool& trans,
                                     bool& partial) {
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i zero = _mm256_setzero_si256();
    __m256i anyZero = zero, allEdge = _mm256_set1_epi32(-1);
    size_t i = 0;
    for (size_t start = 0; start < count; start += 4096) {
        if (to == nullptr && _mm256_movemask_epi8(anyZero) != 0 && _mm256_movemask_epi8(allEdge) != -1) {
            _mm256_zeroupper();
            trans = partial = true;
            return;
        }
        const size_t end = std::min(count, start + 4096) & ~size_t{7};
        for (i = start; i < end; i += 8) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
            if (to != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + i), v);
            const __m256i a = _mm256_and_si256(v, alpha);
            const __m256i isZero = _mm256_cmpeq_epi32(a, zero);
            anyZero = _mm256_or_si256(anyZero, isZero);
            allEdge = _mm256_and_si256(allEdge, _mm256_or_si256(isZero, _mm256_cmpeq_epi32(a, alpha)));
        }
        if (end < start + 4096) break;  // the last block, its tail left for the scalar loop
    }
    trans = _mm256_movemask_epi8(anyZero) != 0;
    partial = _mm256_movemask_epi8(allEdge) != -1;
    _mm256_zeroupper();
    for (; i < count; ++i) {
        const uint32_t a = from[i] >> 24;
        if (to != nullptr) to[i] = from[i];
        trans = trans || a == 0;
        partial = partial || a - 1u < 254u;
    }
}

// --- AVX-512 span kernels ------------------------------------------------------------
//
// The AVX2 kernels' formulas sixteen pixels at a time, where the processor
// has AVX-512BW; each hands its tail to the AVX2 kernel.

#define KESTO_AVX512 __attribute__((target("avx2,avx512f,avx512bw")))

// GCC 12's unmasked AVX-512 intrinsics start from a deliberately undefined
// vector, which its optimiser then reports as uninitialised (Clang has no
// such warning, nor its name).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

KESTO_AVX512 inline __m512i Div255Low512(__m512i x) {
    return _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi16(static_cast<short>(32897))), 7);
}

KESTO_AVX512 inline __m512i DivExact512(__m512i n, __m512i d) {
    return _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(n), _mm512_cvtepi32_ps(d)));
}

// BlendHalves with sixteen pixels.
KESTO_AVX512 inline __m512i BlendHalves512(__m512i sRB, __m512i sG, __m512i dRB, __m512i dG, __m512i w2,
                                           __m512i iw2) {
    const __m512i saRB = _mm512_mullo_epi16(sRB, w2), dbRB = _mm512_mullo_epi16(dRB, iw2);
    const __m512i saG = _mm512_mullo_epi16(sG, w2), dbG = _mm512_mullo_epi16(dG, iw2);
    const __m512i summedRB = _mm512_srli_epi16(_mm512_add_epi16(saRB, dbRB), 8);
    const __m512i separateRB = _mm512_add_epi16(_mm512_srli_epi16(saRB, 8), _mm512_srli_epi16(dbRB, 8));
    const __m512i rb = _mm512_mask_blend_epi16(0x55555555u, summedRB, separateRB);
    const __m512i g = _mm512_and_si512(_mm512_add_epi16(saG, dbG), _mm512_set1_epi32(0x0000FF00));
    return _mm512_or_si512(rb, g);
}

KESTO_AVX512 void CompositeAvx512(const uint32_t* s, uint32_t* d, int n) {
    const __m512i c255 = _mm512_set1_epi32(255), c256 = _mm512_set1_epi16(256), zero = _mm512_setzero_si512();
    const __m512i low = _mm512_set1_epi32(0x00FF00FF), one = _mm512_set1_epi32(1);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i sv = _mm512_loadu_si512(s + i);
        const __m512i dv = _mm512_loadu_si512(d + i);
        const __m512i a = _mm512_srli_epi32(sv, 24);
        const __mmask16 skip = _mm512_cmpeq_epi32_mask(a, zero);
        if (skip == 0xFFFF) continue;
        const __m512i dA = _mm512_srli_epi32(dv, 24);
        __m512i outA = c255, w = a;  // an opaque destination keeps alpha 255 and takes w = a
        if (_mm512_cmpeq_epi32_mask(dA, c255) != 0xFFFF) {
            outA = _mm512_add_epi32(dA, Div255Low512(_mm512_mullo_epi16(_mm512_sub_epi32(c255, dA), a)));
            w = DivExact512(_mm512_mullo_epi16(a, c255), _mm512_max_epi32(outA, one));
        }
        const __m512i w2 = _mm512_or_si512(w, _mm512_slli_epi32(w, 16));
        const __m512i iw2 = _mm512_sub_epi16(c256, w2);
        const __m512i colour = BlendHalves512(_mm512_and_si512(sv, low), _mm512_srli_epi16(sv, 8),
                                              _mm512_and_si512(dv, low), _mm512_srli_epi16(dv, 8), w2, iw2);
        const __m512i out = _mm512_or_si512(colour, _mm512_slli_epi32(outA, 24));
        _mm512_storeu_si512(d + i, _mm512_mask_blend_epi32(skip, out, dv));
    }
    _mm256_zeroupper();
    CompositeAvx2(s + i, d + i, n - i);
}

KESTO_AVX512 void TintedAvx512(const uint32_t* s, uint32_t* d, int n, const Color& t) {
    const __m512i c255 = _mm512_set1_epi32(255), c256 = _mm512_set1_epi16(256), zero = _mm512_setzero_si512();
    const __m512i low = _mm512_set1_epi32(0x00FF00FF), one = _mm512_set1_epi32(1);
    const __m512i ta = _mm512_set1_epi32(t.alpha);
    const __m512i tRB = _mm512_set1_epi32(t.blue | (t.red << 16)), tG = _mm512_set1_epi32(t.green);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i sv = _mm512_loadu_si512(s + i);
        const __m512i dv = _mm512_loadu_si512(d + i);
        const __m512i a = Div255Low512(_mm512_mullo_epi16(ta, _mm512_srli_epi32(sv, 24)));
        const __mmask16 skip = _mm512_cmpeq_epi32_mask(a, zero);
        if (skip == 0xFFFF) continue;
        const __m512i dA = _mm512_srli_epi32(dv, 24);
        __m512i outA = c255, w = a;  // an opaque destination keeps alpha 255 and takes w = a'
        if (_mm512_cmpeq_epi32_mask(dA, c255) != 0xFFFF) {
            outA = _mm512_add_epi32(dA, Div255Low512(_mm512_mullo_epi16(_mm512_sub_epi32(c255, dA), a)));
            w = DivExact512(_mm512_mullo_epi16(a, c255), _mm512_max_epi32(outA, one));
        }
        const __m512i w2 = _mm512_or_si512(w, _mm512_slli_epi32(w, 16));
        const __m512i iw2 = _mm512_sub_epi16(c256, w2);
        const __m512i w8 = _mm512_slli_epi16(w2, 8);
        const __m512i pRB = _mm512_mulhi_epu16(_mm512_mullo_epi16(_mm512_and_si512(sv, low), tRB), w8);
        const __m512i pG = _mm512_mulhi_epu16(_mm512_mullo_epi16(_mm512_srli_epi16(sv, 8), tG), w8);
        const __m512i dRB = _mm512_mullo_epi16(_mm512_and_si512(dv, low), iw2);
        const __m512i dG = _mm512_mullo_epi16(_mm512_srli_epi16(dv, 8), iw2);
        const __m512i summedRB = _mm512_srli_epi16(_mm512_add_epi16(pRB, dRB), 8);
        const __m512i separateRB = _mm512_add_epi16(_mm512_srli_epi16(pRB, 8), _mm512_srli_epi16(dRB, 8));
        const __m512i rb = _mm512_mask_blend_epi16(0x55555555u, summedRB, separateRB);
        const __m512i g = _mm512_and_si512(_mm512_add_epi16(pG, dG), _mm512_set1_epi32(0x0000FF00));
        const __m512i out = _mm512_or_si512(_mm512_or_si512(rb, g), _mm512_slli_epi32(outA, 24));
        _mm512_storeu_si512(d + i, _mm512_mask_blend_epi32(skip, out, dv));
    }
    _mm256_zeroupper();
    TintedAvx2(s + i, d + i, n - i, t);
}

KESTO_AVX512 void FreshOverAvx512(const uint32_t* s, uint32_t* d, int n) {
    const __m512i one = _mm512_set1_epi16(1);
    const __m512i c256 = _mm512_set1_epi16(256);
    const __m512i highBytes = _mm512_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m512i alpha = _mm512_set1_epi32(static_cast<int>(0xFF000000u));
    const __m512i green = _mm512_set1_epi32(0xFF00);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i alphaToHalves = _mm512_broadcast_i64x4(AlphaToHalves());
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512i sv = _mm512_loadu_si512(s + i);
        const __m512i dv = _mm512_loadu_si512(d + i);
        const __m512i a = _mm512_shuffle_epi8(sv, alphaToHalves);
        const __m512i m = _mm512_add_epi16(a, one);
        const __m512i ia = _mm512_sub_epi16(c256, a);
        const __m512i rb = _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_slli_epi16(sv, 8), m),
                                            _mm512_mulhi_epu16(_mm512_slli_epi16(dv, 8), ia));
        const __m512i ga = _mm512_add_epi16(_mm512_mulhi_epu16(_mm512_and_si512(sv, highBytes), m),
                                            _mm512_mulhi_epu16(_mm512_and_si512(dv, highBytes), ia));
        const __m512i g = _mm512_and_si512(_mm512_slli_epi32(ga, 8), green);
        const __m512i sa = _mm512_and_si512(sv, alpha);
        // The unused top byte: kept under transparent pixels, 0xFF under opaque ones, 0 elsewhere.
        __m512i top = _mm512_maskz_mov_epi32(_mm512_cmpeq_epi32_mask(sa, alpha), alpha);
        top = _mm512_mask_mov_epi32(top, _mm512_cmpeq_epi32_mask(sa, zero), _mm512_and_si512(dv, alpha));
        _mm512_storeu_si512(d + i, _mm512_or_si512(_mm512_or_si512(rb, g), top));
    }
    _mm256_zeroupper();
    FreshOverAvx2(s + i, d + i, n - i);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Dispatch of the span kernels by processor.
void OverOpaqueSpan(const uint32_t* s, uint32_t* d, int n) {
    if (HasAvx2()) OverOpaqueAvx2(s, d, n);
    else OverOpaqueScalar(s, d, n);
}
void CompositeSpan(const uint32_t* s, uint32_t* d, int n) {
    if (HasAvx512())
        CompositeAvx512(s, d, n);
    else if (HasAvx2())
        CompositeAvx2(s, d, n);
    else CompositeScalar(s, d, n);
}
void TintedSpan(const uint32_t* s, uint32_t* d, int n, const Color& t) {
    if (HasAvx512())
        TintedAvx512(s, d, n, t);
    else if (HasAvx2())
        TintedAvx2(s, d, n, t);
    else TintedScalar(s, d, n, t);
}
void Surface565OverSpan(const uint32_t* p, uint16_t* d, int n) {
    if (HasAvx2()) Surface565OverAvx2(p, d, n);
    else Surface565OverScalar(p, d, n);
}
void PaletteCopySpan(const uint32_t* table, const uint8_t* indices, uint32_t* d, int n) {
    if (HasAvx2()) {
        PaletteCopyAvx2(table, indices, d, n);
        return;
    }
    for (int i = 0; i < n; ++i) d[i] = table[indices[i]];
}
void SurfaceOverSpan(const uint32_t* p, uint32_t* d, int n) {
    if (HasAvx2()) SurfaceOverAvx2(p, d, n);
    else SurfaceOverScalar(p, d, n);
}
void SurfaceTintedSpan(const uint32_t* p, uint32_t* d, int n, const SurfaceTint& t) {
    if (HasAvx2()) SurfaceTintedAvx2(p, d, n, t);
    else SurfaceTintedScalar(p, d, n, t);
}
void SurfaceAdditiveSpan(const uint32_t* p, uint32_t* d, int n, const SurfaceTint* t) {
    if (HasAvx2()) SurfaceAdditiveAvx2(p, d, n, t);
    else SurfaceAdditiveScalar(p, d, n, t);
}

int AlphaClassOf(uint32_t pixel) {
    const uint32_t a = pixel >> 24;
    return a == 0 ? 0 : (a == 255 ? 1 : 2);
}

void RunPlain(RenderOp op, const RenderRequest& q) {
    if (const RenderRoutine plain = SoftwareRenderer::Entry(op, q.mode, q.kind).plain) plain(q);
}

// --- memory blits -------------------------------------------------------------------

void BlitNormalMemory(const RenderRequest& q) {
    MemoryImage& src = *q.source;
    const bool white = IsWhite(q.color);
    if (!src.bits || (!white && !TintInRange(q.color))) return RunPlain(RenderOp::Blit, q);
    const MemoryView& dest = q.memory;
    const Rect& sr = q.sourceRect;
    const bool opaqueDest = white && !dest.hasAlpha && !dest.hasTrans;
    const uint8_t* runs = opaqueDest ? src.GetAlphaRuns() : nullptr;
    if (opaqueDest && !src.hasAlpha && !src.hasTrans && !src.forcedMode) {
        // Every source pixel is opaque: rows are plain copies, and whole
        // images one block.
        const uint32_t* s = src.bits.get() + static_cast<size_t>(sr.y) * src.width + sr.x;
        uint32_t* d = dest.bits + static_cast<size_t>(q.y) * dest.width + q.x;
        if (sr.width == src.width && sr.width == dest.width) {
            std::memcpy(d, s, static_cast<size_t>(sr.width) * sr.height * 4);
            return;
        }
        for (int j = 0; j < sr.height; ++j)
            std::memcpy(d + static_cast<size_t>(j) * dest.width, s + static_cast<size_t>(j) * src.width,
                        static_cast<size_t>(sr.width) * 4);
        return;
    }
    for (int j = 0; j < sr.height; ++j) {
        const size_t srcIndex = static_cast<size_t>(sr.y + j) * src.width + sr.x;
        const uint32_t* s = src.bits.get() + srcIndex;
        uint32_t* d = dest.bits + static_cast<size_t>(q.y + j) * dest.width + q.x;
        if (!opaqueDest) {
            if (white) CompositeSpan(s, d, sr.width);
            else TintedSpan(s, d, sr.width, q.color);
            continue;
        }
        const uint8_t* rowRuns = runs + srcIndex;
        int i = 0;
        while (i < sr.width) {
            // Runs are capped at 255: join the pieces of one long run.
            const int cls = AlphaClassOf(s[i]);
            int run = std::min<int>(rowRuns[i], sr.width - i);
            while (i + run < sr.width && AlphaClassOf(s[i + run]) == cls)
                run += std::min<int>(rowRuns[i + run], sr.width - i - run);
            if (cls == 1) std::memcpy(d + i, s + i, static_cast<size_t>(run) * 4);
            else if (cls == 2) OverOpaqueSpan(s + i, d + i, run);
            i += run;
        }
    }
}

void BlitAdditiveMemory(const RenderRequest& q) {
    MemoryImage& src = *q.source;
    if (!src.bits) return RunPlain(RenderOp::Blit, q);
    const MemoryView& dest = q.memory;
    const Rect& sr = q.sourceRect;
    const bool white = IsWhite(q.color);
    const AdditiveAmounts amounts(q.color, src.hasAlpha);
    for (int j = 0; j < sr.height; ++j) {
        const uint32_t* s = src.bits.get() + static_cast<size_t>(sr.y + j) * src.width + sr.x;
        uint32_t* d = dest.bits + static_cast<size_t>(q.y + j) * dest.width + q.x;
        // No AVX-512 kernel: this one is bound by memory, and wider vectors measured slower.
        if (white && HasAvx2()) AdditiveWhiteAvx2(s, d, sr.width, src.hasAlpha);
        else AdditiveScalar(s, d, sr.width, amounts);
    }
}

// --- surface blits -------------------------------------------------------------------

bool Is888(const PixelFormat& f) {
    return f.bitsPerPixel == 32 && f.redMask == 0xFF0000u && f.greenMask == 0xFF00u && f.blueMask == 0xFFu;
}

bool Is565(const PixelFormat& f) {
    return f.bitsPerPixel == 16 && f.redMask == 0xF800u && f.greenMask == 0x07E0u && f.blueMask == 0x001Fu;
}

// Run-length surface blit from premultiplied native words: whole transparent
// runs skipped, opaque runs copied (white tint), the rest per pixel.
template <typename Word>
void BlitNormalSurface(const RenderRequest& q) {
    MemoryImage& src = *q.source;
    const bool white = IsWhite(q.color);
    if (src.isVolatile && white) return RunPlain(RenderOp::Blit, q);  // volatile sources build no caches
    const SurfaceView& dest = q.surface;
    const PixelFormat& format = dest.tables->format;
    if constexpr (sizeof(Word) == 4) {
        // The first draw after the pixels changed converts as it blits; a
        // second draw of the same pixels builds the caches, which then skip
        // transparent runs and copy opaque ones.
        const bool cached = src.premultipliedPixels && src.CachedFormat() == format;
        if (white && src.bits && !cached && Is888(format) && HasAvx2() &&
            src.freshDrawChangeCount != src.pixelChangeCount) {
            src.freshDrawChangeCount = src.pixelChangeCount;
            const Rect& sr = q.sourceRect;
            for (int j = 0; j < sr.height; ++j) {
                const uint32_t* s = src.bits.get() + static_cast<size_t>(sr.y + j) * src.width + sr.x;
                auto* d = reinterpret_cast<uint32_t*>(dest.pixels + static_cast<size_t>(q.y + j) * dest.pitch) + q.x;
                if (HasAvx512())
                    FreshOverAvx512(s, d, sr.width);
                else
                    FreshOverAvx2(s, d, sr.width);
            }
            return;
        }
    }
    const uint32_t* native = src.GetPremultipliedPixels(format);  // commits: the flags below are current
    const bool palettised = !src.bits;
    const Rect& sr = q.sourceRect;
    if constexpr (sizeof(Word) == 4) {
        // A picture with every alpha 255 under a white tint is copied row by
        // row without its run table: a large picture's table bytes at the
        // start of each run missed the cache and cost more than the copy.
        if (white && !src.hasAlpha && !src.hasTrans && !src.forcedMode) {
            for (int j = 0; j < sr.height; ++j) {
                const size_t srcIndex = static_cast<size_t>(sr.y + j) * src.width + sr.x;
                auto* d =
                    reinterpret_cast<uint32_t*>(dest.pixels + static_cast<size_t>(q.y + j) * dest.pitch) +
                    q.x;
                if (palettised)
                    PaletteCopySpan(native, src.paletteIndices.get() + srcIndex, d, sr.width);
                else
                    std::memcpy(d, native + srcIndex, static_cast<size_t>(sr.width) * 4);
            }
            return;
        }
    }
    const uint8_t* runs = src.GetAlphaRuns();
    const SurfacePixelRules rules(*dest.tables, q.color);
    const bool wide = sizeof(Word) == 4 && Is888(format) && white;
    const bool wide565 = sizeof(Word) == 2 && Is565(format) && white;
    const bool tintedWide = sizeof(Word) == 4 && Is888(format) && !white && TintInRange(q.color);
    const SurfaceTint tint(q.color);
    uint32_t rowWords[256];
    for (int j = 0; j < sr.height; ++j) {
        const size_t srcIndex = static_cast<size_t>(sr.y + j) * src.width + sr.x;
        Word* d = reinterpret_cast<Word*>(dest.pixels + static_cast<size_t>(q.y + j) * dest.pitch) + q.x;
        const uint8_t* rowRuns = runs + srcIndex;
        int i = 0;
        while (i < sr.width) {
            const int run = std::min<int>(rowRuns[i], sr.width - i);
            const uint32_t* p = native + srcIndex + i;
            if (palettised) {
                const uint8_t* indices = src.paletteIndices.get() + srcIndex + i;
                if constexpr (sizeof(Word) == 4) {
                    // An opaque run goes from the palette straight to the surface:
                    // the copy through the row buffer cost as much as the lookup.
                    if (white && (native[indices[0]] >> 24) == 255) {
                        PaletteCopySpan(native, indices, reinterpret_cast<uint32_t*>(d + i), run);
                        i += run;
                        continue;
                    }
                }
                for (int k = 0; k < run; ++k) rowWords[k] = native[indices[k]];
                p = rowWords;
            }
            const uint32_t a = p[0] >> 24;
            if (a == 0) {
                // transparent run
            } else if (white && a == 255) {
                if constexpr (sizeof(Word) == 4) std::memcpy(d + i, p, static_cast<size_t>(run) * 4);
                else
                    for (int k = 0; k < run; ++k) d[i + k] = static_cast<Word>(p[k]);
            } else if (wide) {
                if constexpr (sizeof(Word) == 4) SurfaceOverSpan(p, reinterpret_cast<uint32_t*>(d + i), run);
            } else if (wide565) {
                if constexpr (sizeof(Word) == 2) Surface565OverSpan(p, reinterpret_cast<uint16_t*>(d + i), run);
            } else if (tintedWide) {
                if constexpr (sizeof(Word) == 4) SurfaceTintedSpan(p, reinterpret_cast<uint32_t*>(d + i), run, tint);
            } else {
                for (int k = 0; k < run; ++k) d[i + k] = static_cast<Word>(rules.Normal(d[i + k], p[k]));
            }
            i += run;
        }
    }
}

template <typename Word>
void BlitAdditiveSurface(const RenderRequest& q) {
    MemoryImage& src = *q.source;
    const SurfaceView& dest = q.surface;
    const PixelFormat& format = dest.tables->format;
    const uint32_t* native = src.GetPremultipliedPixels(format);
    const uint8_t* runs = src.GetAdditiveRuns(format);
    const bool palettised = !src.bits;
    const SurfacePixelRules rules(*dest.tables, q.color);
    const bool white = IsWhite(q.color);
    const bool wide = sizeof(Word) == 4 && Is888(format) && !palettised && (white || TintInRange(q.color));
    const SurfaceTint tint(q.color);
    const Rect& sr = q.sourceRect;
    for (int j = 0; j < sr.height; ++j) {
        const size_t srcIndex = static_cast<size_t>(sr.y + j) * src.width + sr.x;
        Word* d = reinterpret_cast<Word*>(dest.pixels + static_cast<size_t>(q.y + j) * dest.pitch) + q.x;
        const uint8_t* rowRuns = runs + srcIndex;
        int i = 0;
        while (i < sr.width) {
            const int run = std::min<int>(rowRuns[i], sr.width - i);
            auto word = [&](int k) {
                return palettised ? native[src.paletteIndices[srcIndex + k]] : native[srcIndex + k];
            };
            if ((word(i) & 0x00FFFFFFu) == 0) {
                // black run
            } else if (wide) {
                if constexpr (sizeof(Word) == 4) {
                    SurfaceAdditiveSpan(native + srcIndex + i, reinterpret_cast<uint32_t*>(d + i), run,
                                        white ? nullptr : &tint);
                }
            } else {
                for (int k = i; k < i + run; ++k) d[k] = static_cast<Word>(rules.Additive(d[k], word(k)));
            }
            i += run;
        }
    }
}

// --- stretching ------------------------------------------------------------------

// Nearest-sample stretch onto memory: the source column of every destination
// column is worked out once per call (the same double arithmetic as the plain
// routine), each source row is gathered once, and the row is composited with
// the span kernels.
void StretchFastMemory(const RenderRequest& q) {
    const MemoryView& dest = q.memory;
    const MemoryImage& src = *q.source;
    const bool white = IsWhite(q.color);
    if (!src.bits || (!white && !TintInRange(q.color))) return RunPlain(RenderOp::StretchFast, q);
    StretchMapping map;
    if (!MapStretch(q, dest.width, dest.height, false, map)) return;
    const int w = map.c.width;
    std::vector<int> columns(static_cast<size_t>(w));
    for (int j = 0; j < w; ++j) columns[static_cast<size_t>(j)] = map.SourceColumn(j);
    std::vector<uint32_t> row(static_cast<size_t>(w));
    int gathered = -1;
    for (int i = 0; i < map.c.height; ++i) {
        const int sy = map.SourceRow(i);
        if (sy != gathered) {
            const uint32_t* from = src.bits.get() + static_cast<size_t>(sy) * src.width;
            for (int j = 0; j < w; ++j) row[static_cast<size_t>(j)] = from[columns[static_cast<size_t>(j)]];
            gathered = sy;
        }
        uint32_t* d = dest.bits + static_cast<size_t>(map.c.y + i) * dest.width + map.c.x;
        if (white) CompositeSpan(row.data(), d, w);
        else TintedSpan(row.data(), d, w, q.color);
    }
}

// --- rotation ----------------------------------------------------------------------

// The bilinear sample of the rotation rule read straight from the source
// words at (u, v) in 16.16: false when every neighbour's weight is 0.
inline bool SampleWords(const uint32_t* base, size_t stride, int64_t u, int64_t v, uint32_t& weight, uint32_t sum[3]) {
    const uint32_t* p = base + static_cast<size_t>(v >> 16) * stride + static_cast<size_t>(u >> 16);
    const uint32_t p00 = p[0], p10 = p[1], p01 = p[stride], p11 = p[stride + 1];
    if (((p00 | p10 | p01 | p11) >> 24) == 0) return false;
    const uint32_t fx = (static_cast<uint32_t>(u & 0xFFFF) & ~1u) + 1;
    const uint32_t fy = (static_cast<uint32_t>(v & 0xFFFF) & ~1u) + 1;
    const uint32_t gx = 0xFFFF - fx, gy = 0xFFFF - fy;
    const uint32_t w00 = (A(p00) * ((gx * gy) >> 16)) >> 16;
    const uint32_t w10 = (A(p10) * ((fx * gy) >> 16)) >> 16;
    const uint32_t w01 = (A(p01) * ((gx * fy) >> 16)) >> 16;
    const uint32_t w11 = (A(p11) * ((fx * fy) >> 16)) >> 16;
    weight = w00 + w10 + w01 + w11;
    if (weight == 0) return false;
    sum[0] = R(p00) * w00 + R(p10) * w10 + R(p01) * w01 + R(p11) * w11;
    sum[1] = G(p00) * w00 + G(p10) * w10 + G(p01) * w01 + G(p11) * w11;
    sum[2] = B(p00) * w00 + B(p10) * w10 + B(p01) * w01 + B(p11) * w11;
    return true;
}

// The plain rotation with direct access to the source words.
void BlitRotatedMemory(const RenderRequest& q) {
    const MemoryImage& src = *q.source;
    if (!src.bits) return RunPlain(RenderOp::BlitRotated, q);
    const MemoryView& dest = q.memory;
    RotatedSetup setup;
    if (!SetupRotation(q, dest.width, dest.height, setup)) return;
    const bool white = IsWhite(q.color);
    const uint32_t* base = src.bits.get() + static_cast<size_t>(q.sourceRect.y) * src.width + q.sourceRect.x;
    const size_t stride = static_cast<size_t>(src.width);
    // 32-bit gather offsets must reach every source word.
    const bool vector = white && HasAvx2() && static_cast<int64_t>(src.width) * src.height < (int64_t{1} << 30);
    for (const RotatedRow& row : setup.rows) {
        uint32_t* drow = dest.bits + static_cast<size_t>(row.y) * dest.width + row.x0;
        int64_t first = row.start;
        if (vector) first = RotatedRowAvx2(base, src.width, row.uStart, row.vStart, setup.du, setup.dv, row.start, row.end, drow, q.mode);
        int64_t u = row.uStart + first * setup.du, v = row.vStart + first * setup.dv;
        for (int64_t k = first; k <= row.end; ++k, u += setup.du, v += setup.dv) {
            uint32_t weight, sum[3];
            if (!SampleWords(base, stride, u, v, weight, sum)) continue;
            uint32_t& d = drow[k];
            const uint32_t dc[3] = {R(d), G(d), B(d)};
            uint32_t out[3];
            if (q.mode == 0) {
                if (!white) {
                    TintSample(q.color, weight, sum);
                    if (weight == 0) continue;
                }
                uint32_t outA;
                RotatedOver(weight, sum, dc, A(d), out, outA);
                d = Pack(outA, out[0] & 0xFF, out[1] & 0xFF, out[2] & 0xFF);
            } else {
                RotatedAdditive(q.color, sum, dc, out);
                d = (d & 0xFF000000u) | Pack(0, out[0], out[1], out[2]);
            }
        }
    }
}

// Rotation onto an 8-8-8 surface: the memory routine's direct reads of the
// source words, with the surface's pixels taken as opaque and written without
// the unused byte, as the surface rules do.
void BlitRotatedSurface888(const RenderRequest& q) {
    const MemoryImage& src = *q.source;
    const SurfaceView& dest = q.surface;
    if (!src.bits || !Is888(dest.tables->format)) return RunPlain(RenderOp::BlitRotated, q);
    RotatedSetup setup;
    if (!SetupRotation(q, dest.width, dest.height, setup)) return;
    const bool white = IsWhite(q.color);
    const uint32_t* base = src.bits.get() + static_cast<size_t>(q.sourceRect.y) * src.width + q.sourceRect.x;
    const size_t stride = static_cast<size_t>(src.width);
    const bool vector = white && HasAvx2() && static_cast<int64_t>(src.width) * src.height < (int64_t{1} << 30);
    for (const RotatedRow& row : setup.rows) {
        uint32_t* drow = reinterpret_cast<uint32_t*>(dest.pixels + static_cast<size_t>(row.y) * dest.pitch) + row.x0;
        int64_t first = row.start;
        if (vector) {
            first = RotatedRowAvx2(base, src.width, row.uStart, row.vStart, setup.du, setup.dv, row.start, row.end, drow,
                                   q.mode, true);
        }
        int64_t u = row.uStart + first * setup.du, v = row.vStart + first * setup.dv;
        for (int64_t k = first; k <= row.end; ++k, u += setup.du, v += setup.dv) {
            uint32_t weight, sum[3];
            if (!SampleWords(base, stride, u, v, weight, sum)) continue;
            uint32_t& d = drow[k];
            const uint32_t dc[3] = {(d >> 16) & 0xFF, (d >> 8) & 0xFF, d & 0xFF};
            uint32_t out[3];
            if (q.mode == 0) {
                if (!white) {
                    TintSample(q.color, weight, sum);
                    if (weight == 0) continue;
                }
                if (weight >= 251) {
                    for (int c = 0; c < 3; ++c) out[c] = sum[c] / 256;
                } else {
                    // Over an opaque pixel the new alpha is exactly 256 (k < 256), so the
                    // division of the general rule is a shift.
                    const uint32_t k = 256 - weight;
                    for (int c = 0; c < 3; ++c) out[c] = ((sum[c] & ~255u) + ((dc[c] * 255) >> 8) * k) >> 8;
                }
            } else {
                RotatedAdditive(q.color, sum, dc, out);
            }
            d = ((out[0] & 0xFF) << 16) | ((out[1] & 0xFF) << 8) | (out[2] & 0xFF);
        }
    }
}

// --- smooth stretching ------------------------------------------------------------

// Composites eight smooth-stretch results (o, R, G, B packed as ARGB words)
// onto eight destination pixels; o = 0 leaves the pixel.
KESTO_AVX2 void CompositeShiftedAvx2(const uint32_t* colours, uint32_t* d) {
    const __m256i c255 = _mm256_set1_epi32(255), c256 = _mm256_set1_epi32(256), zero = _mm256_setzero_si256();
    const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colours));
    const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
    const __m256i o = _mm256_srli_epi32(sv, 24);
    const __m256i skip = _mm256_cmpeq_epi32(o, zero);
    if (_mm256_movemask_epi8(skip) == -1) return;
    const __m256i dA = _mm256_srli_epi32(dv, 24);
    const __m256i outA = _mm256_add_epi32(dA, Div255(_mm256_mullo_epi32(_mm256_sub_epi32(c255, dA), o)));
    const __m256i w = DivExact(_mm256_mullo_epi32(o, c255), _mm256_max_epi32(outA, _mm256_set1_epi32(1)));
    const __m256i iw = _mm256_sub_epi32(c256, w);
    const __m256i r = _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(Channel(dv, 16), iw), 8),
                                       _mm256_srli_epi32(_mm256_mullo_epi32(w, Channel(sv, 16)), 8));
    const __m256i g = _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(Channel(dv, 8), iw), 8),
                                       _mm256_srli_epi32(_mm256_mullo_epi32(w, Channel(sv, 8)), 8));
    const __m256i b = _mm256_add_epi32(_mm256_srli_epi32(_mm256_mullo_epi32(Channel(dv, 0), iw), 8),
                                       _mm256_srli_epi32(_mm256_mullo_epi32(w, Channel(sv, 0)), 8));
    const __m256i out = PackArgb(outA, _mm256_and_si256(r, c255), _mm256_and_si256(g, c255), _mm256_and_si256(b, c255));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_blendv_epi8(out, dv, skip));
}

// One output row of the enlarging vertical step: cell sums (b, g, r, a per
// cell) of two horizontal rows weighed wt and wb, shifted down by 16 and
// packed into ARGB words.
KESTO_AVX2 void BlendRowsAvx2(const uint32_t* top, const uint32_t* bottom, uint32_t wt, uint32_t wb, int cells,
                              uint32_t* out) {
    const __m256i vt = _mm256_set1_epi32(static_cast<int>(wt)), vb = _mm256_set1_epi32(static_cast<int>(wb));
    int j = 0;
    for (; j + 8 <= cells; j += 8) {
        __m256i packed[4];
        for (int part = 0; part < 4; ++part) {  // two cells per vector
            const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + (j + part * 2) * 4));
            const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + (j + part * 2) * 4));
            packed[part] = _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(a, vt), _mm256_mullo_epi32(b, vb)), 16);
        }
        // Each 32-bit channel is at most 255: pack to bytes, cells in order.
        const __m256i w01 = _mm256_packus_epi32(packed[0], packed[1]);
        const __m256i w23 = _mm256_packus_epi32(packed[2], packed[3]);
        const __m256i bytes = _mm256_packus_epi16(w01, w23);
        // Lanes hold cells 0,1,2,3 | ... after the in-lane packs: fix the order.
        const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + j), ordered);
    }
    for (; j < cells; ++j) {
        uint32_t c[4];
        for (int n = 0; n < 4; ++n) c[n] = (wt * top[j * 4 + n] + wb * bottom[j * 4 + n]) >> 16;
        out[j] = (c[3] << 24) | (c[2] << 16) | (c[1] << 8) | c[0];
    }
}

// Horizontal enlarging step for one source row: cell k (1-based) =
// wl * pixel(col) + wr * pixel(next) per channel, two cells per vector.
KESTO_AVX2 void EnlargeRowAvx2(const uint32_t* pixels, const int32_t* cols, const int32_t* nexts, const uint32_t* wl4,
                               const uint32_t* wr4, int cells, uint32_t* row) {
    int k = 0;
    for (; k + 2 <= cells; k += 2) {
        const __m128i left = _mm_set_epi32(0, 0, static_cast<int>(pixels[cols[k + 1]]), static_cast<int>(pixels[cols[k]]));
        const __m128i right = _mm_set_epi32(0, 0, static_cast<int>(pixels[nexts[k + 1]]), static_cast<int>(pixels[nexts[k]]));
        const __m256i l = _mm256_cvtepu8_epi32(left), r = _mm256_cvtepu8_epi32(right);
        const __m256i wl = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wl4 + k * 4));
        const __m256i wr = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(wr4 + k * 4));
        const __m256i cell = _mm256_add_epi32(_mm256_mullo_epi32(l, wl), _mm256_mullo_epi32(r, wr));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + (k + 1) * 4), cell);
    }
    for (; k < cells; ++k) {
        const uint32_t pl = pixels[cols[k]], pr = pixels[nexts[k]];
        uint32_t* c = row + (k + 1) * 4;
        for (int n = 0; n < 4; ++n) c[n] = wl4[k * 4] * ((pl >> (8 * n)) & 0xFF) + wr4[k * 4] * ((pr >> (8 * n)) & 0xFF);
    }
}

// The smooth stretch when it enlarges vertically, streamed row by row: each
// output row needs two horizontal rows, computed once each, so no buffer of
// the whole picture is made. The same integer steps as the plain routine.
void StretchSmoothMemory(const RenderRequest& q) {
    StretchMapping map;
    if (!MapStretch(q, q.memory.width, q.memory.height, q.mirrored, map)) return;
    const MemoryImage& src = *q.source;
    const int cw = map.c.width, ch = map.c.height;
    if (!(ch > map.mh) || !src.bits || !HasAvx2()) return RunPlain(RenderOp::StretchSmooth, q);
    const int SW = src.width, SH = src.height;
    const double mx = map.mx, my = map.my, mw = map.mw, mh = map.mh;
    int64_t x0 = static_cast<int64_t>(std::floor(mx)), y0 = static_cast<int64_t>(std::floor(my));
    int64_t nx = static_cast<int64_t>(std::ceil(mx - x0 + mw)), ny = static_cast<int64_t>(std::ceil(my - y0 + mh));
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    if (x0 + nx > SW) nx = SW - x0;
    if (y0 + ny > SH) ny = SH - y0;
    if (nx < 1 || ny < 1) return;

    // Horizontal weights depend on the column only.
    struct Tap {
        int64_t cell;  // 1-based cell, or source column for enlarging
        int64_t next;
        uint32_t w0, w1;
        bool split;
    };
    std::vector<Tap> taps;
    const bool shrinkX = cw <= mw;
    if (shrinkX) {
        const double r = cw / mw;
        for (int64_t i = 0; i < nx; ++i) {
            const double sPos = (x0 - mx) * r + 1 + i * r;
            const int64_t L = static_cast<int64_t>(sPos), M = static_cast<int64_t>(sPos + r);
            if (L == M) taps.push_back({L, 0, static_cast<uint32_t>(r * 257), 0, false});
            else taps.push_back({L, 0, static_cast<uint32_t>((M - sPos) * 257), static_cast<uint32_t>((sPos + r - M) * 257), true});
        }
    } else {
        double step = cw > 1 ? (mw - 1) / (cw - 1) : 0.0;
        if (step < 0) step = 0;
        for (int k = 1; k <= cw; ++k) {
            const double pos = (k - 1) * step + mx;
            int64_t col = static_cast<int64_t>(pos);
            const uint32_t wl = static_cast<uint32_t>((1 - (pos - col)) * 257);
            col = std::clamp<int64_t>(col, 0, SW - 1);
            taps.push_back({col, col + 1 < SW ? col + 1 : col, wl, 257 - wl, false});
        }
    }
    const int64_t stride = cw + 4;
    std::vector<int32_t> cols, nexts;
    std::vector<uint32_t> wl4, wr4;
    if (!shrinkX) {
        for (const Tap& t : taps) {
            cols.push_back(static_cast<int32_t>(t.cell));
            nexts.push_back(static_cast<int32_t>(t.next));
            for (int n = 0; n < 4; ++n) {
                wl4.push_back(t.w0);
                wr4.push_back(t.w1);
            }
        }
    }
    auto computeRow = [&](int64_t j, uint32_t* row) {
        const uint32_t* pixels = src.bits.get() + static_cast<size_t>(y0 + j) * SW;
        if (shrinkX) {
            std::fill_n(row, stride * 4, 0u);
            for (int64_t i = 0; i < nx; ++i) {
                const Tap& t = taps[static_cast<size_t>(i)];
                const uint32_t p = pixels[x0 + i];
                const uint32_t ch4[4] = {B(p), G(p), R(p), A(p)};
                if (t.cell >= 0 && t.cell < stride)
                    for (int n = 0; n < 4; ++n) row[t.cell * 4 + n] += t.w0 * ch4[n];
                if (t.split && t.cell + 1 >= 0 && t.cell + 1 < stride)
                    for (int n = 0; n < 4; ++n) row[(t.cell + 1) * 4 + n] += t.w1 * ch4[n];
            }
        } else {
            EnlargeRowAvx2(pixels, cols.data(), nexts.data(), wl4.data(), wr4.data(), cw, row);
        }
    };
    // Two cached horizontal rows (the vertical position only moves down).
    std::vector<uint32_t> rows[2] = {std::vector<uint32_t>(static_cast<size_t>(stride * 4)),
                                     std::vector<uint32_t>(static_cast<size_t>(stride * 4))};
    int64_t cached[2] = {-1, -1};
    auto rowFor = [&](int64_t j) -> const uint32_t* {
        for (int n = 0; n < 2; ++n)
            if (cached[n] == j) return rows[n].data();
        const int slot = (cached[0] < cached[1]) ? 0 : 1;  // drop the older row
        computeRow(j, rows[slot].data());
        cached[slot] = j;
        return rows[slot].data();
    };
    double step = ch > 1 ? (mh - 1) / (ch - 1) : 0.0;
    if (step < 0) step = 0;
    const double frac = my - std::trunc(my);
    std::vector<uint32_t> colours(static_cast<size_t>(cw));
    for (int k = 1; k <= ch; ++k) {
        const double pos = frac + (k - 1) * step;
        int64_t top = static_cast<int64_t>(pos);
        const uint32_t wt = static_cast<uint32_t>((1 - (pos - top)) * 256);
        const uint32_t wb = 256 - wt;
        top = std::clamp<int64_t>(top, 0, ny - 1);
        const int64_t lower = top == ny - 1 ? top : top + 1;
        const uint32_t* a = rowFor(top);
        const uint32_t* b = rowFor(lower);
        BlendRowsAvx2(a + 4, b + 4, wt, wb, cw, colours.data());
        uint32_t* drow = q.memory.bits + static_cast<size_t>(map.c.y + k - 1) * q.memory.width + map.c.x;
        int j = 0;
        for (; j + 8 <= cw; j += 8) CompositeShiftedAvx2(colours.data() + j, drow + j);
        for (; j < cw; ++j) {
            const uint32_t c = colours[static_cast<size_t>(j)];
            if ((c >> 24) != 0) drow[j] = CompositeShifted(c >> 24, R(c), G(c), B(c), drow[j]);
        }
    }
}

}  // namespace

void SetAvx512Enabled(bool enabled) {
    avx512Enabled = enabled;
}

bool Avx512Available() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

bool CopyAndScanAlpha(const uint32_t* from, uint32_t* to, size_t count, bool& trans, bool& partial) {
    if (!HasAvx2()) return false;
    CopyAndScanAlphaAvx2(from, to, count, trans, partial);
    return true;
}

void Register(RoutineEntry table[RENDER_OP_COUNT][2][DEST_KIND_COUNT]) {
    auto set = [&](RenderOp op, int mode, DestKind kind, RenderRoutine routine) {
        table[static_cast<int>(op)][mode][static_cast<int>(kind)].fast = routine;
    };
    constexpr DestKind M = DestKind::Memory, S16 = DestKind::Surface16, S32 = DestKind::Surface32;
    set(RenderOp::Blit, 0, M, BlitNormalMemory);
    set(RenderOp::Blit, 1, M, BlitAdditiveMemory);
    set(RenderOp::Blit, 0, S16, BlitNormalSurface<uint16_t>);
    set(RenderOp::Blit, 0, S32, BlitNormalSurface<uint32_t>);
    set(RenderOp::Blit, 1, S16, BlitAdditiveSurface<uint16_t>);
    set(RenderOp::Blit, 1, S32, BlitAdditiveSurface<uint32_t>);
    set(RenderOp::BlitRotated, 0, M, BlitRotatedMemory);
    set(RenderOp::BlitRotated, 1, M, BlitRotatedMemory);
    set(RenderOp::StretchSmooth, 0, M, StretchSmoothMemory);
    set(RenderOp::StretchSmooth, 1, M, StretchSmoothMemory);
    set(RenderOp::StretchFast, 0, M, StretchFastMemory);
    set(RenderOp::StretchFast, 1, M, StretchFastMemory);
    set(RenderOp::BlitRotated, 0, S32, BlitRotatedSurface888);
    set(RenderOp::BlitRotated, 1, S32, BlitRotatedSurface888);
}

}  // namespace Kesto::FastRoutines
