// The playback dialogs: "Jump To Time" and "Marker List".
#include "app/KestoAppBase.h"

namespace Kesto {

void KestoAppBase::OpenJumpToTimeDialog() {}

void KestoAppBase::OpenMarkerListDialog() {}

}  // namespace Kesto
