#include "widgets/Widget.h"

#include "platform/WindowMessage.h"
#include "widgets/WidgetManager.h"

namespace Kesto {

void Widget::SetVisible(bool isVisible) {
    if (visible == isVisible) return;
    visible = isVisible;
    if (visible) {
        Invalidate();
    } else {
        InvalidateWithBelow();
    }
    if (manager != nullptr) manager->RefreshMouseOver();
}

void Widget::SetFloating(bool isFloating) {
    if (floating == isFloating) return;
    if (isFloating) {
        InvalidateWithBelow();
        floating = true;
    } else {
        floating = false;
        Invalidate();
    }
}

void Widget::SetDisabled(bool isDisabled) {
    if (disabled == isDisabled) return;
    disabled = isDisabled;
    if (disabled && manager != nullptr) manager->ForgetWidget(this);
    Invalidate();
    if (!disabled && manager != nullptr && manager->mouseInWindow && Contains(manager->mouseX, manager->mouseY)) {
        manager->SetMousePosition(manager->mouseX, manager->mouseY);
    }
}

void Widget::SetHandCursor(bool on) {
    if (manager != nullptr) manager->RequestCursor(on ? 1 : 0);
}

void Widget::Resize(int newX, int newY, int newWidth, int newHeight) {
    if (x == newX && y == newY && width == newWidth && height == newHeight) return;
    InvalidateWithBelow();
    x = newX;
    y = newY;
    width = newWidth;
    height = newHeight;
    Invalidate();
    if (manager != nullptr) manager->RefreshMouseOver();
}

void Widget::KeyDown(int keyCode) {
    if (keyCode != VK_TAB) return;
    const bool shift = manager != nullptr && manager->keyDown[VK_SHIFT];
    Widget* target = shift ? prevInTabOrder : nextInTabOrder;
    if (target != nullptr && manager != nullptr) manager->SetFocus(target);
}

void Widget::MouseEnter() {
    isOver = true;
    if (handCursor) SetHandCursor(true);
}

void Widget::MouseLeave() {
    isOver = false;
    if (handCursor) SetHandCursor(false);
}

void Widget::MouseDown(int mx, int my, int clickCode) {
    isDown = true;
    if (clickCode == 3) {
        MouseDownButton(mx, my, 2, 1);
    } else if (clickCode < 0) {
        MouseDownButton(mx, my, 1, -clickCode);
    } else {
        MouseDownButton(mx, my, 0, clickCode);
    }
}

void Widget::MouseUp(int mx, int my, int clickCode) {
    MouseUp(mx, my);
    if (clickCode == 3) {
        MouseUpButton(mx, my, 2, 1);
    } else if (clickCode < 0) {
        MouseUpButton(mx, my, 1, -clickCode);
    } else {
        MouseUpButton(mx, my, 0, clickCode);
    }
}

int Widget::CountDigits(int n) {
    int digits = 1;
    long long power = 10;
    while (power <= n) {
        ++digits;
        power *= 10;
    }
    return digits;
}

bool Widget::Intersects(Widget* other) {
    return x < other->x + other->width && other->x < x + width && y < other->y + other->height &&
           other->y < y + height && width > 0 && height > 0 && other->width > 0 && other->height > 0;
}

void Widget::InvalidateWithBelow() {
    if (manager != nullptr) {
        manager->InvalidateWithBelow(this);
    } else {
        dirty = true;
    }
}

void Widget::Invalidate() {
    if (manager != nullptr) {
        manager->Invalidate(this);
    } else {
        dirty = true;
    }
}

int Widget::ButtonBitOf(int clickCode) {
    if (clickCode == 3) return 4;
    if (clickCode < 0) return 2;
    return 1;
}

void Widget::PlaceRelative(int flags, Widget* ref, int dx, int dy, int dw, int dh) {
    const int rx = ref != nullptr ? ref->x : 0;
    const int ry = ref != nullptr ? ref->y : 0;
    const int rw = ref != nullptr ? ref->width : 0;
    const int rh = ref != nullptr ? ref->height : 0;
    int nx = x, ny = y, nw = width, nh = height;
    if (flags & PLACE_SAME_WIDTH) nw = rw + dw;
    if (flags & PLACE_SAME_HEIGHT) nh = rh + dh;
    if (flags & PLACE_SET_X) nx = dx;
    if (flags & PLACE_SET_Y) ny = dy;
    if (flags & PLACE_SET_WIDTH) nw = dw;
    if (flags & PLACE_SET_HEIGHT) nh = dh;
    if (flags & PLACE_ABOVE) ny = ry + dy - nh;
    if (flags & PLACE_BELOW) ny = ry + rh + dy;
    if (flags & PLACE_RIGHT_OF) nx = rx + rw + dx;
    if (flags & PLACE_LEFT_OF) nx = rx + dx - nw;
    if (flags & PLACE_ALIGN_LEFT) nx = rx + dx;
    if (flags & PLACE_ALIGN_RIGHT) nx = rx + rw + dx - nw;
    if (flags & PLACE_ALIGN_TOP) ny = ry + dy;
    if (flags & PLACE_ALIGN_BOTTOM) ny = ry + rh + dy - nh;
    if (flags & PLACE_GROW_TO_RIGHT) nw = rx + rw + dw - nx;
    if (flags & PLACE_GROW_TO_LEFT) nw = rx + dw - nx;
    if (flags & PLACE_GROW_TO_TOP) nh = ry + dh - ny;
    if (flags & PLACE_GROW_TO_BOTTOM) nh = ry + rh + dh - ny;
    if (flags & PLACE_CENTER_X) nx = rx + dx + (rw - nw) / 2;
    if (flags & PLACE_CENTER_Y) ny = ry + dy + (rh - nh) / 2;
    Resize(nx, ny, nw, nh);
}

}  // namespace Kesto
