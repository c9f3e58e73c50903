// The base of display devices: only its destructor is virtual.
#pragma once

namespace Kesto {

class NativeDisplay {
public:
    virtual ~NativeDisplay() = default;
};

}  // namespace Kesto
