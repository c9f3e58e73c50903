// Whether the display draws through the hardware path: the stored choice
// "Is3D", the capability test when no choice is stored and the game asks for
// automatic enabling, the fall-back to software when the path fails, the
// developer switch (F8) and the two questions at exit when acceleration may
// have caused trouble. Owned by the application, which forwards Set3D,
// ChangeScreenMode and Is3DEnabled here.
#pragma once

#include "app/AccelerationHost.h"
#include "graphics/D3DTester.h"

#include <functional>
#include <string>

namespace Kesto {

/// Whether the display draws through the hardware path: the stored choice
/// "Is3D", the capability test when no choice is stored and the game asks
/// for automatic enabling, the fall-back to software when the path fails,
/// the developer switch (F8) and the two questions at exit when acceleration
/// may have caused trouble. Owned by the application.
class AccelerationPolicy {
public:
    /// Works through `hostApp`, which outlives it.
    explicit AccelerationPolicy(AccelerationHost& hostApp) : host(hostApp) {}

    /// After the display device is created, before its first start: the
    /// stored choice.
    void ReadStoredChoice();
    /// Before each display start: the capability test when it is asked for
    /// and has not run yet (never during demo playback: the recorded verdict
    /// is used).
    void RunTestIfAsked();
    /// After the first successful start: a fresh test makes the choice be
    /// asked again.
    void AfterFirstStart();
    /// On/off with or without restarting the display; the start result.
    int Set3D(bool enable, bool restart);
    /// The display was asked for the hardware path.
    bool Is3DEnabled() const;
    /// F8: switch, then say so in a "Mode Switch" box.
    void ToggleByDeveloperKey();
    /// A frame drawn on the hardware path failed: note it and go on in software.
    void OnHardwareFailure();
    /// A frame drawn on the hardware path succeeded.
    void OnHardwareFrame() { problems3D = false; }
    /// At destruction, right after Shutdown.
    void AskAtExit();

    /// The choice changed during the run: the exit question is asked.
    bool accelerationChanged = false;
    /// The game asks for the hardware path when no choice is stored.
    bool enable3DByDefault = false;
    /// The capability test is to run before the display starts.
    bool test3D = false;
    /// The capability test's memory thresholds in megabytes: below the
    /// minimum fails, below the recommended warns.
    ///@{
    int testMinimum = 6;
    int testRecommended = 14;
    ///@}
    /// Starts the captions of the policy's boxes (the product name).
    std::string captionPrefix;
    /// The hardware path failed since its last good frame.
    static inline bool problems3D = false;

    /// The capability test's verdict, as routed through the demo.
    ///@{
    bool testRan = false;
    bool testFresh = false;
    std::string testFailure;
    std::string testWarning;
    ///@}
    /// When the developer switch last changed the mode.
    uint32_t modeSwitchTime = 0;
    /// Video memory the capability test found, in megabytes (0 unknown).
    int64_t videoMemoryMB = 0;
    /// For the memory report: "Recommended" (clean test), "Supported"
    /// (warnings only) or "Unsupported".
    std::string Verdict() const;

    /// Test hook: answers the yes/no questions instead of a message box
    /// (returns IDYES or IDNO).
    std::function<int(const std::string& text, const std::string& caption)> answerQuestion;
    /// Test hook: gives the capability test's verdict instead of running it
    /// (the verdict is still routed through the demo).
    std::function<void(std::string& failure, std::string& warning, bool& fresh)> runTester;

private:
    int Ask(const std::string& text);
    /// Restarts the display as it is now requested; falls back to software
    /// when the hardware path does not start.
    int Restart(bool enabling);
    AccelerationHost& host;
    bool exitAsked = false;
};

}  // namespace Kesto
