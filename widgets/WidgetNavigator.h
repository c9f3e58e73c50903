// Walking the controls with the keys or a gamepad: the arrows (the d-pad)
// move a ring from control to control, Tab goes through them in order, Enter
// (A) presses the one ringed.
#pragma once

#include <vector>

namespace Kesto {

class Graphics;
class Widget;
class WidgetManager;

/// Walks the controls (widgets marked `navigable`) with the keys: the arrows
/// move a ring to the nearest control that way, Tab and Shift+Tab go through
/// them in list order, Enter or Space presses the ringed one (with nothing
/// ringed yet: a box's first control, or the only control there is), left
/// and right move a ringed slider. Only the controls the mouse could reach take part
/// (none below a modal widget). The walk takes these keys only while no
/// widget that wants them has the keyboard focus.
class WidgetNavigator {
public:
    /// A walk over the widgets of `owner`.
    explicit WidgetNavigator(WidgetManager& owner) : manager(owner) {}

    /// A key went down; true when the walk took it.
    bool HandleKey(int key);
    /// The mouse moved: the ring goes until a walking key comes again.
    void HideRing();
    /// The widget is going away.
    void Forget(const Widget* widget);
    /// Draws the ring on `widget` when it is the ringed one; `g` is in the
    /// widget's coordinates.
    void DrawRing(Graphics* g, const Widget* widget) const;

    /// The control walked to last; null for none.
    Widget* current = nullptr;
    /// The ring shows on `current`.
    bool shown = false;

private:
    bool IsCandidate(const Widget* widget) const;
    std::vector<Widget*> Candidates() const;
    /// Where a walk starts: with a modal widget, its first control in
    /// reading order; else the control nearest the middle of the screen.
    Widget* Initial() const;
    /// The nearest control in the direction, or null.
    Widget* Toward(int dx, int dy) const;
    void MoveTo(Widget* widget);

    WidgetManager& manager;
};

}  // namespace Kesto
