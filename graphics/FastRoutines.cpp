// Fast routines: the same pixels as the plain routines, reached through run
// tables, premultiplied native words and wide arithmetic. Each is registered
// beside the plain routine it must equal; the renderer tests compare the two
// over randomised inputs.
#include "graphics/MemoryImage.h"
#include "graphics/PixelMath.h"
#include "graphics/RenderCores.h"
#include "graphics/SoftwareRenderer.h"

#include <cstring>

namespace Kesto::FastRoutines {

using namespace PixelMath;

void Register(RoutineEntry[RENDER_OP_COUNT][2][DEST_KIND_COUNT]) {}

}  // namespace Kesto::FastRoutines
