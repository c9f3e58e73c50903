// Everything on the game screen is a Widget: a rectangle in screen pixels that
// draws itself, updates once per logic update and takes mouse and keyboard
// input routed to it by the WidgetManager. Widgets do not nest.
//
// Mouse coordinates given to a widget are relative to its top-left corner.
// A widget in a manager must be removed before it is deleted.
#pragma once

#include "graphics/Color.h"
#include "graphics/DrawEntry.h"
#include "graphics/Point.h"
#include "graphics/Rect.h"

#include <string>
#include <vector>

namespace Kesto {

class Font;
class Graphics;
class Image;
class WidgetManager;

/// Flags of PlaceRelative, applied from the lowest bit to the highest.
enum : int {
    PLACE_SAME_WIDTH = 1 << 0,
    PLACE_SAME_HEIGHT = 1 << 1,
    PLACE_SET_X = 1 << 4,
    PLACE_SET_Y = 1 << 5,
    PLACE_SET_WIDTH = 1 << 6,
    PLACE_SET_HEIGHT = 1 << 7,
    PLACE_ABOVE = 1 << 8,
    PLACE_BELOW = 1 << 9,
    PLACE_RIGHT_OF = 1 << 10,
    PLACE_LEFT_OF = 1 << 11,
    PLACE_ALIGN_LEFT = 1 << 12,
    PLACE_ALIGN_RIGHT = 1 << 13,
    PLACE_ALIGN_TOP = 1 << 14,
    PLACE_ALIGN_BOTTOM = 1 << 15,
    PLACE_GROW_TO_RIGHT = 1 << 16,
    PLACE_GROW_TO_LEFT = 1 << 17,
    PLACE_GROW_TO_TOP = 1 << 18,
    PLACE_GROW_TO_BOTTOM = 1 << 19,
    PLACE_CENTER_X = 1 << 20,
    PLACE_CENTER_Y = 1 << 21,
};

/// A rectangle of the game screen that draws itself, updates once per logic
/// update and takes the mouse and keyboard input its WidgetManager routes to
/// it, in coordinates relative to its top-left corner. Widgets do not nest; a
/// widget in a manager must be removed before it is deleted.
class Widget {
public:
    Widget() = default;
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    /// The manager took the widget in (it is now drawn and hears input) or let it
    /// go; overrides call these too, since they keep `manager`.
    ///@{
    virtual void OnAddedToManager(WidgetManager* theManager) { manager = theManager; }
    virtual void OnRemovedFromManager(WidgetManager* theManager) {
        (void)theManager;
        manager = nullptr;
    }
    ///@}
    /// The widget's place among the manager's widgets (its drawing order) changed.
    virtual void OrderChanged() {}
    /// Hidden, the widget and what lay below it are redrawn and the mouse is
    /// hit-tested again.
    virtual void SetVisible(bool isVisible);
    /// Rows of red, green, blue, alpha (or red, green, blue with alpha 255).
    virtual void SetColorTable(const int rgbaTable[][4], int count);
    /// Rows of red, green, blue, all opaque.
    virtual void SetColorTable(const int rgbTable[][3], int count);
    /// Both grow the table to index + 1 entries when needed (new entries opaque black).
    ///@{
    virtual void SetColor(int index, const Color& color);
    /// The table's entry, grown when needed; a negative index reads entry 0.
    virtual Color& GetColor(int index);
    ///@}
    /// A floating widget is drawn above the cached layer, after all others.
    virtual void SetFloating(bool isFloating);
    /// A disabled widget loses the mouse and focus until enabled again.
    virtual void SetDisabled(bool isDisabled);
    /// Shows the hand cursor (or the arrow again) through the application.
    virtual void SetHandCursor(bool on);
    /// Moves and sizes the widget, redrawing what it covered before and after.
    ///@{
    virtual void Resize(const Rect& rect) { Resize(rect.x, rect.y, rect.width, rect.height); }
    virtual void Resize(int newX, int newY, int newWidth, int newHeight);
    virtual void Move(int newX, int newY) { Resize(newX, newY, width, height); }
    ///@}
    /// Whether a click or Tab may give it the keyboard focus.
    virtual bool AcceptsFocus() { return false; }
    /// Draws the widget; `g` is translated to the widget's corner and clipped to
    /// it when `clipped` is set.
    virtual void Draw(Graphics* g) { (void)g; }
    /// Once per logic update; counts `updateNumber`.
    virtual void Update() { ++updateNumber; }
    /// Once per drawn frame between updates, with the fraction of an update
    /// since the last one (1 at an update).
    virtual void UpdateSmooth(float fraction) { (void)fraction; }
    /// The keyboard focus arrived or left.
    ///@{
    virtual void OnFocusGained() { hasFocus = true; }
    virtual void OnFocusLost() { hasFocus = false; }
    ///@}
    /// A typed character, after its key went down.
    virtual void KeyChar(char c) { (void)c; }
    /// Tab and Shift+Tab move the focus along the tab order.
    virtual void KeyDown(int keyCode);
    /// A key went up.
    virtual void KeyUp(int keyCode) { (void)keyCode; }
    /// The mouse came over the widget or left it; the hand cursor follows when
    /// `handCursor` is set.
    ///@{
    virtual void MouseEnter();
    virtual void MouseLeave();
    ///@}
    /// The mouse moved over the widget without a button held.
    virtual void MouseMove(int mx, int my) { (void)mx, (void)my; }
    /// A button went down: 0 left, 1 right, 2 middle; `clickCount` 2 for a double click.
    virtual void MouseDownButton(int mx, int my, int button, int clickCount) {
        (void)mx, (void)my, (void)button, (void)clickCount;
    }
    /// A button went down. Click code: 1 left, 2 left double, -1 right, -2 right
    /// double, 3 middle. Calls MouseDownButton().
    virtual void MouseDown(int mx, int my, int clickCode);
    /// A button went up; the button numbers as in MouseDownButton().
    virtual void MouseUpButton(int mx, int my, int button, int clickCount) {
        (void)mx, (void)my, (void)button, (void)clickCount;
    }
    /// A button went up, click code as in MouseDown(); calls MouseUp(int, int)
    /// and MouseUpButton().
    virtual void MouseUp(int mx, int my, int clickCode);
    /// A button went up over the widget or after a drag; clears `isDown`.
    virtual void MouseUp(int mx, int my) {
        (void)mx, (void)my;
        isDown = false;
    }
    /// The mouse moved with a button held that went down on this widget.
    virtual void MouseDrag(int mx, int my) { (void)mx, (void)my; }
    /// The wheel turned: positive away from the user.
    virtual void MouseWheel(int delta) { (void)delta; }
    /// A gamepad button (GAMEPAD_A ...) went down or up while the widget
    /// had the keyboard focus; true when it took the button. A button it
    /// leaves is walked through the widgets as a key: the d-pad as arrows,
    /// A as Enter, B, Back and Start as Escape.
    ///@{
    virtual bool GamepadButtonDown(int pad, int button) {
        (void)pad, (void)button;
        return false;
    }
    virtual bool GamepadButtonUp(int pad, int button) {
        (void)pad, (void)button;
        return false;
    }
    ///@}
    /// A gamepad axis (GAMEPAD_LEFTX ...) moved while the widget had the
    /// keyboard focus.
    virtual void GamepadAxisMoved(int pad, int axis, int value) { (void)pad, (void)axis, (void)value; }
    /// Whether the widget, holding the keyboard focus, uses the key itself;
    /// a key it leaves (an arrow, Tab, Enter or Space) walks the controls
    /// instead (see `navigable`). Every key by default.
    virtual bool WantsKey(int key) {
        (void)key;
        return true;
    }
    /// Enter or a gamepad's A on the widget while it is the one walked to
    /// with the keys (see `navigable`): a button clicks, a box ticks.
    virtual void NavigatePress() {}
    /// Left (-1) or right (+1) on the walked-to widget: true when the widget
    /// took it (a slider moves) instead of the walk going on.
    virtual bool NavigateAdjust(int direction) {
        (void)direction;
        return false;
    }
    /// Inside the hit rectangle, whether the widget takes the point (for shapes
    /// that are not rectangles); widget coordinates.
    virtual bool AcceptsPointAt(int px, int py) {
        (void)px, (void)py;
        return true;
    }

    /// Text in the Graphics' current font; y is the baseline. The returned
    /// rectangles are in the widget's own coordinates.
    virtual Rect DrawCenteredTextShadowed(Graphics* g, int ty, const std::string& s, const Color& color,
                                          const Color& shadow, Point offset);
    /// Centred on the widget in the Graphics' current font and colour; widget
    /// coordinates.
    virtual Rect DrawCenteredText(Graphics* g, int ty, const std::string& s);
    /// Colour codes ("^RRGGBB^") are honoured for the call; returns the width.
    virtual int DrawText(Graphics* g, const std::string& s, int tx, int ty, int areaWidth, int justify,
                         bool draw, int offset, int length);
    /// Returns the height used.
    virtual int DrawWrappedText(Graphics* g, const Rect& area, const std::string& s, int lineSpacing,
                                int justify);
    /// The height DrawWrappedText() would use, drawing nothing.
    virtual int MeasureWrappedText(Graphics* g, int areaWidth, const std::string& s, int lineSpacing);
    /// Decimal digits of a non-negative number; 1 for 0.
    virtual int CountDigits(int n);
    /// `strip` holds the digits 0..9 side by side in equal cells.
    virtual void DrawDigitsFromStrip(Graphics* g, int number, int dx, int dy, Image* strip, int spacing);

    /// The point, in screen coordinates, lies inside the widget's rectangle.
    virtual bool Contains(int px, int py) { return px >= x && px < x + width && py >= y && py < y + height; }
    /// The hit area: the rectangle shrunk by the insets.
    virtual Rect GetHitRect() const {
        return Rect(x + insetLeft, y + insetTop, width - insetLeft - insetRight,
                    height - insetTop - insetBottom);
    }
    /// The widget's rectangle in screen coordinates.
    virtual Rect GetRect() const { return Rect(x, y, width, height); }
    /// Touching edges do not count as overlap.
    virtual bool Intersects(const Widget* other);
    /// Marks the widget and every widget below it that shows through its
    /// rectangle for redrawing (it moved, hid or became see-through).
    virtual void InvalidateWithBelow();
    /// Marks the widget and the ones above that overlap it for redrawing.
    virtual void Invalidate();
    /// What the widget draws may have changed. With `partialRepaint` the next
    /// frame repaints only where its drawing differs from the last frame's;
    /// otherwise the same as Invalidate().
    void MarkChanged();

    /// Sets the rectangle from another widget's (`ref`), the PLACE_ flags in
    /// order, then adds `dx`, `dy`, `dw`, `dh`.
    void PlaceRelative(int flags, Widget* ref, int dx, int dy, int dw, int dh);

    /// A system font for a control's label: made by the manager's font maker
    /// when one is installed, else a SysFont. The caller owns it; null when
    /// nothing could be made.
    Font* MakeSysFont(const std::string& face, int pointSize, int charSet, bool bold);
    /// Asks the application for a cursor kind (0 arrow, 1 hand, 2 dragging hand).
    void RequestCursor(int kind);

    /// The click code's button bit: 1 left (codes 1, 2), 2 right (negative), 4 middle (3).
    static int ButtonBitOf(int clickCode);

    /// The manager's update number when this widget last updated, so that one
    /// update reaches each widget once.
    int updateStamp = 0;
    /// Rectangle in screen pixels.
    ///@{
    int x = 0, y = 0, width = 0, height = 0;
    ///@}
    /// Needs drawing in the next frame.
    bool dirty = true;
    /// Drawn and hit-tested only while visible.
    bool visible = true;
    /// Takes the mouse; false lets clicks fall to what is below.
    bool hitTestable = true;
    /// Drawing is clipped to the rectangle.
    bool clipped = true;
    /// Drawn above the cached layer; see SetFloating().
    bool floating = false;
    /// See SetDisabled().
    bool disabled = false;
    /// Can be walked to with the arrow keys, Tab or a gamepad's d-pad when no
    /// widget that takes keys has the focus, and pressed with Enter or A.
    bool navigable = false;
    /// Holds the keyboard focus.
    bool hasFocus = false;
    /// A mouse button went down on it and is still held.
    bool isDown = false;
    /// The mouse is over it.
    bool isOver = false;
    /// Parts of it are transparent: what lies below is redrawn with it.
    bool seeThrough = false;
    /// Marking it for redrawing marks what lies below too.
    bool dirtyPropagatesDown = false;
    /// After MarkChanged() the manager records what Draw() would draw,
    /// compares it with what it drew last, and repaints only the areas that
    /// differ (a board whose few sprites move over a large still background).
    /// The widget must cover each pixel of its rectangle with opaque drawing
    /// every time it draws (a background picture), and draw only through its
    /// Graphics; pixels it writes by other means are not seen.
    bool partialRepaint = false;
    /// MarkChanged() was called since the last paint (with `partialRepaint`).
    bool changed = false;
    /// Screen areas to repaint besides those where the drawing changed (a
    /// widget above was repainted there, or something was drawn over it).
    std::vector<Rect> damagedAreas;
    /// What the last paint drew, for the next comparison, and whether there
    /// is one (none before the first paint with `partialRepaint`).
    ///@{
    std::vector<DrawEntry> lastDrawing;
    bool hasLastDrawing = false;
    ///@}
    /// The manager it is in; null outside one. Not owned.
    WidgetManager* manager = nullptr;
    /// Colour table; each widget kind says what its entries mean.
    std::vector<Color> colors;
    /// Edges of the rectangle left out of the hit rectangle.
    ///@{
    int insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;
    ///@}
    /// Shows the hand cursor while the mouse is over it.
    bool handCursor = false;
    /// Updates this widget has had.
    int updateNumber = 0;
    /// Neighbours in the Tab order; null ends it. Not owned.
    ///@{
    Widget* prevInTabOrder = nullptr;
    Widget* nextInTabOrder = nullptr;
    ///@}
};

}  // namespace Kesto
