// A button drawn as underlined text, in one colour normally and another while
// the mouse is over it.
#pragma once

#include "widgets/ButtonWidget.h"

namespace Kesto {

class HyperlinkWidget : public ButtonWidget {
public:
    HyperlinkWidget(int id, ButtonListener* listener);
    void Draw(Graphics* g) override;
    void MouseEnter() override;
    void MouseLeave() override;

    Color color{255, 255, 255};
    Color hoverColor{255, 255, 255};
    int underlineThickness = 1;  // rows of the underline; 0 draws none
    int underlineGap = 3;        // from the text's base line to the underline
};

}  // namespace Kesto
