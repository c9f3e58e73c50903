// A widget that can draw a mouse-cursor image. It never takes the mouse and
// is drawn above the cached layer; whoever shows it moves it so that its hot
// spot lies at the mouse position.
#pragma once

#include "widgets/Widget.h"

namespace Kesto {

/// A widget that can draw a mouse-cursor image. It never takes the mouse and
/// is drawn above the cached layer; whoever shows it moves it so that its hot
/// spot lies at the mouse position.
class CursorWidget : public Widget {
public:
    CursorWidget() {
        hitTestable = false;
        floating = true;
    }
    void Draw(Graphics* g) override;
    /// The centre of the image; (0, 0) without one.
    Point GetHotSpot() const;

    /// The cursor's image; not owned.
    Image* image = nullptr;  // not owned
};

}  // namespace Kesto
