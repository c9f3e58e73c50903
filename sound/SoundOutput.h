// The program's one audio output: a Mixer that the sound card pulls from.
// The sound manager and the music back ends all play into it, so effects and
// music sound together under one master gain. It is created on first use and
// closed when its last user lets go.
#pragma once

#include "sound/Mixer.h"

#include <memory>
#include <string>

namespace Kesto {

class AudioDevice;

/// The program's one audio output: a Mixer that the sound card pulls from.
/// The sound manager and the music back ends all play into it, so effects
/// and music sound together under one master gain. It is created on first
/// use and closed when its last user lets go.
class SoundOutput {
public:
    ~SoundOutput();
    SoundOutput(const SoundOutput&) = delete;
    SoundOutput& operator=(const SoundOutput&) = delete;

    /// The shared output, opening the sound card when it is first created. An
    /// output whose card could not be opened still mixes for whoever pulls;
    /// DeviceOpen tells the two apart.
    static std::shared_ptr<SoundOutput> Acquire();

    /// The mixer everything plays into.
    const std::shared_ptr<Mixer>& GetMixer() const { return mixer; }
    /// The sound card was opened.
    bool DeviceOpen() const;
    /// Why the card could not be opened ("" when it is open).
    const std::string& DeviceError() const { return deviceError; }

private:
    SoundOutput();

    std::shared_ptr<Mixer> mixer;
    std::unique_ptr<AudioDevice> device;
    std::string deviceError;
};

}  // namespace Kesto
