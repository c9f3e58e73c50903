// Everything on the game screen is a Widget: a rectangle in screen pixels that
// draws itself, updates once per logic update and takes mouse and keyboard
// input routed to it by the WidgetManager. Widgets do not nest.
//
// Mouse coordinates given to a widget are relative to its top-left corner.
// A widget in a manager must be removed before it is deleted.
#pragma once


namespace Kesto {

class Graphics;
class WidgetManager;

// Flags of PlaceRelative, applied from the lowest bit to the highest.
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
    virtual void SetFloating(bool isFloating);
    virtual void SetDisabled(bool isDisabled);
    virtual void SetHandCursor(bool on);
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
    virtual int CountDigits(int n);
    virtual bool Contains(int px, int py) { return px >= x && px < x + width && py >= y && py < y + height; }
    // The hit area: the rectangle shrunk by the insets.
    bool HitAreaContains(int px, int py) const {
        return px >= x + insetLeft && px < x + width - insetRight && py >= y + insetTop &&
               py < y + height - insetBottom;
    }
    virtual bool Intersects(Widget* other);
    virtual void InvalidateWithBelow();
    virtual void Invalidate();

    void PlaceRelative(int flags, Widget* ref, int dx, int dy, int dw, int dh);

    // The click code's button bit: 1 left (codes 1, 2), 2 right (negative), 4 middle (3).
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
    int insetLeft = 0, insetTop = 0, insetRight = 0, insetBottom = 0;
    bool handCursor = false;
    int updateNumber = 0;
    Widget* prevInTabOrder = nullptr;
    Widget* nextInTabOrder = nullptr;
};

}  // namespace Kesto
