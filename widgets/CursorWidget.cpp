/*
 * Draws the image at the widget's origin and takes its centre, rounded down, as the hot spot.
 */
#include "widgets/CursorWidget.h"

#include "graphics/Graphics.h"
#include "graphics/Image.h"

namespace Kesto {

void CursorWidget::Draw(Graphics* g) {
    if (image != nullptr) g->DrawImage(image, 0, 0);
}

Point CursorWidget::GetHotSpot() const {
    if (image == nullptr) return Point(0, 0);
    return Point(image->GetWidth() / 2, image->GetHeight() / 2);
}

}  // namespace Kesto
