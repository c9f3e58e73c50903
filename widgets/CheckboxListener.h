// What a check box reports to whoever listens to it.
#pragma once

namespace Kesto {

/// What a check box reports to whoever listens to it.
class CheckboxListener {
public:
    /// The box changed state, by a click or by SetChecked() with notification.
    virtual void OnCheckboxToggled(int id, bool checked) { (void)id, (void)checked; }

protected:
    ~CheckboxListener() = default;
};

}  // namespace Kesto
