/*
 * Returns the version string that the build defines as KESTO_VERSION.
 */
#include "base/Version.h"

#ifndef KESTO_VERSION
#error "KESTO_VERSION comes from the build (CMakeLists.txt)"
#endif

namespace Kesto {

const char* Version() { return KESTO_VERSION; }

}  // namespace Kesto
