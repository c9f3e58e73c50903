/*
 * Turns mouse events into listener calls and repaint requests, and paints the button from its
 * state. The enter, leave, press and release handlers run the Widget version first and work on the
 * state it leaves. Entering and leaving set where a fade starts in hoverFade, Update() moves it
 * one step at a time, and Draw() reads it as the opacity of the over look. A disabled button
 * reports nothing to its listener.
 */
#include "widgets/ButtonWidget.h"

#include "widgets/ButtonListener.h"
#include "widgets/WidgetManager.h"

#include "graphics/Font.h"
#include "graphics/Graphics.h"
#include "graphics/Image.h"

#include <algorithm>

namespace Kesto {

ButtonWidget::ButtonWidget(int buttonId, ButtonListener* buttonListener)
    : id(buttonId), listener(buttonListener) {
    colors = {Color::Black, Color::Black};
    navigable = true;
}

ButtonWidget::~ButtonWidget() {
    delete font;
}

// After null, Draw() makes the default font as soon as there is a label to paint.
void ButtonWidget::SetFont(Font* newFont) {
    delete font;
    font = newFont != nullptr ? newFont->Duplicate() : nullptr;
}

void ButtonWidget::SetDisabled(bool isDisabled) {
    Widget::SetDisabled(isDisabled);
    if (HasDisabledLook()) Invalidate();
}

void ButtonWidget::InvalidateForHover() {
    // Without an over look and with equal label colours, hovering changes nothing visible, so no
    // repaint is asked for. A held button counts because its pressed look depends on isOver.
    if (isDown || HasOverLook() || GetColor(0) != GetColor(1)) InvalidateWithBelow();
}

void ButtonWidget::MouseEnter() {
    Widget::MouseEnter();
    // Without a fade-in step, the rest of an unfinished fade-out is dropped, so Draw() shows the
    // over look at full strength. With a step, the fade climbs on from its present value.
    if (hoverFadeInStep == 0 && hoverFade > 0) hoverFade = 0;
    InvalidateForHover();
    if (!disabled && listener != nullptr) listener->OnButtonEnter(id);
}

void ButtonWidget::MouseLeave() {
    Widget::MouseLeave();
    if (hoverFadeOutStep == 0 && hoverFade > 0) {
        hoverFade = 0;
    } else if (hoverFadeOutStep > 0 && hoverFade == 0) {
        hoverFade = 1;  // the over look fades out from full strength
    }
    InvalidateForHover();
    if (!disabled && listener != nullptr) listener->OnButtonLeave(id);
}

void ButtonWidget::MouseMove(int mx, int my) {
    if (!disabled && listener != nullptr) listener->OnButtonMouseMove(id, mx, my);
}

void ButtonWidget::MouseDown(int mx, int my, int clickCode) {
    Widget::MouseDown(mx, my, clickCode);
    if (!disabled && listener != nullptr) listener->OnButtonPressed(id, clickCode);
    InvalidateWithBelow();
}

void ButtonWidget::MouseUp(int mx, int my) {
    Widget::MouseUp(mx, my);
    // A release while another application is active is no click.
    const bool active = manager == nullptr || manager->appHasFocus;
    // Dragging off the button before letting go cancels the click.
    if (isOver && !disabled && active && listener != nullptr) listener->OnButtonClicked(id);
    InvalidateWithBelow();
}

void ButtonWidget::Update() {
    Widget::Update();
    if (isDown) {
        if (isOver && !disabled && listener != nullptr) listener->OnButtonHeld(id);
        // isDown is read again because the listener may have changed it. While the button is held
        // with the mouse outside, the fade stands still.
        if (isDown && !isOver) return;
    }
    if (!isOver && hoverFade > 0) {
        // The lower bound stops the last step at zero: from 1 with a step of 0.3 the values are
        // 0.7, 0.4, 0.1 and 0.
        hoverFade = hoverFadeOutStep > 0 ? std::max(hoverFade - hoverFadeOutStep, 0.0) : 0.0;
        // A fading look is translucent: repainted over what lies below, as for hovering.
        InvalidateWithBelow();
        return;
    }
    if (isOver && hoverFadeInStep > 0 && hoverFade < 1) {
        hoverFade = std::min(hoverFade + hoverFadeInStep, 1.0);
        InvalidateWithBelow();
    }
}

// A rectangle with a width wins and is cut from faceImage; `image` is then ignored.
void ButtonWidget::DrawLook(Graphics* g, Image* image, const Rect& rect, int lx, int ly) {
    if (rect.width > 0) {
        g->DrawImage(faceImage, lx, ly, rect);
    } else {
        g->DrawImage(image, lx, ly);
    }
}

void ButtonWidget::Draw(Graphics* g) {
    if (noDraw) return;
    if (font == nullptr && !label.empty()) font = MakeSysFont("SansSerif", 10, 0, false);

    bool pressedLook = isDown && isOver && !disabled;
    // Applied after the disabled test, so a disabled inverted button shows the pressed look.
    if (inverted) pressedLook = !pressedLook;

    int lx = 0, ly = 0;
    if (font != nullptr) {
        const int labelWidth = font->StringWidth(label);
        const int ascent = font->GetAscent();
        if (labelAlign == 0) {
            lx = (width - labelWidth) / 2;
        } else if (labelAlign == 1) {
            lx = width - labelWidth;
        }
        // The baseline for a vertically centred label: height 30 and ascent 12 give (30 - 2 + 12 -
        // 1) / 2 = 19.
        ly = (height - ascent / 6 + ascent - 1) / 2;
    }
    g->SetFont(font);

    auto drawLabel = [&](const Color& color, int atX, int atY) {
        if (label.empty() || font == nullptr) return;
        g->SetColor(color);
        g->DrawString(label, atX, atY);
    };

    const bool hasFace = faceImage != nullptr || faceRect.width > 0;
    const bool hasPress = pressImage != nullptr || pressRect.width > 0;
    // An over or disabled image alone does not select the image look; a face or down image must be
    // there.
    if (faceImage != nullptr || pressImage != nullptr) {
        if (pressedLook) {
            // Without a down look, the over look or else the normal one stands in, shifted by one
            // pixel to suggest the press.
            if (hasPress) {
                DrawLook(g, pressImage, pressRect, 0, 0);
            } else if (HasOverLook()) {
                DrawLook(g, hoverImage, hoverRect, 1, 1);
            } else if (hasFace) {
                DrawLook(g, faceImage, faceRect, 1, 1);
            }
            drawLabel(GetColor(1), lx + 1, ly + 1);
            return;
        }
        if (disabled && HasDisabledLook()) {
            DrawLook(g, inactiveImage, inactiveRect, 0, 0);
        } else if (hoverFade > 0 && HasOverLook()) {
            // The normal look stays opaque beneath while the over look is blended on top; a
            // hoverFade of 0.5 gives alpha 127.
            if (hasFace) DrawLook(g, faceImage, faceRect, 0, 0);
            Graphics tinted(*g);
            tinted.SetTintImages(true);
            tinted.SetColor(Color(255, 255, 255, static_cast<int>(hoverFade * 255)));
            DrawLook(&tinted, hoverImage, hoverRect, 0, 0);
        } else if ((isOver || isDown) && HasOverLook()) {
            DrawLook(g, hoverImage, hoverRect, 0, 0);
        } else if (hasFace) {
            DrawLook(g, faceImage, faceRect, 0, 0);
        }
        drawLabel(GetColor(isOver ? 1 : 0), lx, ly);
        return;
    }

    const int w = width, h = height;
    if (!noFrame) {
        g->SetColor(Color(212, 212, 212));
        g->FillRect(0, 0, w, h);
    }
    if (pressedLook) {
        // Black above and left, white below and right make the face look sunken; the raised bevel
        // further down swaps them.
        if (!noFrame) {
            g->SetColor(Color(0, 0, 0));
            g->FillRect(0, 0, w - 1, 1);
            g->FillRect(0, 0, 1, h - 1);
            g->SetColor(Color(255, 255, 255));
            g->FillRect(0, h - 1, w, 1);
            g->FillRect(w - 1, 0, 1, h);
            g->SetColor(Color(132, 132, 132));
            g->FillRect(1, 1, w - 3, 1);
            g->FillRect(1, 1, 1, h - 3);
        }
        drawLabel(Color(0, 0, 0), lx + 1, ly + 1);
        return;
    }
    if (!noFrame) {
        g->SetColor(Color(255, 255, 255));
        g->FillRect(0, 0, w - 1, 1);
        g->FillRect(0, 0, 1, h - 1);
        g->SetColor(Color(0, 0, 0));
        g->FillRect(0, h - 1, w, 1);
        g->FillRect(w - 1, 0, 1, h);
        g->SetColor(Color(132, 132, 132));
        g->FillRect(1, h - 2, w - 2, 1);
        g->FillRect(w - 2, 1, 1, h - 2);
    }
    drawLabel(GetColor(isOver ? 1 : 0), lx, ly);
}

// Reports a press and a click in one go without setting isDown, so no pressed look appears and no
// hold follows.
void ButtonWidget::NavigatePress() {
    if (disabled || listener == nullptr) return;
    listener->OnButtonPressed(id, 1);
    listener->OnButtonClicked(id);
}

}  // namespace Kesto
