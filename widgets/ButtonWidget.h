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

/// The push button: drawn from up to four image looks (normal, over, down,
/// disabled; separate images or rectangles of one image) or, without images,
/// in a bevelled default look. It reports enter, leave, moves, presses,
/// clicks and holds to its ButtonListener, and can fade its over look in and
/// out over updates. Colour table: 0 the label, 1 the label while the mouse
/// is over it (and while pressed, in the image look).
class ButtonWidget : public Widget {
public:
    /// Reports to `listener` (may be null) under `id`.
    ButtonWidget(int id, ButtonListener* listener);
    ~ButtonWidget() override;

    void NavigatePress() override;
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

    /// It has an over look (an image or a rectangle); likewise a disabled look.
    ///@{
    bool HasOverLook() const { return hoverImage != nullptr || hoverRect.width > 0; }
    bool HasDisabledLook() const { return inactiveImage != nullptr || inactiveRect.width > 0; }
    ///@}

    /// Reported to the listener.
    int id;
    /// The text drawn on the button.
    std::string label;
    /// 0 centred, 1 right-aligned, else left-aligned.
    int labelAlign = 0;          // 0 centred, 1 right-aligned, else left-aligned
    /// The label's font; owned (see SetFont()).
    Font* font = nullptr;        // owned
    /// The four looks: normal, over, down, disabled; not owned.
    ///@{
    Image* faceImage = nullptr;  // the four looks; not owned
    Image* hoverImage = nullptr;
    Image* pressImage = nullptr;
    Image* inactiveImage = nullptr;
    ///@}
    /// Parts of faceImage for the four looks, used when they have a width.
    ///@{
    Rect faceRect, hoverRect, pressRect, inactiveRect;  // parts of faceImage when they have a width
    ///@}
    /// Shows the pressed look when not pressed, and the other way round.
    bool inverted = false;
    /// Draws nothing (an invisible hot area).
    bool noDraw = false;
    /// The default look without its grey face and bevel.
    bool noFrame = false;
    /// Hears the button; may be null. Not owned.
    ButtonListener* listener;
    /// Strength 0..1 of the over look while fading.
    double hoverFade = 0;  // strength 0..1 of the over look while fading
    /// Fade per update when the mouse leaves, and when it comes; 0 switches at once.
    ///@{
    double hoverFadeOutStep = 0;
    double hoverFadeInStep = 0;
    ///@}

protected:
    /// Draws one look at (x, y): its rectangle of faceImage, else its own image.
    void DrawLook(Graphics* g, Image* image, const Rect& rect, int lx, int ly);
    /// The redraw after the mouse entered or left.
    void InvalidateForHover();
};

}  // namespace Kesto
