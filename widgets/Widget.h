// Everything on the game screen is a Widget: a rectangle in screen pixels that
// draws itself, updates once per logic update and takes mouse and keyboard
// input routed to it by the WidgetManager. Widgets do not nest.
//
// Mouse coordinates given to a widget are relative to its top-left corner.
// A widget in a manager must be removed before it is deleted.
#pragma once

#include "graphics/Color.h"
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

class Widget {
public:
    Widget() = default;
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    virtual void OnAddedToManager(WidgetManager* theManager) { manager = theManager; }
    virtual void OnRemovedFromManager(WidgetManager* theManager) {
        (void)theManager;
        manager = nullptr;
    }
    virtual void OrderChanged() {}
    virtual void SetVisible(bool isVisible);
    /// Rows of red, green, blue, alpha (or red, green, blue with alpha 255).
    virtual void SetColorTable(const int rgbaTable[][4], int count);
    virtual void SetColorTable(const int rgbTable[][3], int count);
    /// Both grow the table to index + 1 entries when needed (new entries opaque black).
    virtual void SetColor(int index, const Color& color);
    virtual Color& GetColor(int index);
    virtual void SetFloating(bool isFloating);
    virtual void SetDisabled(bool isDisabled);
    virtual void SetHandCursor(bool on);
    virtual void Resize(const Rect& rect) { Resize(rect.x, rect.y, rect.width, rect.height); }
    virtual void Resize(int newX, int newY, int newWidth, int newHeight);
    virtual void Move(int newX, int newY) { Resize(newX, newY, width, height); }
    virtual bool AcceptsFocus() { return false; }
    virtual void Draw(Graphics* g) { (void)g; }
    virtual void Update() { ++updateNumber; }
    virtual void UpdateSmooth(float fraction) { (void)fraction; }
    virtual void OnFocusGained() { hasFocus = true; }
    virtual void OnFocusLost() { hasFocus = false; }
    virtual void KeyChar(char c) { (void)c; }
    virtual void KeyDown(int keyCode);
    virtual void KeyUp(int keyCode) { (void)keyCode; }
    virtual void MouseEnter();
    virtual void MouseLeave();
    virtual void MouseMove(int mx, int my) { (void)mx, (void)my; }
    virtual void MouseDownButton(int mx, int my, int button, int clickCount) {
        (void)mx, (void)my, (void)button, (void)clickCount;
    }
    virtual void MouseDown(int mx, int my, int clickCode);
    virtual void MouseUpButton(int mx, int my, int button, int clickCount) {
        (void)mx, (void)my, (void)button, (void)clickCount;
    }
    virtual void MouseUp(int mx, int my, int clickCode);
    virtual void MouseUp(int mx, int my) {
        (void)mx, (void)my;
        isDown = false;
    }
    virtual void MouseDrag(int mx, int my) { (void)mx, (void)my; }
    virtual void MouseWheel(int delta) { (void)delta; }
    virtual bool AcceptsPointAt(int px, int py) {
        (void)px, (void)py;
        return true;
    }

    /// Text in the Graphics' current font; y is the baseline. The returned
    /// rectangles are in the widget's own coordinates.
    virtual Rect DrawCenteredTextShadowed(Graphics* g, int ty, const std::string& s, const Color& color,
                                          const Color& shadow, Point offset);
    virtual Rect DrawCenteredText(Graphics* g, int ty, const std::string& s);
    /// Colour codes ("^RRGGBB^") are honoured for the call; returns the width.
    virtual int DrawText(Graphics* g, const std::string& s, int tx, int ty, int areaWidth, int justify,
                         bool draw, int offset, int length);
    /// Returns the height used.
    virtual int DrawWrappedText(Graphics* g, const Rect& area, const std::string& s, int lineSpacing,
                                int justify);
    virtual int MeasureWrappedText(Graphics* g, int areaWidth, const std::string& s, int lineSpacing);
    virtual int CountDigits(int n);
    /// `strip` holds the digits 0..9 side by side in equal cells.
    virtual void DrawDigitsFromStrip(Graphics* g, int number, int dx, int dy, Image* strip, int spacing);

    virtual bool Contains(int px, int py) { return px >= x && px < x + width && py >= y && py < y + height; }
    /// The hit area: the rectangle shrunk by the insets.
    virtual Rect GetHitRect() const {
        return Rect(x + insetLeft, y + insetTop, width - insetLeft - insetRight,
                    height - insetTop - insetBottom);
    }
    virtual Rect GetRect() const { return Rect(x, y, width, height); }
    /// Touching edges do not count as overlap.
    virtual bool Intersects(const Widget* other);
    virtual void InvalidateWithBelow();
    virtual void Invalidate();

    void PlaceRelative(int flags, Widget* ref, int dx, int dy, int dw, int dh);

    /// A system font for a control's label: made by the manager's font maker
    /// when one is installed, else a SysFont. The caller owns it; null when
    /// nothing could be made.
    Font* MakeSysFont(const std::string& face, int pointSize, int charSet, bool bold);
    /// Asks the application for a cursor kind (0 arrow, 1 hand, 2 dragging hand).
    void RequestCursor(int kind);

    /// The click code's button bit: 1 left (codes 1, 2), 2 right (negative), 4 middle (3).
    static int ButtonBitOf(int clickCode);

    int updateStamp = 0;
    int x = 0, y = 0, width = 0, height = 0;
    bool dirty = true;
    bool visible = true;
    bool hitTestable = true;
    bool clipped = true;
    bool floating = false;
    bool disabled = false;
    bool hasFocus = false;
    bool isDown = false;
    bool isOver = false;
    bool seeThrough = false;
    bool dirtyPropagatesDown = false;
    WidgetManager* manager = nullptr;
    std::vector<Color> colors;
    int insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;
    bool handCursor = false;
    int updateNumber = 0;
    Widget* prevInTabOrder = nullptr;
    Widget* nextInTabOrder = nullptr;
};

}  // namespace Kesto
