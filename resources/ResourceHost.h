// What the resource manager needs from the application beyond the fonts'
// needs: the display device its images are made for and whether drawing
// runs on the hardware path. The application implements it; the defaults
// (no display, software drawing) serve tools and tests.
#pragma once

#include "fonts/FontHost.h"

namespace Kesto {

class DDInterface;

/// What the resource manager needs from the application beyond the fonts'
/// needs: the display device its images are made for and whether drawing
/// runs on the hardware path. The defaults (no display, software drawing)
/// serve tools and tests.
class ResourceHost : public FontHost {
public:
    /// The display images are made for; null: plain images.
    virtual DDInterface* GetDisplay() { return nullptr; }
    /// Drawing runs on the hardware path.
    virtual bool Is3DActive() { return false; }
};

}  // namespace Kesto
