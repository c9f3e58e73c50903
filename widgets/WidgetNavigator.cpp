#include "widgets/WidgetNavigator.h"

#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include "graphics/Color.h"
#include "graphics/Graphics.h"
#include "platform/WindowMessage.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace Kesto {

bool WidgetNavigator::IsCandidate(const Widget* widget) const {
    if (widget == nullptr || !widget->navigable || !widget->visible || widget->disabled) return false;
    if (!manager.HasWidget(widget)) return false;
    // Below a modal widget nothing takes part, as nothing there hears the mouse.
    const Widget* modal = manager.modalWidget;
    if (modal == nullptr || widget == modal) return true;
    for (const Widget* w : manager.widgets) {
        if (w == widget) return false;
        if (w == modal) return true;
    }
    return false;
}

std::vector<Widget*> WidgetNavigator::Candidates() const {
    std::vector<Widget*> found;
    for (Widget* widget : manager.widgets) {
        if (IsCandidate(widget)) found.push_back(widget);
    }
    return found;
}

Widget* WidgetNavigator::Initial() const {
    const std::vector<Widget*> all = Candidates();
    if (all.empty()) return nullptr;
    if (manager.modalWidget != nullptr) {
        return *std::min_element(all.begin(), all.end(), [](const Widget* a, const Widget* b) {
            return a->y != b->y ? a->y < b->y : a->x < b->x;
        });
    }
    auto distance = [&](const Widget* w) {
        const long dx = w->x + w->width / 2 - manager.width / 2;
        const long dy = w->y + w->height / 2 - manager.height / 2;
        return dx * dx + dy * dy;
    };
    return *std::min_element(all.begin(), all.end(),
                             [&](const Widget* a, const Widget* b) { return distance(a) < distance(b); });
}

Widget* WidgetNavigator::Toward(int dx, int dy) const {
    // Across the way of the walk, how far apart two spans [a0, a1) and
    // [b0, b1) lie: 0 when they overlap, 1 when they only touch.
    auto gap = [](int a0, int a1, int b0, int b1) { return std::max({0, b0 - a1 + 1, a0 - b1 + 1}); };
    Widget* best = nullptr;
    long bestScore = LONG_MAX;
    for (Widget* widget : Candidates()) {
        if (widget == current) continue;
        const long along =
            (static_cast<long>(widget->x) * 2 + widget->width - current->x * 2L - current->width) * dx / 2 +
            (static_cast<long>(widget->y) * 2 + widget->height - current->y * 2L - current->height) * dy / 2;
        const long aside =
            dx != 0 ? gap(current->y, current->y + current->height, widget->y, widget->y + widget->height)
                    : gap(current->x, current->x + current->width, widget->x, widget->x + widget->width);
        // Ahead, and more ahead than to the side; a control in the same row
        // (or column) wins over a nearer one beside it.
        if (along <= 0 || aside > along) continue;
        const long score = along + 10 * aside;
        if (score < bestScore) {
            bestScore = score;
            best = widget;
        }
    }
    return best;
}

void WidgetNavigator::MoveTo(Widget* widget) {
    if (current != nullptr && manager.HasWidget(current)) manager.Invalidate(current);
    current = widget;
    shown = widget != nullptr;
    if (widget != nullptr) manager.Invalidate(widget);
}

void WidgetNavigator::HideRing() {
    if (!shown) return;
    shown = false;
    if (current != nullptr && manager.HasWidget(current)) manager.Invalidate(current);
}

void WidgetNavigator::Forget(const Widget* widget) {
    if (current != widget) return;
    current = nullptr;
    shown = false;
}

bool WidgetNavigator::HandleKey(int key) {
    const bool press = key == VK_RETURN || key == VK_SPACE;
    int dx = 0, dy = 0;
    if (key == VK_LEFT) dx = -1;
    if (key == VK_RIGHT) dx = 1;
    if (key == VK_UP) dy = -1;
    if (key == VK_DOWN) dy = 1;
    if (!press && dx == 0 && dy == 0 && key != VK_TAB) return false;

    const bool ringed = shown && IsCandidate(current);
    // The ringed control is pressed whoever has the keys: the player walked to it.
    if (press && ringed) {
        current->NavigatePress();
        return true;
    }
    Widget* focus = manager.keyboardFocus;
    // A widget with the focus keeps its own tab order (nextInTabOrder).
    if (focus != nullptr && (key == VK_TAB || (!focus->navigable && focus->WantsKey(key)))) return false;

    if (!ringed) {
        Widget* start = Initial();
        if (start == nullptr) return false;
        MoveTo(start);
        // Enter in a box presses its first control, the way a box's default
        // button works, and so does Enter where there is one control only (a
        // "Play" button); elsewhere the first key only shows where the walk is.
        if (press && (manager.modalWidget != nullptr || Candidates().size() == 1)) start->NavigatePress();
        return true;
    }
    if (press) return true;
    if (dx != 0 && current->NavigateAdjust(dx)) return true;
    if (key == VK_TAB) {
        const std::vector<Widget*> all = Candidates();
        const auto at = std::find(all.begin(), all.end(), current);
        const bool back = manager.keyDown[VK_SHIFT];
        const long index = at - all.begin();
        const long count = static_cast<long>(all.size());
        MoveTo(all[static_cast<size_t>((index + (back ? count - 1 : 1)) % count)]);
        return true;
    }
    if (Widget* next = Toward(dx, dy)) MoveTo(next);
    return true;
}

void WidgetNavigator::DrawRing(Graphics* g, const Widget* widget) const {
    if (!shown || widget != current) return;
    // Two pixels inside the control's edge, so a clipped control shows it all.
    const Color saved = g->color;
    g->SetColor(Color(255, 230, 120));
    for (int inset = 0; inset < 2; ++inset)
        g->DrawRect(inset, inset, widget->width - 1 - 2 * inset, widget->height - 1 - 2 * inset);
    g->SetColor(saved);
}

}  // namespace Kesto
