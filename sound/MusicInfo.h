// One loaded song of a music back end, and the fade step both back ends share.
#pragma once

#include "sound/MusicPlayer.h"

#include <string>

namespace Kesto {

struct MusicInfo {
    MusicPlayer::Handle musicHandle = 0;   // Bass: the module; FMod: the sample of a sample song
    MusicPlayer::Handle streamHandle = 0;  // Bass: the stream; FMod: the module
    double volume = 0.0;
    double fadeStep = 0.0;  // change of volume per update; 0: no fade
    double levelLimit = 1.0;
    bool stopAfterFade = false;
    bool loop = false;  // FMod sample songs: the sample loops
    std::string fileName;  // as it was loaded, for live reloading

    /// One update of a running fade: the volume moves by fadeStep, held at
    /// levelLimit going up and at 0 going down, where the fade ends. True when
    /// the song should now stop.
    bool AdvanceFade() {
        volume += fadeStep;
        if (volume > levelLimit) {
            volume = levelLimit;
            fadeStep = 0.0;
        } else if (volume < 0.0) {
            volume = 0.0;
            fadeStep = 0.0;
            return stopAfterFade;
        }
        return false;
    }
};

}  // namespace Kesto
