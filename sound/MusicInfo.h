// One loaded song of a music back end, and the fade step both back ends share.
#pragma once

#include "sound/MusicPlayer.h"

#include <string>

namespace Kesto {

/// One loaded song of a music back end, and the fade step both back ends share.
struct MusicInfo {
    /// Bass: the module; FMod: the sample of a sample song.
    MusicPlayer::Handle musicHandle = 0;   // Bass: the module; FMod: the sample of a sample song
    /// Bass: the stream; FMod: the module.
    MusicPlayer::Handle streamHandle = 0;  // Bass: the stream; FMod: the module
    /// The song's volume, 0..1.
    double volume = 0.0;
    /// Change of volume per update; 0: no fade.
    double fadeStep = 0.0;  // change of volume per update; 0: no fade
    /// The most the volume may be; fades stop there.
    double levelLimit = 1.0;
    /// The song stops when a fade down reaches 0.
    bool stopAfterFade = false;
    /// FMod sample songs: the sample loops.
    bool loop = false;  // FMod sample songs: the sample loops
    /// As it was loaded, for live reloading.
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
