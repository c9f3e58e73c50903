// What the resource manager needs from the application beyond the fonts'
// needs: the display device its images are made for and whether drawing
// runs on the hardware path. The application implements it; the defaults
// (no display, software drawing) serve tools and tests.
#pragma once

#include "fonts/FontHost.h"

namespace Kesto {

class DDInterface;

class ResourceHost : public FontHost {
public:
    virtual DDInterface* GetDisplay() { return nullptr; }
    virtual bool Is3DActive() { return false; }
};

}  // namespace Kesto
