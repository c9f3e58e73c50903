/*
 * Holds the behaviour widgets share: geometry, colours, text helpers, and the passing on of
 * redraw, focus and cursor requests. Most state changes follow one path: a setter returns early if
 * nothing changes, stores the new state, marks areas for redrawing and, where the mouse may now be
 * over something else, has the manager test again. Outside a manager, redraw requests are kept as
 * flags on the widget, while focus and cursor requests are dropped.
 */
#include "widgets/Widget.h"

#include "widgets/WidgetManager.h"

#include "graphics/Font.h"
#include "fonts/SysFont.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/ImageRegistry.h"
#include "platform/WindowMessage.h"

#include <algorithm>
#include <cstdlib>

namespace Kesto {

void Widget::SetVisible(bool isVisible) {
    if (visible == isVisible) return;
    visible = isVisible;
    if (visible) {
        Invalidate();
    } else {
        InvalidateWithBelow();
    }
    // Comes after `visible` has changed, since the hit test depends on it.
    if (manager != nullptr) manager->RefreshMouseOver();
}

void Widget::SetColorTable(const int rgbaTable[][4], int count) {
    colors.clear();
    for (int i = 0; i < count; ++i)
        colors.emplace_back(rgbaTable[i][0], rgbaTable[i][1], rgbaTable[i][2], rgbaTable[i][3]);
    Invalidate();
}

void Widget::SetColorTable(const int rgbTable[][3], int count) {
    colors.clear();
    for (int i = 0; i < count; ++i) colors.emplace_back(rgbTable[i][0], rgbTable[i][1], rgbTable[i][2]);
    Invalidate();
}

void Widget::SetColor(int index, const Color& color) {
    // Ignored here, whereas GetColor() maps a negative index to entry 0.
    if (index < 0) return;
    if (static_cast<size_t>(index) >= colors.size())
        colors.resize(static_cast<size_t>(index) + 1, Color::Black);
    colors[static_cast<size_t>(index)] = color;
    Invalidate();
}

// The reference points into `colors`, so a later call that grows the table can leave it dangling.
// Asking for entry 5 of a two-entry table adds black entries 2 to 5.
Color& Widget::GetColor(int index) {
    // A negative index has no entry; it reads (and writes) entry 0.
    index = std::max(index, 0);
    if (static_cast<size_t>(index) >= colors.size())
        colors.resize(static_cast<size_t>(index) + 1, Color::Black);
    return colors[static_cast<size_t>(index)];
}

void Widget::SetFloating(bool isFloating) {
    if (floating == isFloating) return;
    if (isFloating) {
        // Both branches mark the widget while `floating` is false, that is, while it counts as
        // part of the cached layer that has to be redrawn without it or with it.
        InvalidateWithBelow();
        floating = true;
    } else {
        floating = false;
        Invalidate();
    }
}

void Widget::SetDisabled(bool isDisabled) {
    if (disabled == isDisabled) return;
    disabled = isDisabled;
    if (disabled && manager != nullptr) manager->ForgetWidget(this);
    Invalidate();
    if (!disabled && manager != nullptr && manager->mouseInWindow &&
        Contains(manager->mouseX, manager->mouseY)) {
        // Replays the last known mouse position, so a widget enabled under a resting mouse need
        // not wait for the next movement.
        manager->SetMousePosition(manager->mouseX, manager->mouseY);
    }
}

void Widget::SetHandCursor(bool on) {
    RequestCursor(on ? 1 : 0);
}

void Widget::RequestCursor(int kind) {
    if (manager != nullptr) manager->RequestCursor(kind);
}

Font* Widget::MakeSysFont(const std::string& face, int pointSize, int charSet, bool bold) {
    // An installed maker's result is final: if it returns null, no SysFont is tried.
    if (manager != nullptr && manager->fontMaker) return manager->fontMaker(face, pointSize, charSet, bold);
    return new SysFont(ImageRegistry::Current(), face, pointSize, charSet, bold);
}

void Widget::Resize(int newX, int newY, int newWidth, int newHeight) {
    if (x == newX && y == newY && width == newWidth && height == newHeight) return;
    // Marks the old rectangle before the fields change; the Invalidate() below marks the new one.
    // Swapping the order would leave the old area unmarked.
    InvalidateWithBelow();
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    Invalidate();
    if (manager != nullptr) manager->RefreshMouseOver();
}

void Widget::KeyDown(int keyCode) {
    if (keyCode != VK_TAB) return;
    const bool shift = manager != nullptr && manager->keyDown[VK_SHIFT];
    Widget* target = shift ? prevInTabOrder : nextInTabOrder;
    // At the end of the tab order the focus stays where it is.
    if (target != nullptr && manager != nullptr) manager->SetFocus(target);
}

void Widget::MouseEnter() {
    isOver = true;
    if (handCursor) SetHandCursor(true);
}

void Widget::MouseLeave() {
    isOver = false;
    if (handCursor) SetHandCursor(false);
}

void Widget::MouseDown(int mx, int my, int clickCode) {
    isDown = true;
    // Code 3 must be tested first, or it would pass as a left click with count 3. Code -2 becomes
    // button 1 with count 2.
    if (clickCode == 3) {
        MouseDownButton(mx, my, 2, 1);
    } else if (clickCode < 0) {
        MouseDownButton(mx, my, 1, -clickCode);
    } else {
        MouseDownButton(mx, my, 0, clickCode);
    }
}

void Widget::MouseUp(int mx, int my, int clickCode) {
    // Runs first, so `isDown` is already cleared when MouseUpButton() is called, provided an
    // override calls the base.
    MouseUp(mx, my);
    if (clickCode == 3) {
        MouseUpButton(mx, my, 2, 1);
    } else if (clickCode < 0) {
        MouseUpButton(mx, my, 1, -clickCode);
    } else {
        MouseUpButton(mx, my, 0, clickCode);
    }
}

int Widget::CountDigits(int n) {
    int digits = 1;
    // Wider than int because for a ten-digit number the power reaches 10,000,000,000 before the
    // loop ends.
    long long power = 10;
    while (power <= n) {
        ++digits;
        power *= 10;
    }
    return digits;
}

bool Widget::Intersects(const Widget* other) {
    const Rect overlap = GetRect().Intersection(other->GetRect());
    return overlap.width > 0 && overlap.height > 0;
}

Rect Widget::DrawCenteredText(Graphics* g, int ty, const std::string& s) {
    Font* font = g->GetFont();
    if (font == nullptr) return Rect();
    const int w = font->StringWidth(s);
    // Negative when the text is wider than the widget, so it overhangs both sides equally.
    const int left = (width - w) / 2;
    g->DrawString(s, left, ty);
    return Rect(left, ty - font->GetAscent(), w, font->GetHeight());
}

Rect Widget::DrawCenteredTextShadowed(Graphics* g, int ty, const std::string& s, const Color& color,
                                      const Color& shadow, Point offset) {
    Font* font = g->GetFont();
    if (font == nullptr) return Rect();
    const int w = font->StringWidth(s);
    const int left = (width - w) / 2;
    g->SetColor(shadow);
    g->DrawString(s, left + offset.x, ty + offset.y);
    g->SetColor(color);
    g->DrawString(s, left, ty);
    // Covers text and shadow together: an offset of (-2, 3) moves the left edge by -2, widens by
    // 2, keeps the top and adds 3 to the height.
    return Rect(left + std::min(offset.x, 0), ty + std::min(offset.y, 0) - font->GetAscent(),
                w + std::abs(offset.x), font->GetHeight() + std::abs(offset.y));
}

int Widget::DrawText(Graphics* g, const std::string& s, int tx, int ty, int areaWidth, int justify, bool draw,
                     int offset, int length) {
    // The caller's setting is put back afterwards, so colour codes are honoured for this call
    // alone.
    const bool saved = g->colorCodesOn;
    g->colorCodesOn = true;
    const int result = g->DrawTextRun(s, tx, ty, areaWidth, justify, draw, offset, length);
    g->colorCodesOn = saved;
    return result;
}

int Widget::DrawWrappedText(Graphics* g, const Rect& area, const std::string& s, int lineSpacing,
                            int justify) {
    const bool saved = g->colorCodesOn;
    g->colorCodesOn = true;
    const int result = g->DrawWordWrapped(area, s, lineSpacing, justify);
    g->colorCodesOn = saved;
    return result;
}

int Widget::MeasureWrappedText(Graphics* g, int areaWidth, const std::string& s, int lineSpacing) {
    return g->MeasureWordWrapped(areaWidth, s, lineSpacing);
}

// Draws from the highest digit down: 305 starts with divisor 100 and yields 3, 0, 5. Each digit
// moves the whole strip left until its cell lies in a window one cell wide.
void Widget::DrawDigitsFromStrip(Graphics* g, int number, int dx, int dy, Image* strip, int spacing) {
    if (strip == nullptr) return;
    const int cell = strip->GetWidth() / 10;
    const int digits = CountDigits(number);
    int divisor = 1;
    for (int i = 1; i < digits; ++i) divisor *= 10;
    int offset = 0;
    for (int i = 0; i < digits; ++i) {
        // Negative numbers have one digit by the count; show its magnitude's last digit.
        const int digit = std::abs((number / divisor) % 10);
        divisor /= 10;
        // A fresh copy for each digit, because a clip narrowed for one would shut out the next.
        Graphics clip(*g);
        clip.NarrowClip(dx + offset, dy, cell, strip->GetHeight());
        clip.DrawImage(strip, dx + offset - cell * digit, dy);
        offset += cell + spacing;
    }
}

void Widget::InvalidateWithBelow() {
    if (manager != nullptr) {
        manager->InvalidateWithBelow(this);
    } else {
        dirty = true;
    }
}

void Widget::Invalidate() {
    if (manager != nullptr) {
        manager->Invalidate(this);
    } else {
        dirty = true;
    }
}

void Widget::MarkChanged() {
    if (manager != nullptr) {
        // The manager decides how to repaint; the flags below serve a widget outside one.
        manager->MarkChanged(this);
    } else if (partialRepaint) {
        changed = true;
    } else {
        dirty = true;
    }
}

int Widget::ButtonBitOf(int clickCode) {
    if (clickCode == 3) return 4;
    if (clickCode < 0) return 2;
    return 1;
}

// Works on copies that start from the current rectangle, so whatever no flag touches stays as it
// is. A null `ref` counts as an empty rectangle at the origin. When flags compete, the later test
// wins.
void Widget::PlaceRelative(int flags, Widget* ref, int dx, int dy, int dw, int dh) {
    const int rx = ref != nullptr ? ref->x : 0;
    const int ry = ref != nullptr ? ref->y : 0;
    const int rw = ref != nullptr ? ref->width : 0;
    const int rh = ref != nullptr ? ref->height : 0;
    int nx = x, ny = y, nw = width, nh = height;
    // Sizes come before positions because placing above, left of, or at a right or bottom edge
    // subtracts the widget's own size.
    if (flags & PLACE_SAME_WIDTH) nw = rw + dw;
    if (flags & PLACE_SAME_HEIGHT) nh = rh + dh;
    if (flags & PLACE_SET_X) nx = dx;
    if (flags & PLACE_SET_Y) ny = dy;
    if (flags & PLACE_SET_WIDTH) nw = dw;
    if (flags & PLACE_SET_HEIGHT) nh = dh;
    if (flags & PLACE_ABOVE) ny = ry + dy - nh;
    if (flags & PLACE_BELOW) ny = ry + rh + dy;
    if (flags & PLACE_RIGHT_OF) nx = rx + rw + dx;
    if (flags & PLACE_LEFT_OF) nx = rx + dx - nw;
    if (flags & PLACE_ALIGN_LEFT) nx = rx + dx;
    if (flags & PLACE_ALIGN_RIGHT) nx = rx + rw + dx - nw;
    if (flags & PLACE_ALIGN_TOP) ny = ry + dy;
    if (flags & PLACE_ALIGN_BOTTOM) ny = ry + rh + dy - nh;
    // Stretches from the position settled above: with `nx` 120, a reference spanning 100 to 150
    // and `dw` -5, the width becomes 25.
    if (flags & PLACE_GROW_TO_RIGHT) nw = rx + rw + dw - nx;
    if (flags & PLACE_GROW_TO_LEFT) nw = rx + dw - nx;
    if (flags & PLACE_GROW_TO_TOP) nh = ry + dh - ny;
    if (flags & PLACE_GROW_TO_BOTTOM) nh = ry + rh + dh - ny;
    // Uses the final size: a width of 20 centred on a reference at 100 with width 50 gives 115.
    if (flags & PLACE_CENTER_X) nx = rx + dx + (rw - nw) / 2;
    if (flags & PLACE_CENTER_Y) ny = ry + dy + (rh - nh) / 2;
    // A single call, so redrawing and the mouse test happen once for the whole change.
    Resize(nx, ny, nw, nh);
}

}  // namespace Kesto
