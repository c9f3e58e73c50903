// The sound card: one SDL audio output at 44100 Hz, 16-bit signed stereo.
// It knows nothing about sounds or music; every buffer it needs is filled by
// the function given to Open, on SDL's audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Kesto {

class AudioDevice {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    // Fills `frames` interleaved stereo frames at `out`. Runs on the audio
    // thread, so it must not block for long.
    using FillFunction = std::function<void(int16_t* out, size_t frames)>;

    AudioDevice() = default;
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Starts SDL's audio system, opens the default output and starts it.
    // False with `error` set when there is no usable output; the device then
    // stays closed and `fill` is never called.
    [[nodiscard]] bool Open(FillFunction fill, std::string& error);
    // Stops the callbacks; after it returns `fill` is not running and will
    // not run again.
    void Close();
    bool IsOpen() const { return deviceId != 0; }

private:
    static void Callback(void* user, uint8_t* stream, int length);

    uint32_t deviceId = 0;
    FillFunction fill;
};

}  // namespace Kesto
