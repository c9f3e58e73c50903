// The base of display devices: only its destructor is virtual.
#pragma once

namespace Kesto {

/// The base of display devices: only its destructor is virtual.
class NativeDisplay {
public:
    virtual ~NativeDisplay() = default;
};

}  // namespace Kesto
