// Keeps every widget of the application in one flat list (first = bottom,
// last = top), updates each once per logic update, repaints only what changed
// and routes mouse and keyboard input to the widgets.
//
// The manager does not own the widgets in its list: their creators delete
// them, usually through the application's deferred deletion.
#pragma once

#include "graphics/Rect.h"

#include <functional>
#include <list>
#include <memory>
#include <string>

namespace Kesto {

class CursorWidget;
class Font;
class Graphics;
class Image;
class MemoryImage;
class Widget;

class WidgetManager {
public:
    WidgetManager();
    virtual ~WidgetManager();
    WidgetManager(const WidgetManager&) = delete;
    WidgetManager& operator=(const WidgetManager&) = delete;

    void AddWidget(Widget* widget);
    void RemoveWidget(Widget* widget);
    void BringToFront(Widget* widget);
    void PutAbove(Widget* widget, Widget* ref);
    bool HasWidget(const Widget* widget) const;
    void SetFocus(Widget* widget);
    void SetModalWidget(Widget* widget);
    void ForgetWidget(Widget* widget);
    void SendMouseUps(Widget* widget, int bits);
    void ReleasePressedWidget();
    void SetSize(int newWidth, int newHeight);

    void Invalidate(Widget* widget);
    void InvalidateWithBelow(Widget* widget);
    void InvalidateAll();
    void UpdateAllWidgets();
    /// Repaints the dirty widgets into `screenImage`; true when anything was drawn.
    /// What the last PaintScreen changed on the screen image: the drawn
    /// widgets' rectangles joined, or the whole screen when an unclipped widget
    /// or the floating layer was drawn. Empty when nothing was drawn.
    Rect paintedArea;
    bool PaintScreen();
    Widget* FindWidgetAt(int px, int py);
    void SetMousePosition(int px, int py);
    void RefreshMouseOver();

    void MouseMove(int px, int py);
    void MouseDown(int px, int py, int clickCode);
    void MouseUp(int px, int py, int clickCode);
    void MouseExit();
    void MouseWheel(int delta);
    void KeyDown(int key);
    void KeyUp(int key);
    void KeyChar(char c);
    void AppGotFocus();
    void AppLostFocus();

    /// Widgets ask for the hand or the arrow through this (cursor kinds 0..5).
    void RequestCursor(int kind) {
        if (cursorRequest) cursorRequest(kind);
    }
    std::function<void(int)> cursorRequest;
    /// Makes the system fonts of control labels (face, points, character set,
    /// bold); the caller owns the font. Unset: a SysFont of the current
    /// image registry.
    std::function<Font*(const std::string&, int, int, bool)> fontMaker;

    int updateNumber = 0;
    Image* screenImage = nullptr;
    /// The layer below the first floating widget, kept between draws; a
    /// display image when the screen is one, else a memory image.
    std::unique_ptr<MemoryImage> cacheImage;
    bool cacheWasUsed = false;
    int width = 0, height = 0;
    std::unique_ptr<CursorWidget> cursorWidget;
    std::list<Widget*> widgets;
    bool appHasFocus = true;
    Widget* keyboardFocus = nullptr;
    Widget* pressedWidget = nullptr;
    Widget* hoverWidget = nullptr;
    Widget* modalWidget = nullptr;
    bool mouseInWindow = false;
    int mouseX = 0, mouseY = 0;
    int pressedButtons = 0;
    bool keyDown[255] = {};

private:
    std::list<Widget*>::iterator Find(const Widget* widget);
    /// Unlinks `it`, moving the update walk's cursor past it first.
    void Unlink(std::list<Widget*>::iterator it);
    bool LiesBelow(const Widget* a, const Widget* b) const;
    MemoryImage* CacheImage();
    /// Draws `widget` through a copy of `target`: clipped to its rectangle when
    /// `clipped`, translated to its corner; then it is clean.
    static void DrawWidget(Widget* widget, const Graphics& target);

    std::list<Widget*>::iterator updateCursor = widgets.end();
    bool updateCursorAdvanced = false;
    bool updating = false;
};

}  // namespace Kesto
