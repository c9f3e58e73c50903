// What the acceleration policy needs of the application, and nothing more:
// the display, the settings and the demo routing of its verdict, boxes, and
// a restart of the display. The application implements it; the policy never
// sees the application itself, so neither includes the other.
#pragma once

#include <cstdint>
#include <string>

namespace Kesto {

class DDInterface;
class SettingsStore;

/// What the acceleration policy needs of the application, and nothing more:
/// the display, the settings and the demo routing of its verdict, boxes, and
/// a restart of the display. The application implements it, so the policy
/// never sees the application itself.
class AccelerationHost {
public:
    virtual ~AccelerationHost() = default;

    /// The display device (null before it is made).
    virtual DDInterface* AccelerationDisplay() = 0;
    /// The settings file, for the capability test's cache, which is read and
    /// written directly (null without settings).
    virtual SettingsStore* AccelerationSettings() = 0;
    /// Settings values through the demo, as every setting goes.
    ///@{
    virtual bool AccelerationReadSetting(const std::string& name, int& value) = 0;
    virtual void AccelerationWriteSetting(const std::string& name, int value) = 0;
    virtual void AccelerationDeleteSetting(const std::string& name) = 0;
    ///@}
    /// The verdict through the demo: recorded, or replayed in place of `value`.
    virtual std::string AccelerationRouteString(const std::string& value) = 0;
    /// A truth value through the demo, as AccelerationRouteString().
    virtual bool AccelerationRouteBool(bool value) = 0;
    /// A demo is being replayed.
    virtual bool AccelerationPlayingDemo() const = 0;
    /// The program runs as a screen saver.
    virtual bool AccelerationScreenSaver() const = 0;
    /// A message box (MB_ flags); the button pressed (ID...).
    virtual int AccelerationMessageBox(const std::string& text, const std::string& caption, int flags) = 0;
    /// A display that cannot start at all ends the program after this box.
    virtual void AccelerationFatalError(const std::string& text) = 0;
    /// Milliseconds from the application's clock.
    virtual uint32_t AccelerationTickCount() = 0;
    /// Starts the display again as now requested (images let go of their
    /// surfaces first, the widgets draw into the new screen after); the start
    /// result.
    virtual int AccelerationRestartDisplay() = 0;
};

}  // namespace Kesto
