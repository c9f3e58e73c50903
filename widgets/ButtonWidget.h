// The push button: drawn from up to four image looks (normal, over, down,
// disabled; either separate images or rectangles of one image) or, without
// images, in a bevelled default look. It reports enter, leave, moves, presses,
// clicks and holds to its ButtonListener, and can fade its over look in and
// out over updates.
//
// Colour table: entry 0 the label, entry 1 the label while the mouse is over
// it (and while pressed, in the image look).
#pragma once

#include "widgets/Widget.h"

#include <string>

namespace Kesto {

class ButtonListener;

class ButtonWidget : public Widget {
public:
    ButtonWidget(int id, ButtonListener* listener);
    ~ButtonWidget() override;

    void SetDisabled(bool isDisabled) override;
    void Draw(Graphics* g) override;
    void Update() override;
    void MouseEnter() override;
    void MouseLeave() override;
    void MouseMove(int mx, int my) override;
    void MouseDown(int mx, int my, int clickCode) override;
    using Widget::MouseUp;
    void MouseUp(int mx, int my) override;

    /// Keeps a duplicate of `newFont` (the caller keeps its own); null clears.
    virtual void SetFont(Font* newFont);
    /// Pressed, with the mouse still over it, and enabled.
    virtual bool IsHeldDown() { return isDown && isOver && !disabled; }

    bool HasOverLook() const { return hoverImage != nullptr || hoverRect.width > 0; }
    bool HasDisabledLook() const { return inactiveImage != nullptr || inactiveRect.width > 0; }

    int id;
    std::string label;
    int labelAlign = 0;          // 0 centred, 1 right-aligned, else left-aligned
    Font* font = nullptr;        // owned
    Image* faceImage = nullptr;  // the four looks; not owned
    Image* hoverImage = nullptr;
    Image* pressImage = nullptr;
    Image* inactiveImage = nullptr;
    Rect faceRect, hoverRect, pressRect, inactiveRect;  // parts of faceImage when they have a width
    bool inverted = false;
    bool noDraw = false;
    bool noFrame = false;
    ButtonListener* listener;
    double hoverFade = 0;  // strength 0..1 of the over look while fading
    double hoverFadeOutStep = 0;
    double hoverFadeInStep = 0;

protected:
    /// Draws one look at (x, y): its rectangle of faceImage, else its own image.
    void DrawLook(Graphics* g, Image* image, const Rect& rect, int lx, int ly);
    /// The redraw after the mouse entered or left.
    void InvalidateForHover();
};

}  // namespace Kesto
