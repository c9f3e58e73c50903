/*
 * Draws a button as centred, underlined text and asks for a repaint when the mouse enters or
 * leaves, since the colour depends on it.
 */
#include "widgets/HyperlinkWidget.h"

#include "graphics/Font.h"
#include "graphics/Graphics.h"

namespace Kesto {

HyperlinkWidget::HyperlinkWidget(int linkId, ButtonListener* linkListener)
    : ButtonWidget(linkId, linkListener) {
    handCursor = true;
}

void HyperlinkWidget::MouseEnter() {
    ButtonWidget::MouseEnter();
    InvalidateWithBelow();
}

void HyperlinkWidget::MouseLeave() {
    ButtonWidget::MouseLeave();
    InvalidateWithBelow();
}

void HyperlinkWidget::Draw(Graphics* g) {
    if (font == nullptr) font = MakeSysFont("SansSerif", 10, 0, false);
    if (font == nullptr) return;
    const Color& shown = isOver ? hoverColor : color;
    g->SetColor(shown);
    g->SetFont(font);
    const int labelWidth = font->StringWidth(label);
    const int lx = (width - labelWidth) / 2;
    const int ly = (font->GetAscent() + height) / 2 - 1;
    g->DrawString(label, lx, ly);
    // Height 20 and ascent 10 put the base line at 14; a gap of 3 and a thickness of 2 then fill
    // rows 17 and 18.
    for (int i = 0; i < underlineThickness; ++i) g->FillRect(lx, ly + underlineGap + i, labelWidth, 1);
}

}  // namespace Kesto
