// Keeps every widget of the application in one flat list (first = bottom,
// last = top), updates each once per logic update, repaints only what changed
// and routes mouse and keyboard input to the widgets.
//
// The manager does not own the widgets in its list: their creators delete
// them, usually through the application's deferred deletion.
#pragma once

#include <functional>
#include <list>

namespace Kesto {

class Image;
class Widget;

class WidgetManager {
public:
    WidgetManager() = default;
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
    // Repaints the dirty widgets into `screenImage`; true when anything was drawn.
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

    // Widgets ask for the hand or the arrow through this (cursor kinds 0..5).
    void RequestCursor(int kind) {
        if (cursorRequest) cursorRequest(kind);
    }
    std::function<void(int)> cursorRequest;

    int updateNumber = 0;
    Image* screenImage = nullptr;
    bool cacheWasUsed = false;
    int width = 0, height = 0;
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
    // Unlinks `it`, moving the update walk's cursor past it first.
    void Unlink(std::list<Widget*>::iterator it);
    bool LiesBelow(const Widget* a, const Widget* b) const;

    std::list<Widget*>::iterator updateCursor = widgets.end();
    bool updateCursorAdvanced = false;
    bool updating = false;
};

}  // namespace Kesto
