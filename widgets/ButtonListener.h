// What a button reports to whoever listens to it. Every operation is empty
// unless a listener overrides it; the application object itself is one.
#pragma once

namespace Kesto {

/// What a button reports to whoever listens to it, by the button's id. Every
/// operation is empty unless a listener overrides it; the application object
/// itself is one.
class ButtonListener {
public:
    /// The mouse came over the button or left it.
    ///@{
    virtual void OnButtonEnter(int id) { (void)id; }
    virtual void OnButtonLeave(int id) { (void)id; }
    ///@}
    /// The mouse moved over the button; button coordinates.
    virtual void OnButtonMouseMove(int id, int x, int y) { (void)id, (void)x, (void)y; }
    /// A mouse button went down on it (click code as in Widget::MouseDown());
    /// by default calls the one without a click code.
    virtual void OnButtonPressed(int id, int clickCode) { (void)clickCode, OnButtonPressed(id); }
    /// A mouse button went down on it.
    virtual void OnButtonPressed(int id) { (void)id; }
    /// The button was released while the mouse was over it.
    virtual void OnButtonClicked(int id) { (void)id; }
    /// Once per update while the button is held and the mouse is over it.
    virtual void OnButtonHeld(int id) { (void)id; }

protected:
    ~ButtonListener() = default;
};

}  // namespace Kesto
