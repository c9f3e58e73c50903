// The widget manager's work: the list and its order, marking widgets dirty
// up and down the list, the update walk, painting (with the cached layer
// below floating widgets) and routing mouse and keyboard input.
//
// Sections: list and order; focus, modal and forgetting; invalidation;
// update and paint; hit-testing and mouse; keys and application focus.
#include "widgets/WidgetManager.h"

#include "widgets/CursorWidget.h"
#include "widgets/Widget.h"

#include "graphics/DDImage.h"
#include "graphics/DrawRecorder.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "platform/WindowMessage.h"

#include <algorithm>
#include <vector>

namespace Kesto {

// Input handlers, list changes and painting all work on the same state: the widget list, whose
// order decides stacking, hit-testing and modality, and the hover, pressed, focus and modal
// pointers into it. Changes to widgets leave dirty or changed marks, which spread through
// overlapping neighbours and are consumed at the next PaintScreen(). That call walks bottom to
// top, drawing into the screen, or into a cached layer that is then copied to the screen under the
// floating widgets. Widget callbacks can call back into the manager, so most methods copy a
// pointer to a local and clear the member before they call the widget.
WidgetManager::WidgetManager() : cursorWidget(std::make_unique<CursorWidget>()) {}

WidgetManager::~WidgetManager() = default;

std::list<Widget*>::iterator WidgetManager::Find(const Widget* widget) {
    return std::find(widgets.begin(), widgets.end(), widget);
}

bool WidgetManager::HasWidget(const Widget* widget) const {
    return std::find(widgets.begin(), widgets.end(), widget) != widgets.end();
}

void WidgetManager::Unlink(std::list<Widget*>::iterator it) {
    // Erasing a node invalidates iterators to it, so the update walk's cursor steps off first. The
    // flag tells the walk not to step again, which would skip a widget.
    if (updating && it == updateCursor) {
        ++updateCursor;
        updateCursorAdvanced = true;
    }
    widgets.erase(it);
}

// Scans from the bottom, and the first of the two met decides. The same widget passed twice gives
// true, an unlisted `a` gives false, and a null or unlisted `b` never ends the scan, so the answer
// is then whether `a` is listed.
bool WidgetManager::LiesBelow(const Widget* a, const Widget* b) const {
    for (const Widget* w : widgets) {
        if (w == a) return true;
        if (w == b) return false;
    }
    return false;
}

void WidgetManager::AddWidget(Widget* widget) {
    if (!HasWidget(widget)) {
        widgets.push_back(widget);
        widget->OnAddedToManager(this);
        // Comes after the push, since Invalidate() looks the widget up in the list to find the
        // ones overlapping it.
        Invalidate(widget);
    }
    // A new top widget may now lie under a mouse that has not moved.
    RefreshMouseOver();
}

void WidgetManager::RemoveWidget(Widget* widget) {
    auto it = Find(widget);
    if (it == widgets.end()) return;
    // Must run while the widget is still linked: its place in the list is how the neighbours to
    // redraw are found.
    InvalidateWithBelow(widget);
    Unlink(Find(widget));
    // The widget is already out of the list here, so a SetFocus() on it from one of these
    // callbacks counts as a widget outside the list and cannot give it the focus back.
    ForgetWidget(widget);
    widget->OnRemovedFromManager(this);
}

void WidgetManager::BringToFront(Widget* widget) {
    auto it = Find(widget);
    if (it == widgets.end()) return;
    // During an update walk the moved widget is met again at the end of the list; its updateStamp
    // keeps it from being updated twice.
    Unlink(it);
    widgets.push_back(widget);
    widget->OrderChanged();
}

void WidgetManager::PutAbove(Widget* widget, Widget* ref) {
    auto it = Find(widget);
    if (it == widgets.end()) return;
    Unlink(it);
    // Looked up after the unlink, so a widget passed as its own `ref` is not found and goes to the
    // top. With A, B, C from the bottom, putting A above B leaves B, C and then gives B, A, C.
    auto refIt = Find(ref);
    if (refIt == widgets.end()) {
        widgets.push_back(widget);
    } else {
        widgets.insert(std::next(refIt), widget);
    }
    widget->OrderChanged();
}

void WidgetManager::SetFocus(Widget* widget) {
    if (widget == keyboardFocus) return;
    Widget* old = keyboardFocus;
    // The old widget hears this while keyboardFocus still points to it. List membership is tested
    // afterwards, so a new widget that the callback removes does not get the focus.
    if (old != nullptr) old->OnFocusLost();
    // Taken by another widget: it comes back when that one goes; taken
    // away on purpose: nothing comes back.
    previousFocus = widget != nullptr && HasWidget(widget) ? old : nullptr;
    if (widget != nullptr && HasWidget(widget)) {
        keyboardFocus = widget;
        // While the application is in the background the callback is held back; AppGotFocus()
        // sends it later.
        if (appHasFocus) widget->OnFocusGained();
    } else {
        keyboardFocus = nullptr;
    }
}

void WidgetManager::SetModalWidget(Widget* widget) {
    modalWidget = widget;
    if (hoverWidget != nullptr && LiesBelow(hoverWidget, widget)) {
        Widget* old = hoverWidget;
        hoverWidget = nullptr;
        old->MouseLeave();
    }
    if (pressedWidget != nullptr && LiesBelow(pressedWidget, widget)) {
        Widget* old = pressedWidget;
        const int bits = pressedButtons;
        // Button bits are cleared before the releases are sent, so when the real button goes up
        // later, MouseUp() finds its bit unset and sends no second release.
        pressedButtons = 0;
        pressedWidget = nullptr;
        SendMouseUps(old, bits);
    }
    if (keyboardFocus != nullptr && LiesBelow(keyboardFocus, widget)) {
        Widget* old = keyboardFocus;
        // Cleared by hand rather than through SetFocus(nullptr), which would also empty
        // previousFocus and leave nothing to restore when the modal widget goes.
        keyboardFocus = nullptr;
        previousFocus = old;
        old->OnFocusLost();
    }
}

void WidgetManager::RestoreFocus() {
    Widget* widget = previousFocus;
    if (keyboardFocus != nullptr || widget == nullptr || !HasWidget(widget)) return;
    // Returns with previousFocus kept, so a later call can still restore it once the modal widget
    // is gone.
    if (modalWidget != nullptr && LiesBelow(widget, modalWidget)) return;
    previousFocus = nullptr;
    SetFocus(widget);
}

void WidgetManager::ForgetWidget(Widget* widget) {
    if (hoverWidget == widget) {
        hoverWidget = nullptr;
        widget->MouseLeave();
    }
    if (pressedWidget == widget) {
        pressedWidget = nullptr;
        const int bits = pressedButtons;
        pressedButtons = 0;
        SendMouseUps(widget, bits);
    }
    // Cleared before the RestoreFocus() below, which would otherwise hand the keyboard straight
    // back to a widget that is still listed, such as one being disabled.
    if (previousFocus == widget) previousFocus = nullptr;
    navigator.Forget(widget);
    const bool hadFocus = keyboardFocus == widget;
    if (hadFocus) {
        keyboardFocus = nullptr;
        widget->OnFocusLost();
    }
    // Has to precede RestoreFocus(), which refuses widgets below the current modal one.
    if (modalWidget == widget) modalWidget = nullptr;
    // Runs when the keyboard has just become free or when no modal widget stands in the way;
    // RestoreFocus() itself does nothing if another widget holds the focus.
    if (hadFocus || modalWidget == nullptr) RestoreFocus();
}

void WidgetManager::SendMouseUps(Widget* widget, int bits) {
    // Pairs each held-button bit with the click code the widget expects. For example, bits 5 sends
    // code 1 and then code 3. Positions are made relative to the widget: mouse (120, 80) over a
    // widget at (100, 50) gives (20, 30).
    static constexpr int kCodes[3][2] = {{1, 1}, {2, -1}, {4, 3}};
    for (const auto& [bit, code] : kCodes) {
        if ((bits & bit) != 0) widget->MouseUp(mouseX - widget->x, mouseY - widget->y, code);
    }
}

void WidgetManager::ReleasePressedWidget() {
    // Bits can be set with no pressed widget, after a press that hit nothing; then there is no one
    // to tell and the bits stay until the buttons go up.
    if (pressedWidget != nullptr && pressedButtons != 0) {
        Widget* widget = pressedWidget;
        const int bits = pressedButtons;
        pressedWidget = nullptr;
        pressedButtons = 0;
        SendMouseUps(widget, bits);
    }
}

void WidgetManager::SetSize(int newWidth, int newHeight) {
    if (width == newWidth && height == newHeight) return;
    width = newWidth;
    height = newHeight;
    cacheImage.reset();  // made again at the new size
}

void WidgetManager::Invalidate(Widget* widget) {
    // Besides saving work, this ends the recursion: Invalidate() and InvalidateWithBelow() call
    // each other, and each widget is marked before its neighbours are visited. A widget already
    // dirty does not spread its mark again.
    if (widget->dirty) return;
    widget->dirty = true;
    // Nothing needs spreading from a floating widget: PaintScreen() copies the cached layer and
    // redraws everything from the first floating widget up.
    if (widget->floating) return;
    if (widget->dirtyPropagatesDown) {
        InvalidateWithBelow(widget);
        return;
    }
    auto it = Find(widget);
    if (it == widgets.end()) return;
    // Widgets above must follow because this one's repaint lands on their pixels where they
    // overlap.
    for (++it; it != widgets.end(); ++it) {
        Widget* above = *it;
        if (above->visible && above->Intersects(widget)) Invalidate(above);
    }
}

void WidgetManager::InvalidateWithBelow(Widget* widget) {
    widget->dirty = true;
    if (widget->floating) return;
    auto it = Find(widget);
    if (it == widgets.end()) return;

    // Down from the widget just below: an opaque widget that covers the whole
    // area ends the walk, since nothing beneath it can show through.
    const int left = std::max(widget->x, 0);
    const int top = std::max(widget->y, 0);
    const int right = std::min(widget->x + widget->width, width) - 1;
    const int bottom = std::min(widget->y + widget->height, height) - 1;
    for (auto down = std::make_reverse_iterator(it); down != widgets.rend(); ++down) {
        Widget* below = *down;
        if (!below->visible) continue;
        if (!below->seeThrough && !below->dirtyPropagatesDown) {
            // Both being rectangles, holding two opposite corners means holding the whole area.
            if (below->Contains(left, top) && below->Contains(right, bottom)) {
                Invalidate(below);
                break;
            }
        }
        if (below->Intersects(widget)) Invalidate(below);
    }
    // Starts at the widget itself, which is already dirty, so Invalidate() returns at once for it.
    for (auto up = it; up != widgets.end(); ++up) {
        Widget* above = *up;
        if (above->visible && above->Intersects(widget)) Invalidate(above);
    }
}

void WidgetManager::InvalidateAll() {
    for (Widget* widget : widgets) widget->dirty = true;
}

void WidgetManager::UpdateAllWidgets() {
    // The new number makes the stamps of the previous walk stale, so each widget met is due for
    // one update.
    ++updateNumber;
    updating = true;
    updateCursor = widgets.begin();
    while (updateCursor != widgets.end()) {
        Widget* widget = *updateCursor;
        updateCursorAdvanced = false;
        if (widget->updateStamp != updateNumber) {
            widget->updateStamp = updateNumber;
            widget->Update();
        }
        // The cursor stays on the widget while its Update() runs. If B in A, B, C removes itself,
        // Unlink() has already moved the cursor to C, and another step would miss C. Removing some
        // other widget leaves the cursor valid, as std::list iterators survive it.
        if (!updateCursorAdvanced) ++updateCursor;
    }
    updating = false;
}

MemoryImage* WidgetManager::CacheImage() {
    // Built on first use and again after SetSize() drops it.
    if (!cacheImage) {
        auto* screen = dynamic_cast<DDImage*>(screenImage);
        if (screen != nullptr && screen->GetDisplay() != nullptr) {
            cacheImage = std::make_unique<DDImage>(screen->GetDisplay());
        } else {
            cacheImage = std::make_unique<MemoryImage>();
        }
        // Opaque black: the layer is copied over the whole screen, never blended.
        const std::vector<uint32_t> black(static_cast<size_t>(std::max(width, 0)) * std::max(height, 0),
                                          0xFF000000u);
        cacheImage->SetPixels(black.data(), std::max(width, 0), std::max(height, 0));
    }
    return cacheImage.get();
}

void WidgetManager::DrawWidget(Widget* widget, const Graphics& target) {
    Graphics g(target);
    // Clip before translation: the rectangle is in the coordinates of `target`, not of the widget.
    // Both changes are made to the copy, so the caller's Graphics keeps its own.
    if (widget->clipped) g.NarrowClip(widget->x, widget->y, widget->width, widget->height);
    g.Translate(widget->x, widget->y);
    widget->Draw(&g);
    // Drawn after the widget so it lies on top, and before the origin moves back. The method is
    // static, so the navigator is reached through the widget.
    if (widget->manager != nullptr) widget->manager->navigator.DrawRing(&g, widget);
    g.Translate(-widget->x, -widget->y);
    // Cleared after Draw(), so a widget that invalidates itself while drawing is not painted again
    // for that.
    widget->dirty = false;
}

namespace {

bool TouchesAny(const Rect& r, const std::vector<Rect>& areas) {
    return std::any_of(areas.begin(), areas.end(), [&](const Rect& a) { return r.Overlaps(a); });
}

// Where a widget's drawing can land on a screen of this size: its rectangle
// when it is clipped, anywhere otherwise.
Rect DrawnArea(const Widget* widget, const Rect& screen) {
    return widget->clipped ? widget->GetRect().Intersection(screen) : screen;
}

}  // namespace

void WidgetManager::MarkChanged(Widget* widget) {
    // An already dirty widget will be painted whole, so a separate `changed` mark would add
    // nothing. The mark below does not spread to widgets above; PaintChanges() works out which of
    // them are touched.
    if (!widget->partialRepaint || widget->dirty) {
        Invalidate(widget);
        return;
    }
    widget->changed = true;
}

void WidgetManager::InvalidateArea(const Rect& area) {
    for (Widget* widget : widgets) {
        if (widget->visible) Damage(widget, area);
    }
}

void WidgetManager::Damage(Widget* widget, const Rect& area) {
    // A whole repaint is already due and will cover the area.
    if (widget->dirty) return;
    const Rect r = widget->GetRect().Intersection(area);
    if (r.IsEmpty()) return;
    if (widget->partialRepaint) {
        widget->damagedAreas.push_back(r);
        // Needed beside the stored area, because PaintScreen() looks at the flags and not at
        // damagedAreas when it chooses what to paint.
        widget->changed = true;
    } else {
        Invalidate(widget);
    }
}

// Records what Draw() produces now, compares it with the recording of the last paint and repaints
// just the differing areas, or the whole when that is needed or cheaper. Draw() therefore runs
// once for the recording and again for the whole or for each area, and must give the same drawing
// every time, or lastDrawing stops matching the screen.
std::vector<Rect> WidgetManager::PaintChanges(Widget* widget, const Graphics& target, bool whole) {
    const Rect screen(0, 0, target.targetImage->width, target.targetImage->height);
    const Rect bounds = DrawnArea(widget, screen);

    // What Draw() would draw now, recorded with the clip and origin the real
    // drawing gets.
    DrawRecorder recorder(screen.width, screen.height);
    {
        Graphics g(&recorder);
        if (widget->clipped) g.NarrowClip(widget->x, widget->y, widget->width, widget->height);
        g.Translate(widget->x, widget->y);
        widget->Draw(&g);
        navigator.DrawRing(&g, widget);
    }

    // The widgets above that overlap it and are not on the floating layer.
    std::vector<Widget*> above;
    auto it = Find(widget);
    if (it != widgets.end()) {
        for (++it; it != widgets.end() && !(*it)->floating; ++it) {
            if ((*it)->visible && (*it)->Intersects(widget)) above.push_back(*it);
        }
    }

    std::vector<Rect> areas;
    // Without an earlier recording there is nothing to compare with. Empty bounds also go this way
    // and return no painted area, which PaintScreen() does not count as a frame.
    whole = whole || widget->dirty || !widget->hasLastDrawing || bounds.IsEmpty();
    if (!whole) {
        // A widget above that is drawn whole lands on pixels of this one, so
        // this one repaints its whole rectangle first (it may be
        // see-through); one that is only touched by a changed area is drawn
        // whole too. Repeated until no more join: each may add areas.
        std::vector<Rect> extra = widget->damagedAreas;
        // Each dirty widget above is added once, so the loop ends after at most one pass more than
        // there are widgets in `above`.
        std::vector<bool> counted(above.size(), false);
        for (bool more = true; more;) {
            more = false;
            areas = DrawRecorder::ChangedAreas(widget->lastDrawing, recorder.entries, extra, bounds);
            for (Widget* u : above) {
                // Invalidate() may mark further widgets higher up, which the loop below then picks
                // up as well.
                if (!u->dirty && !u->partialRepaint && TouchesAny(u->GetRect(), areas)) Invalidate(u);
            }
            for (size_t i = 0; i < above.size(); ++i) {
                if (counted[i] || !above[i]->dirty) continue;
                counted[i] = true;
                extra.push_back(DrawnArea(above[i], screen).Intersection(bounds));
                more = true;
            }
        }
        int64_t covered = 0;
        for (const Rect& area : areas) {
            const Rect r = area.Intersection(bounds);
            if (!r.IsEmpty()) covered += static_cast<int64_t>(r.width) * r.height;
        }
        // Past about half the widget one whole paint costs less than the pieces.
        if (covered * 2 > static_cast<int64_t>(bounds.width) * bounds.height) whole = true;
    }

    std::vector<Rect> painted;
    if (whole) {
        for (Widget* u : above) {
            if (!u->dirty && !u->partialRepaint) Invalidate(u);
        }
        DrawWidget(widget, target);
        if (!bounds.IsEmpty()) painted.push_back(bounds);
        // The whole rectangle becomes the single area, so the loop over the widgets above damages
        // them under all of it.
        areas.assign(1, bounds);
    } else {
        for (const Rect& area : areas) {
            // The clip is narrowed to the area, never moved: an area always
            // holds whole what the narrowing would change.
            Graphics g(target);
            g.NarrowClip(area.x, area.y, area.width, area.height);
            DrawWidget(widget, g);
            const Rect r = area.Intersection(bounds);
            if (!r.IsEmpty()) painted.push_back(r);
        }
    }
    // Widgets above that repaint only their changes must repaint what this
    // one just painted over.
    for (Widget* u : above) {
        // The others were marked dirty earlier. Both kinds come later in PaintScreen()'s walk, so
        // they are redrawn over this widget in the same frame.
        if (!u->partialRepaint) continue;
        for (const Rect& area : areas) Damage(u, area);
    }
    widget->lastDrawing = std::move(recorder.entries);
    widget->hasLastDrawing = true;
    widget->damagedAreas.clear();
    widget->changed = false;
    widget->dirty = false;
    return painted;
}

bool WidgetManager::PaintScreen() {
    // Without a screen there is nothing to paint into; the widgets stay dirty
    // so the first frame after the display starts draws them all.
    if (screenImage == nullptr) return false;

    // Only visible widgets count as dirty: a hidden one is not drawn, so it
    // would stay dirty and force a repaint of the floating layer every frame.
    auto needsPaint = [](const Widget* widget) { return widget->visible && (widget->dirty || widget->changed); };
    int dirtyCount = 0;
    bool hasFloating = false;
    bool floatingDirty = false;
    for (Widget* widget : widgets) {
        if (needsPaint(widget)) ++dirtyCount;
        if (widget->floating) {
            hasFloating = true;
            if (needsPaint(widget)) floatingDirty = true;
        }
    }

    auto* screen = dynamic_cast<DDImage*>(screenImage);
    const bool locked = screen != nullptr && screen->LockSurface();

    paintedArea = Rect();
    paintedRects.clear();
    const Rect whole(0, 0, screenImage->width, screenImage->height);
    auto addPainted = [&](const Rect& r) {
        if (r.IsEmpty()) return;
        paintedArea = paintedArea.Union(r);
        // Rectangles that overlap become one, so none is presented twice.
        Rect joined = r;
        for (size_t i = 0; i < paintedRects.size();) {
            if (paintedRects[i].Overlaps(joined)) {
                joined = joined.Union(paintedRects[i]);
                paintedRects.erase(paintedRects.begin() + static_cast<std::ptrdiff_t>(i));
                // The joined rectangle has grown and may now reach one already passed, so the
                // search restarts. With (0,0,10,10) and (5,20,10,10) stored, adding (12,5,10,20)
                // misses the first, joins the second into (5,5,17,25), then meets the first and
                // ends as (0,0,22,30).
                i = 0;
            } else {
                ++i;
            }
        }
        paintedRects.push_back(joined);
    };

    int drawn = 0;
    // The first floating widget appearing, or the last one going, switches the target between
    // screen and cache. The new target lacks the current picture, so every visible widget below
    // the floating ones is drawn whole.
    const bool layerChanged = hasFloating != cacheWasUsed;
    if (dirtyCount > 0 || layerChanged) {
        Graphics target(hasFloating ? static_cast<Image*>(CacheImage()) : screenImage);
        // A widget may reorder or remove widgets while drawing; walk a snapshot.
        const std::vector<Widget*> order(widgets.begin(), widgets.end());
        for (Widget* widget : order) {
            // From the first floating widget up, everything is left to the layer pass below, even
            // widgets that do not float themselves.
            if (widget->floating) break;
            if (!widget->visible || (!widget->dirty && !widget->changed && !layerChanged)) continue;
            if (widget->partialRepaint) {
                const std::vector<Rect> rects = PaintChanges(widget, target, layerChanged);
                // A drawing that did not change paints nothing and is no frame.
                if (rects.empty()) continue;
                for (const Rect& r : rects) addPainted(r);
            } else {
                addPainted(DrawnArea(widget, whole));
                DrawWidget(widget, target);
            }
            ++drawn;
        }
    }

    bool drewLayer = false;
    if (hasFloating && (drawn > 0 || dirtyCount > 0 || floatingDirty || !cacheWasUsed)) {
        Graphics target(screenImage);
        target.DrawImage(CacheImage(), 0, 0);
        drewLayer = true;
        // The copy of the layer replaces every pixel, so the areas gathered so far give way to the
        // whole screen.
        paintedArea = Rect();
        paintedRects.clear();
        addPainted(whole);
        const std::vector<Widget*> order(widgets.begin(), widgets.end());
        bool above = false;
        for (Widget* widget : order) {
            if (widget->floating) above = true;
            if (!above || !widget->visible) continue;
            DrawWidget(widget, target);
            // Drawn whole here, without a recording to compare with later.
            widget->changed = false;
            widget->hasLastDrawing = false;
            widget->damagedAreas.clear();
        }
    }
    cacheWasUsed = hasFloating;

    if (locked) screen->UnlockSurface();
    return drawn > 0 || drewLayer;
}

Widget* WidgetManager::FindWidgetAt(int px, int py) {
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it) {
        Widget* widget = *it;
        if (widget->visible && widget->hitTestable && widget->GetHitRect().Contains(px, py)) {
            // A disabled widget still blocks what lies beneath it, whereas one that refuses the
            // point lets the search go on below.
            if (widget->disabled) return nullptr;
            if (widget->AcceptsPointAt(px - widget->x, py - widget->y)) return widget;
        }
        // Tested after the modal widget has had its own chance, so it can be hit itself while
        // those below it cannot.
        if (widget == modalWidget) break;
    }
    return nullptr;
}

void WidgetManager::SetMousePosition(int px, int py) {
    const int oldX = mouseX;
    const int oldY = mouseY;
    mouseX = px;
    mouseY = py;
    Widget* widget = FindWidgetAt(px, py);
    if (widget != hoverWidget) {
        Widget* old = hoverWidget;
        // The old widget leaves before the new one enters, and during MouseLeave() no widget
        // counts as hovered.
        hoverWidget = nullptr;
        if (old != nullptr) old->MouseLeave();
        hoverWidget = widget;
        if (widget != nullptr) {
            widget->MouseEnter();
            widget->MouseMove(px - widget->x, py - widget->y);
        }
    } else if (widget != nullptr && (oldX != px || oldY != py)) {
        widget->MouseMove(px - widget->x, py - widget->y);
    }
}

void WidgetManager::RefreshMouseOver() {
    if (pressedWidget != nullptr) {
        // While a widget holds the press, no other one may gain the hover; here it can merely be
        // lost, and MouseMove() gives it back.
        if (hoverWidget != nullptr && FindWidgetAt(mouseX, mouseY) != pressedWidget) {
            Widget* old = hoverWidget;
            hoverWidget = nullptr;
            old->MouseLeave();
        }
        return;
    }
    if (mouseInWindow) SetMousePosition(mouseX, mouseY);
}

void WidgetManager::MouseMove(int px, int py) {
    mouseInWindow = true;
    // A player who takes the mouse no longer needs to see where the keys are.
    if (px != mouseX || py != mouseY) navigator.HideRing();
    if (pressedButtons == 0) {
        SetMousePosition(px, py);
        return;
    }
    // A drag: only the pressed widget (if the press hit one) hears the mouse.
    mouseX = px;
    mouseY = py;
    if (hoverWidget != nullptr && hoverWidget != pressedWidget) {
        Widget* old = hoverWidget;
        hoverWidget = nullptr;
        old->MouseLeave();
    }
    if (pressedWidget != nullptr) pressedWidget->MouseDrag(px - pressedWidget->x, py - pressedWidget->y);
    // The drag handler may have let go of the widget (removed or disabled it).
    Widget* pressed = pressedWidget;
    if (pressed == nullptr || FindWidgetAt(px, py) != pressed) {
        if (hoverWidget != nullptr) {
            Widget* old = hoverWidget;
            hoverWidget = nullptr;
            old->MouseLeave();
        }
    } else if (hoverWidget == nullptr) {
        // Hover and press are tracked apart: a widget dragged off loses the hover but keeps the
        // press, and enters again when the mouse returns.
        hoverWidget = pressed;
        pressed->MouseEnter();
    }
}

void WidgetManager::MouseDown(int px, int py, int clickCode) {
    SetMousePosition(px, py);
    // A second button pressed during a drag goes to the widget already holding the first, wherever
    // the mouse is.
    Widget* target = pressedWidget != nullptr ? pressedWidget : FindWidgetAt(px, py);
    // Recorded even when nothing was hit, so MouseMove() treats the movement as a drag and widgets
    // passed over hear nothing.
    pressedButtons |= Widget::ButtonBitOf(clickCode);
    pressedWidget = target;
    if (target == nullptr) return;
    if (target->AcceptsFocus()) SetFocus(target);
    target->MouseDown(px - target->x, py - target->y, clickCode);
}

void WidgetManager::MouseUp(int px, int py, int clickCode) {
    const int bit = Widget::ButtonBitOf(clickCode);
    if (pressedWidget != nullptr && (pressedButtons & bit) != 0) {
        pressedButtons &= ~bit;
        Widget* widget = pressedWidget;
        // The press lasts until the last button is up: with left and right held the bits are 3,
        // releasing right leaves 1, and the widget keeps the mouse.
        if (pressedButtons == 0) pressedWidget = nullptr;
        widget->MouseUp(px - widget->x, py - widget->y, clickCode);
    } else {
        pressedButtons &= ~bit;
    }
    // During a drag no other widget was entered, so the hover is worked out afresh where the
    // button went up.
    SetMousePosition(px, py);
}

void WidgetManager::MouseExit() {
    mouseInWindow = false;
    if (hoverWidget != nullptr) {
        Widget* old = hoverWidget;
        hoverWidget = nullptr;
        old->MouseLeave();
    }
}

void WidgetManager::MouseWheel(int delta) {
    // The wheel follows the keyboard focus, not the widget under the mouse.
    if (keyboardFocus != nullptr) keyboardFocus->MouseWheel(delta);
}

void WidgetManager::KeyDown(int key) {
    // Recorded before the navigator can take the key, so the held state is right either way. Codes
    // outside 0 to 254 have no slot but are still passed on.
    if (key >= 0 && key < 255) keyDown[key] = true;
    if (navigator.HandleKey(key)) return;
    if (keyboardFocus != nullptr) keyboardFocus->KeyDown(key);
}

bool WidgetManager::GamepadButton(int pad, int button, bool down) {
    if (keyboardFocus == nullptr) return false;
    return down ? keyboardFocus->GamepadButtonDown(pad, button) : keyboardFocus->GamepadButtonUp(pad, button);
}

void WidgetManager::GamepadAxis(int pad, int axis, int value) {
    if (keyboardFocus != nullptr) keyboardFocus->GamepadAxisMoved(pad, axis, value);
}

void WidgetManager::KeyUp(int key) {
    if (key >= 0 && key < 255) keyDown[key] = false;
    // Tab with Ctrl held is kept from the widget, here and in KeyChar(). The held flag is cleared
    // first, so Tab does not stay marked as down.
    if (key == VK_TAB && keyDown[VK_CONTROL]) return;
    if (keyboardFocus != nullptr) keyboardFocus->KeyUp(key);
}

void WidgetManager::KeyChar(char c) {
    if (c == '\t' && keyDown[VK_CONTROL]) return;
    if (keyboardFocus != nullptr) keyboardFocus->KeyChar(c);
}

void WidgetManager::AppGotFocus() {
    if (appHasFocus) return;
    // Set before the restore, because SetFocus() sends OnFocusGained() only while this is true.
    appHasFocus = true;
    if (keyboardFocus != nullptr) {
        keyboardFocus->OnFocusGained();
    } else {
        RestoreFocus();
    }
}

void WidgetManager::AppLostFocus() {
    if (!appHasFocus) return;
    // Keys are released before the focus is reported lost, so the widget is not left with keys
    // down. Codes go upwards, and VK_TAB (9) comes before VK_CONTROL (17), so Ctrl still reads as
    // held when Tab is checked.
    for (int key = 0; key < 255; ++key) {
        if (!keyDown[key]) continue;
        keyDown[key] = false;
        if (key == VK_TAB && keyDown[VK_CONTROL]) continue;
        if (keyboardFocus != nullptr) keyboardFocus->KeyUp(key);
    }
    appHasFocus = false;
    // The keyboardFocus pointer is kept, so AppGotFocus() can tell the same widget that the focus
    // is back.
    if (keyboardFocus != nullptr) keyboardFocus->OnFocusLost();
}

}  // namespace Kesto
