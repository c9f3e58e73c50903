// Keeps every widget of the application in one flat list (first = bottom,
// last = top), updates each once per logic update, repaints only what changed
// and routes mouse and keyboard input to the widgets.
//
// The manager does not own the widgets in its list: their creators delete
// them, usually through the application's deferred deletion.
#pragma once

#include "graphics/Rect.h"
#include "widgets/WidgetNavigator.h"

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Kesto {

class CursorWidget;
class Font;
class Graphics;
class Image;
class MemoryImage;
class Widget;

/// Keeps every widget of the application in one flat list (first = bottom,
/// last = top), updates each once per logic update, repaints only what
/// changed and routes mouse and keyboard input to the widgets. It does not
/// own the widgets: their creators delete them.
class WidgetManager {
public:
    WidgetManager();
    virtual ~WidgetManager();
    WidgetManager(const WidgetManager&) = delete;
    WidgetManager& operator=(const WidgetManager&) = delete;

    /// Puts the widget on top, once; adding it again only refreshes the mouse.
    void AddWidget(Widget* widget);
    /// Takes the widget out, redrawing what it covered; it loses the mouse and
    /// the focus. A widget not in the list is ignored.
    void RemoveWidget(Widget* widget);
    /// Moves the widget to the top of the list.
    void BringToFront(Widget* widget);
    /// Moves the widget just above `ref`, or to the top when `ref` is not in the list.
    void PutAbove(Widget* widget, Widget* ref);
    /// The widget is in the list.
    bool HasWidget(const Widget* widget) const;
    /// Gives the keyboard focus to a widget of the list (null, or one outside
    /// it, takes the focus away); the old focus hears OnFocusLost().
    void SetFocus(Widget* widget);
    /// Widgets below `widget` no longer hear the mouse or hold the focus, until
    /// it is reset (null) or removed.
    void SetModalWidget(Widget* widget);
    /// The widget loses the mouse (held buttons are released), the focus and its
    /// modality, as when it is removed or disabled.
    void ForgetWidget(Widget* widget);
    /// Sends MouseUp for each button bit in `bits` (1 left, 2 right, 4 middle)
    /// at the current mouse position.
    void SendMouseUps(Widget* widget, int bits);
    /// Releases the buttons held on the pressed widget, as if they went up.
    void ReleasePressedWidget();
    /// The screen's size in pixels; the cached layer is made again.
    void SetSize(int newWidth, int newHeight);

    /// Marks the widget and the ones above that overlap it for redrawing.
    void Invalidate(Widget* widget);
    /// Marks the widget, and the widgets below that show through its rectangle,
    /// for redrawing.
    void InvalidateWithBelow(Widget* widget);
    /// Marks every widget for redrawing.
    void InvalidateAll();
    /// The widget's drawing may have changed: a widget with `partialRepaint`
    /// is repainted where it differs at the next paint, any other is
    /// invalidated.
    void MarkChanged(Widget* widget);
    /// Something was drawn over this screen area outside the widgets (an
    /// overlay): whatever lies there is repainted at the next paint.
    void InvalidateArea(const Rect& area);
    /// Updates each widget once (Widget::Update()); widgets added or removed
    /// during the walk are handled.
    void UpdateAllWidgets();
    /// What the last PaintScreen changed on the screen image: the drawn
    /// widgets' rectangles (or the parts of them repainted) joined, or the
    /// whole screen when an unclipped widget or the floating layer was drawn.
    /// Empty when nothing was drawn.
    Rect paintedArea;
    /// The same as rectangles that do not overlap, each within paintedArea;
    /// empty when nothing was drawn.
    std::vector<Rect> paintedRects;
    /// Repaints the dirty widgets into `screenImage`; true when anything was drawn.
    bool PaintScreen();
    /// The topmost visible, hit-testable widget at the point that takes it; null
    /// over nothing, over a disabled widget, or below the modal widget.
    Widget* FindWidgetAt(int px, int py);
    /// The mouse is at the point: the widget under it hears MouseEnter,
    /// MouseMove or MouseLeave.
    void SetMousePosition(int px, int py);
    /// Hit-tests the mouse again after widgets moved, hid or appeared.
    void RefreshMouseOver();

    /// Input from the window, screen coordinates. While a button is held only
    /// the widget it went down on hears the mouse (MouseDrag); click codes as in
    /// Widget::MouseDown().
    ///@{
    void MouseMove(int px, int py);
    void MouseDown(int px, int py, int clickCode);
    void MouseUp(int px, int py, int clickCode);
    void MouseExit();
    void MouseWheel(int delta);
    ///@}
    /// Key codes are the VK_ codes of platform/WindowMessage.h; the focused
    /// widget hears them, but for the keys that walk the controls (see
    /// WidgetNavigator) when it does not want them.
    ///@{
    void KeyDown(int key);
    void KeyUp(int key);
    void KeyChar(char c);
    ///@}
    /// A gamepad's button or axis, for the focused widget; true when it took
    /// the button.
    ///@{
    bool GamepadButton(int pad, int button, bool down);
    void GamepadAxis(int pad, int axis, int value);
    ///@}
    /// The window gained or lost the keyboard focus: keys held are released
    /// and the focused widget hears it.
    ///@{
    void AppGotFocus();
    void AppLostFocus();
    ///@}
    /// Gives the keyboard back to `previousFocus` when no widget has it and
    /// that one is still here and not below the modal widget.
    void RestoreFocus();

    /// Widgets ask for the hand or the arrow through this (cursor kinds 0..5).
    void RequestCursor(int kind) {
        if (cursorRequest) cursorRequest(kind);
    }
    /// Receives cursor requests (kinds as in RequestCursor()); the application sets it.
    std::function<void(int)> cursorRequest;
    /// Makes the system fonts of control labels (face, points, character set,
    /// bold); the caller owns the font. Unset: a SysFont of the current
    /// image registry.
    std::function<Font*(const std::string&, int, int, bool)> fontMaker;

    /// Logic updates so far.
    int updateNumber = 0;
    /// Where PaintScreen() draws; not owned.
    Image* screenImage = nullptr;
    /// The layer below the first floating widget, kept between draws; a
    /// display image when the screen is one, else a memory image.
    std::unique_ptr<MemoryImage> cacheImage;
    /// The last PaintScreen() drew from the cached layer.
    bool cacheWasUsed = false;
    /// The screen's size in pixels.
    ///@{
    int width = 0, height = 0;
    ///@}
    /// The mouse cursor drawn as a widget, when the application uses one.
    std::unique_ptr<CursorWidget> cursorWidget;
    /// The widgets, bottom first; not owned.
    std::list<Widget*> widgets;
    /// The window has the keyboard focus.
    bool appHasFocus = true;
    /// The widget that hears the keys; null for none.
    Widget* keyboardFocus = nullptr;
    /// The widget that had the keyboard before the current one (a dialog's
    /// control) or before a modal widget took it: it gets the keyboard back
    /// when that one is removed, or when the application regains the focus
    /// and no widget has it.
    Widget* previousFocus = nullptr;
    /// The widget the held buttons went down on.
    Widget* pressedWidget = nullptr;
    /// The widget under the mouse.
    Widget* hoverWidget = nullptr;
    /// Widgets below it hear no mouse; null for none.
    Widget* modalWidget = nullptr;
    /// The mouse is inside the window.
    bool mouseInWindow = false;
    /// The last mouse position, screen coordinates.
    ///@{
    int mouseX = 0, mouseY = 0;
    ///@}
    /// Held buttons' bits: 1 left, 2 right, 4 middle.
    int pressedButtons = 0;
    /// Which key codes are held.
    bool keyDown[255] = {};
    /// Walks the controls with the arrow keys, Tab and Enter.
    WidgetNavigator navigator{*this};

private:
    std::list<Widget*>::iterator Find(const Widget* widget);
    /// Unlinks `it`, moving the update walk's cursor past it first.
    void Unlink(std::list<Widget*>::iterator it);
    bool LiesBelow(const Widget* a, const Widget* b) const;
    MemoryImage* CacheImage();
    /// Draws a widget with `partialRepaint`: whole when `whole`, else where
    /// its drawing changed. Returns the screen areas it repainted.
    std::vector<Rect> PaintChanges(Widget* widget, const Graphics& target, bool whole);
    /// The area of the screen must be repainted where it lies on the widget:
    /// a widget with `partialRepaint` repaints it, any other is invalidated.
    void Damage(Widget* widget, const Rect& area);
    /// Draws `widget` through a copy of `target`: clipped to its rectangle when
    /// `clipped`, translated to its corner; then it is clean.
    static void DrawWidget(Widget* widget, const Graphics& target);

    std::list<Widget*>::iterator updateCursor = widgets.end();
    bool updateCursorAdvanced = false;
    bool updating = false;
};

}  // namespace Kesto
