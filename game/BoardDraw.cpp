// What the board draws in each state: background, star particles, the aim,
// the balls with their eyes, the texts and the level intro panel.
#include "game/Board.h"

#include "base/StringUtil.h"
#include "game/GameArt.h"
#include "game/Panel.h"
#include "graphics/DrawMode.h"
#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

#include <algorithm>
#include <cmath>

namespace Kesto {

namespace {
int HalfWidth(const Image* image) { return image != nullptr ? image->width / 2 : 0; }
int HalfHeight(const Image* image) { return image != nullptr ? image->height / 2 : 0; }
}  // namespace

// Tinting is left to the caller: Board::Draw() switches it on before the balls, so the colour set
// here reaches the image. The eyes are then drawn in white, which leaves their own colours
// unchanged under a tint.
void Ball::Draw(Graphics* g) const {
    g->SetColor(Color(color.red, color.green, color.blue, static_cast<int>(255 * alpha)));
    if (image != nullptr) {
        g->DrawImage(image, DrawPosition(x) - HalfWidth(image), DrawPosition(y) - HalfHeight(image));
    }
    Image* eyes = Art().imageEyes;
    if (hasEyes && atRest && eyes != nullptr) {
        // The eyes sit a fifth of the image's width from the centre, 8 pixels for a 40-pixel ball,
        // towards eyeAngle. The sine is subtracted because y grows downwards.
        const double k = (image != nullptr ? image->width : 0) * 0.2;
        const int ex = DrawPosition(x + std::cos(eyeAngle) * k) - 6;
        const int ey = DrawPosition(y - std::sin(eyeAngle) * k) - 12;
        g->SetColor(Color::White);
        const Rect source(blinkFrame * 12, 0, 12, 22);
        g->DrawRotatedImageFloat(eyes, static_cast<float>(ex), static_cast<float>(ey), eyeAngle, &source);
    }
}

// At 0 pixels the colour is (0, 200, 0), at 250 it is (100, 100, 0), and from 500 on (200, 0, 0).
Color Board::AimColor(double distance) {
    const double t = std::min(1.0, 0.002 * distance);
    return Color(static_cast<int>(200 * t), static_cast<int>(200 * (1 - t)), 0, 128);
}

void Board::DrawSymbolKey(Graphics* g, int cy) {
    // The level's colours, each with its mark and its name: the description
    // names colours in words, and this is where a player who goes by the marks
    // learns which word is which.
    std::vector<int> colours;
    for (const Ball* ball : balls) colours.push_back(static_cast<int>(ball->colorIndex));
    // unique() merges equal neighbours only, so the colours are sorted first; this also gives the
    // key a fixed order.
    std::sort(colours.begin(), colours.end());
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    if (colours.empty()) return;
    Font* font = g->GetFont();
    auto nameWidth = [&](int colour) { return font != nullptr ? font->StringWidth(ColourName(colour)) : 0; };
    constexpr int kDisc = 17, kAfterDisc = 4, kGap = 14;
    // Starting at minus one gap cancels the gap after the last entry. Two names of 30 pixels give
    // -14 + 2 * 65 = 116.
    int total = -kGap;
    for (int colour : colours) total += kDisc + kAfterDisc + nameWidth(colour) + kGap;
    // Too many names for the table's width: the marks alone, close together.
    const bool named = font != nullptr && total <= width - 20;
    if (!named) total = static_cast<int>(colours.size()) * (kDisc + 5) - 5;
    // Kept because the discs and marks change the graphics' colour; the names are drawn in it, and
    // it is put back at the end.
    const Color text = g->color;
    int x = (width - total) / 2;
    for (int colour : colours) {
        Panel::DrawColourDot(g, colour, x + kDisc / 2, cy);
        g->SetColor(Color(0, 0, 0));
        Ball::DrawSymbol(g, colour, x + kDisc / 2, cy);
        x += kDisc;
        if (named) {
            g->SetColor(text);
            g->DrawString(ColourName(colour), x + kAfterDisc, cy + font->GetAscent() / 2 - 1);
            x += kAfterDisc + nameWidth(colour) + kGap;
        } else {
            x += 5;
        }
    }
    g->SetColor(text);
}

// Expects the font the text will be drawn with to be set already, since the measuring uses it.
// Text that fits comes back unchanged, and a box too small for even the first word gives an empty
// string.
std::string Board::FitWordWrapped(Graphics* g, const std::string& text, const Rect& box) {
    // Whole words are dropped from the end until the rest fits, marked "...".
    std::string fitted = text;
    while (!fitted.empty() && g->MeasureWordWrapped(box.width, fitted) > box.height) {
        // The search starts four characters from the end, just before the "..." of an earlier
        // pass, so each pass shortens the text and the loop ends. "one two three" becomes "one
        // two...", then "one...", then empty.
        const size_t space = fitted.find_last_of(" \n", fitted.size() >= 4 ? fitted.size() - 4 : 0);
        fitted = space == std::string::npos || space == 0 ? std::string() : fitted.substr(0, space) + "...";
    }
    return fitted;
}

void Board::DrawHeroRing(Graphics* g) const {
    // The hero is white like an uncoloured ball: a ring tells it apart.
    if (hero == nullptr || hero->image == nullptr) return;
    const int cx = DrawPosition(hero->x), cy = DrawPosition(hero->y);
    // For an image 40 pixels wide the radii are 23 and 21, so the ring lies just outside the
    // hero's image.
    const int outer = hero->image->width / 2 + 3, inner = outer - 2;
    g->SetColor(Color(255, 255, 255, static_cast<int>(200 * hero->alpha)));
    // Built row by row. A negative inner half-width marks a row that misses the hole and is filled
    // right across; the other rows get two strips that leave 2 * in + 1 pixels open. No pixel is
    // filled twice, which would show in a translucent colour.
    for (int dy = -outer; dy <= outer; ++dy) {
        const int out = DiscHalfWidth(outer, dy), in = DiscHalfWidth(inner, dy);
        if (in < 0) {
            g->FillRect(cx - out, cy + dy, 2 * out + 1, 1);
        } else {
            g->FillRect(cx - out, cy + dy, out - in, 1);
            g->FillRect(cx + in + 1, cy + dy, out - in, 1);
        }
    }
}

void Board::Draw(Graphics* g) {
    const GameArt& art = Art();
    g->SetFont(art.fontShow);
    if (background != nullptr) g->DrawImage(background, 0, 0);

    g->SetDrawMode(BLEND_ADDITIVE);
    g->SetTintImages(true);
    if (art.imageParticleStar != nullptr) {
        // The frame is used directly as the cel: UpdateParticles() removes a particle once its
        // frame reaches the number of cels.
        for (const Particle& particle : particles) {
            g->SetColor(particle.color);
            g->DrawCel(art.imageParticleStar, DrawPosition(particle.x), DrawPosition(particle.y),
                       particle.frame);
        }
    }
    g->SetTintImages(false);
    g->SetDrawMode(BLEND_NORMAL);

    // Colour codes stay on for the board's texts, as every widget text has them.
    const bool codes = g->colorCodesOn;
    g->colorCodesOn = true;

    if (state == STATE_PLAYING && hero != nullptr) {
        const int hx = DrawPosition(hero->x);
        const int hy = DrawPosition(hero->y);
        const int ax = DrawPosition(aimX);
        const int ay = DrawPosition(aimY);
        const double dx = aimX - hero->x;
        const double dy = aimY - hero->y;
        const Color aim = AimColor(std::sqrt(dx * dx + dy * dy));
        // hy - ay is turned round so that up is positive: an aim point 100 pixels right of the
        // hero and 100 above it gives a quarter of pi.
        const double angle = std::atan2(static_cast<double>(hy - ay), static_cast<double>(ax - hx));
        // Set before hero->Draw() below, so the hero's eyes look towards the aim point in this
        // same frame.
        hero->eyeAngle = static_cast<float>(angle);

        g->SetColor(aim);
        if (!editMode) {
            // The line starts 70 pixels from the hero, leaving room for the arrow, which is
            // centred 40 pixels out.
            g->DrawLine(hx + static_cast<int>(70 * std::cos(angle)), hy - static_cast<int>(70 * std::sin(angle)), ax, ay);
        }
        // Stays on through the arrow, the hero, the balls and the sight, which take their colours
        // from SetColor(), and goes off before the texts.
        g->SetTintImages(true);
        if (!editMode && art.imageArrow != nullptr) {
            g->DrawRotatedImage(art.imageArrow, hx + static_cast<int>(40 * std::cos(angle)) - HalfWidth(art.imageArrow),
                                hy - static_cast<int>(40 * std::sin(angle)) - HalfHeight(art.imageArrow), angle,
                                nullptr);
        }
        hero->Draw(g);
        DrawHeroRing(g);
        for (const Ball* ball : balls) {
            ball->Draw(g);
            if (ballSymbols) {
                g->SetColor(Color(0, 0, 0, static_cast<int>(210 * ball->alpha)));
                Ball::DrawSymbol(g, static_cast<int>(ball->colorIndex), DrawPosition(ball->x),
                                 DrawPosition(ball->y));
            }
        }
        if (!editMode) {
            // How hard a click now would shoot: the shot's own speed.
            const int top = hy + (hero->image != nullptr ? hero->image->height / 2 : 20) + 8;
            const int left = hx - kPowerMeterWidth / 2;
            g->SetColor(Color(0, 0, 0, 140));
            g->FillRect(left - 1, top - 1, kPowerMeterWidth + 2, 8);
            g->SetColor(Color(aim.red, aim.green, aim.blue, 230));
            g->FillRect(left, top, PowerMeterFill(DrawPosition(aimX), DrawPosition(aimY)), 6);
        }
        if (editMode && selectedBall != nullptr) {
            // The selected ball: a square of brackets around it.
            const Image* image = selectedBall->image;
            const int r = (image != nullptr ? image->width / 2 : 16) + 4;
            const int cx = DrawPosition(selectedBall->x), cy = DrawPosition(selectedBall->y);
            g->SetColor(Color(255, 230, 80, 230));
            // For a 40-pixel ball r is 24 and arm is 12: each corner draws two lines back towards
            // the middle, leaving 24 pixels open on each side.
            const int arm = std::max(4, r / 2);
            for (const int sx : {-1, 1}) {
                for (const int sy : {-1, 1}) {
                    const int px = cx + sx * r, py = cy + sy * r;
                    g->DrawLine(px, py, px - sx * arm, py);
                    g->DrawLine(px, py, px, py - sy * arm);
                }
            }
            g->SetColor(aim);
        }
        g->SetColor(aim);
        // aimCursorShown is tested before the call because calling an empty std::function throws.
        if (art.imageAim != nullptr && !(aimCursorShown && aimCursorShown())) {
            g->DrawImage(art.imageAim, DrawPosition(aimX - HalfWidth(art.imageAim)),
                         DrawPosition(aimY - HalfHeight(art.imageAim)));
        }
        g->SetTintImages(false);

        g->SetColor(Color(220, 220, 255, 250));
        if (editMode) g->DrawString("edit mode", 16, 590);
        if (editMode && noteTicks > 0 && !note.empty()) {
            g->SetFont(art.fontNolt);
            if (g->GetFont() != nullptr) g->DrawString(note, 16, 530);
            g->SetFont(art.fontShow);
        }
        if (editLock) g->DrawString("lock", 16, 560);

        // The colour goes from green to yellow, reached at a count of 10 and held beyond; a count
        // of 5 gives (153, 229, 0).
        const double c = std::min(1.0, comboCount * 0.1);
        // A full timer of 2.0 would give 500, so the text stays opaque until the timer falls to
        // about 1 and then fades: 0.5 gives 125.
        const int comboAlpha = std::min(255, static_cast<int>(comboTimer * 250));
        g->SetColor(Color(static_cast<int>((0.8 * c + 0.2) * 255), static_cast<int>((0.2 * c + 0.8) * 255), 0,
                          comboAlpha));
        // Faded out, the text would leave every pixel as it is.
        if (g->GetFont() != nullptr && comboAlpha > 0) {
            g->DrawTextRun(FormatText("combo %ix", comboCount), 0, 60, width, 0);
        }
    } else if (state == STATE_INTRO) {
        const int ox = (width - 400) / 2;
        int oy = 176;
        if (stateTicks < 100) {
            // f falls from 1 to 0 over 100 updates while the panel fades in. At 50 the alpha is
            // 127 and the panel stands 15 pixels above its resting place. 0.03 * 99 is still below
            // pi, so the panel rises and settles back to 176 without dipping under it.
            const double f = 1 - 0.01 * stateTicks;
            g->SetTintImages(true);
            g->SetColor(Color(255, 255, 255, static_cast<int>((1 - f) * 255)));
            oy = 176 - static_cast<int>(std::sin(0.03 * stateTicks) * f * 32);
        } else {
            g->SetColor(Color::White);
        }
        if (art.imageLevelIntro != nullptr) g->DrawImage(art.imageLevelIntro, ox, oy);
        // One picture for each ball size the level has, side by side about
        // the panel's middle (a level of normal balls shows the one picture).
        std::vector<Image*> sizes;
        for (const auto& [kind, picture] : {std::pair{1, art.imageInfoTinyBalls}, std::pair{2, art.imageInfoBalls},
                                            std::pair{3, art.imageInfoBigBalls}}) {
            // A copy: lambdas may not capture structured bindings before C++20 clang 16.
            const int wanted = kind;
            const bool present =
                std::any_of(balls.begin(), balls.end(), [&](const Ball* b) { return b->sizeKind == wanted; });
            if (present && picture != nullptr) sizes.push_back(picture);
        }
        if (sizes.empty() && art.imageInfoBalls != nullptr) sizes.push_back(art.imageInfoBalls);
        constexpr int kGap = 8;
        // Minus one gap again cancels the last one. Two pictures of 100 pixels total 208, so the
        // row starts 104 pixels left of the panel's middle.
        int total = -kGap;
        for (const Image* picture : sizes) total += picture->width + kGap;
        int px = ox + 200 - total / 2;
        for (Image* picture : sizes) {
            g->DrawImage(picture, px, oy + 92);
            px += picture->width + kGap;
        }
        const std::string heading = FormatText("Level %i: %s", levelNumber, levelName.c_str());
        // A long name takes the small font rather than spill off the table.
        if (g->GetFont() != nullptr && g->GetFont()->StringWidth(heading) > width - 20)
            g->SetFont(art.fontNolt);
        if (g->GetFont() != nullptr) g->DrawTextRun(heading, 0, oy + 42, width, 0);
        // Set before FitWordWrapped() measures the description; DrawSymbolKey() measures and draws
        // its names with it as well.
        g->SetFont(art.fontNolt);
        if (g->GetFont() != nullptr) {
            const Rect box(ox + 20, oy + 170, 360, 77);
            g->DrawWordWrapped(box, FitWordWrapped(g, levelDesc, box), -1, 0);
            if (stateTicks > 20) {
                // The alpha is taken from the colour in use, so this line fades in with the panel.
                // DrawSymbolKey() then writes its names in this green.
                g->SetColor(Color(160, 230, 160, g->color.alpha));
                g->DrawTextRun("click to start", 0, oy + 270, width, 0);
                if (ballSymbols) DrawSymbolKey(g, oy + 300);
            }
        }
        g->SetTintImages(false);
    } else if (state == STATE_COMPLETED || state == STATE_FAILED) {
        // Fades in over 100 updates, with 127 at the 50th, then holds at 250.
        const int a = stateTicks < 100 ? static_cast<int>(0.01 * stateTicks * 255) : 250;
        g->SetColor(Color(220, 220, 255, a));
        if (g->GetFont() != nullptr) {
            g->DrawTextRun(state == STATE_COMPLETED ? "Level completed" : "Level failed", 0, 290, width, 0);
        }
        // The reason and what next, in the small font, within the table.
        g->SetFont(art.fontNolt);
        if (g->GetFont() != nullptr) {
            const int line = g->GetFont()->GetLineSpacing();
            int y = 290 + line + 12;
            if (!outcomeReason.empty()) {
                // The returned value moves y on past the reason; without a reason the hint moves
                // up into its place.
                y += g->DrawWordWrapped(Rect(40, y, width - 80, 3 * line), outcomeReason, line, 0) + 8;
            }
            g->SetColor(Color(160, 230, 160, a));
            g->DrawWordWrapped(Rect(40, y + 8, width - 80, line), OutcomeHint(), line, 0);
        }
    }
    g->colorCodesOn = codes;
}

}  // namespace Kesto
