/*
 * Draws a button by stretching a box image over its rectangle and centring a label on it.
 */
#include "widgets/DialogButton.h"

#include "graphics/Font.h"
#include "graphics/Graphics.h"

namespace Kesto {

DialogButton::DialogButton(Image* image, int buttonId, ButtonListener* buttonListener)
    : ButtonWidget(buttonId, buttonListener), frameImage(image) {
    handCursor = true;
    colors = {Color(255, 255, 255), Color(255, 255, 255)};
}

void DialogButton::Draw(Graphics* g) {
    if (frameImage == nullptr) {
        ButtonWidget::Draw(g);
        return;
    }
    if (font == nullptr) font = MakeSysFont("SansSerif", 12, 1, false);
    const bool down = IsHeldDown();
    Graphics shifted(*g);
    const Rect box(0, 0, width, height);
    // With a face rectangle the pressed look has its own part of the image, so the box is drawn
    // before the shift and only the label moves. Without one the shift comes first and moves both.
    if (faceRect.width > 0) {
        const Rect& source = down ? pressRect : isOver ? hoverRect : faceRect;
        shifted.DrawBoxFrame(source, box, frameImage);
        if (down) shifted.Translate(pressOffsetX, pressOffsetY);
    } else {
        if (down) shifted.Translate(pressOffsetX, pressOffsetY);
        shifted.DrawBoxFrame(box, frameImage);
    }
    if (font == nullptr) return;
    shifted.SetTintImages(true);
    shifted.SetColor(GetColor(isOver ? 1 : 0));
    shifted.SetFont(font);
    // The label's base line: height 30, ascent 12 and no padding give (30 + 12 - 2 - 0 - 1) / 2 =
    // 19.
    const int ascent = font->GetAscent();
    shifted.DrawString(label, (width - font->StringWidth(label)) / 2 + labelShiftX,
                       labelShiftY + (height + ascent - ascent / 6 - font->GetAscentPadding() - 1) / 2);
}

}  // namespace Kesto
