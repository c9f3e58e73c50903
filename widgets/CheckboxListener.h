// What a check box reports to whoever listens to it.
#pragma once

namespace Kesto {

class CheckboxListener {
public:
    virtual void OnCheckboxToggled(int id, bool checked) { (void)id, (void)checked; }

protected:
    ~CheckboxListener() = default;
};

}  // namespace Kesto
