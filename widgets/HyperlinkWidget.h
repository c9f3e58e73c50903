// A button drawn as underlined text, in one colour normally and another while
// the mouse is over it.
#pragma once

#include "widgets/ButtonWidget.h"

namespace Kesto {

/// A button drawn as underlined text, in one colour normally and another
/// while the mouse is over it.
class HyperlinkWidget : public ButtonWidget {
public:
    /// Reports to `listener` (may be null) under `id`.
    HyperlinkWidget(int id, ButtonListener* listener);
    void Draw(Graphics* g) override;
    void MouseEnter() override;
    void MouseLeave() override;

    /// The text's colour, and its colour while the mouse is over it.
    ///@{
    Color color{255, 255, 255};
    Color hoverColor{255, 255, 255};
    ///@}
    /// Rows of the underline; 0 draws none.
    int underlineThickness = 1;  // rows of the underline; 0 draws none
    /// Rows from the text's base line to the underline.
    int underlineGap = 3;        // from the text's base line to the underline
};

}  // namespace Kesto
