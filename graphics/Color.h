// A colour as four signed components, used by every drawing call. Nothing
// clamps the components; 0..255 is the convention.
#pragma once

#include <cstdint>

namespace Kesto {

/// A colour as four signed components, used by every drawing call. Nothing
/// clamps the components; 0..255 is the convention.
struct Color {
    /// The components; alpha 255 is opaque.
    ///@{
    int32_t red = 0;
    int32_t green = 0;
    int32_t blue = 0;
    int32_t alpha = 255;
    ///@}

    constexpr Color() = default;
    /// An opaque colour.
    constexpr Color(int32_t r, int32_t g, int32_t b) : red(r), green(g), blue(b), alpha(255) {}
    /// A colour with its alpha.
    constexpr Color(int32_t r, int32_t g, int32_t b, int32_t a) : red(r), green(g), blue(b), alpha(a) {}
    /// Reads 0xAARRGGBB; an alpha byte of 0 means opaque, so 0xRRGGBB literals
    /// are opaque colours (a transparent colour cannot be packed).
    constexpr explicit Color(uint32_t packed)
        : red(static_cast<int32_t>((packed >> 16) & 0xFF)),
          green(static_cast<int32_t>((packed >> 8) & 0xFF)),
          blue(static_cast<int32_t>(packed & 0xFF)),
          alpha(packed < 0x01000000u ? 255 : static_cast<int32_t>(packed >> 24)) {}
    /// As the unsigned form: 0xAARRGGBB, an alpha byte of 0 meaning opaque.
    constexpr explicit Color(int32_t packed) : Color(static_cast<uint32_t>(packed)) {}

    /// 0xAARRGGBB, alpha included.
    constexpr uint32_t ToInt() const {
        return (static_cast<uint32_t>(alpha) << 24) | (static_cast<uint32_t>(red) << 16) |
               (static_cast<uint32_t>(green) << 8) | static_cast<uint32_t>(blue);
    }
    /// Equal components.
    constexpr bool operator==(const Color&) const = default;

    /// Opaque white and opaque black.
    ///@{
    static const Color White;
    static const Color Black;
    ///@}
};

inline constexpr Color Color::White{255, 255, 255, 255};
inline constexpr Color Color::Black{0, 0, 0, 255};

}  // namespace Kesto
