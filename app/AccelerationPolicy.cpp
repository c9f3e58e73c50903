/*
 * Decides whether the display is asked for the hardware path; the request itself is kept in the
 * display device. At startup the stored choice is applied first, then the capability test may
 * overrule it, and after the first start a fresh test drops the stored choice. Later switches go
 * through Set3D, which marks the session as changed and, if wanted, restarts the display; a failed
 * hardware start comes back to Set3D to switch off. AskAtExit reads the marks left along the way
 * and settles what is stored for the next run.
 */
#include "app/AccelerationPolicy.h"

#include "app/SettingsStore.h"
#include "graphics/D3DInterface.h"
#include "graphics/DDInterface.h"
#include "platform/Desktop.h"

#include <cstring>

namespace Kesto {

namespace {

// The capability test's verdict lives in the settings' "Test3D" key, read
// and written directly: the verdict itself is what a demo records.
class SettingsCache : public D3DTester::Cache {
public:
    // A null store is allowed: reads then report a miss and writes are dropped.
    explicit SettingsCache(SettingsStore* store) : store(store) {}
    bool ReadInteger(const std::string& name, int& value) override {
        SettingsStore::Value v;
        // Type and size are both checked because the copy below takes exactly four bytes; an entry
        // of another shape counts as a miss and leaves `value` alone.
        if (store == nullptr || !store->Read("Test3D", name, v) || v.type != SettingsStore::TYPE_INTEGER ||
            v.bytes.size() != 4)
            return false;
        std::memcpy(&value, v.bytes.data(), 4);
        return true;
    }
    bool ReadString(const std::string& name, std::string& value) override {
        SettingsStore::Value v;
        if (store == nullptr || !store->Read("Test3D", name, v) || v.type != SettingsStore::TYPE_STRING) return false;
        value.assign(v.bytes.begin(), v.bytes.end());
        return true;
    }
    bool ReadBytes(const std::string& name, std::vector<uint8_t>& value) override {
        SettingsStore::Value v;
        if (store == nullptr || !store->Read("Test3D", name, v) || v.type != SettingsStore::TYPE_BINARY) return false;
        value = v.bytes;
        return true;
    }
    void WriteInteger(const std::string& name, int value) override {
        SettingsStore::Value v{SettingsStore::TYPE_INTEGER, std::vector<uint8_t>(4)};
        std::memcpy(v.bytes.data(), &value, 4);
        Write(name, v);
    }
    void WriteString(const std::string& name, const std::string& value) override {
        Write(name, {SettingsStore::TYPE_STRING, std::vector<uint8_t>(value.begin(), value.end())});
    }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& value) override {
        Write(name, {SettingsStore::TYPE_BINARY, value});
    }

private:
    void Write(const std::string& name, const SettingsStore::Value& v) {
        if (store != nullptr) (void)store->Write("Test3D", name, v);
    }
    SettingsStore* store;
};

}  // namespace

// Tells what was requested of the display, not whether the hardware path works; without a display
// the answer is no.
bool AccelerationPolicy::Is3DEnabled() const { return host.AccelerationDisplay() != nullptr && host.AccelerationDisplay()->Is3DRequested(); }

void AccelerationPolicy::ReadStoredChoice() {
    int stored = 0;
    if (!host.AccelerationReadSetting("Is3D", stored)) return;
    // A stored choice, on or off, ends automatic enabling but still has the test run. With 0
    // stored, a clean verdict then leaves the display in software.
    if (enable3DByDefault) {
        enable3DByDefault = false;
        test3D = true;
    }
    if (stored == 1) test3D = true;
    // Set directly and not through Set3D: a choice read back must not count as a change made in
    // this session.
    if (host.AccelerationDisplay() != nullptr) host.AccelerationDisplay()->Set3DRequested(stored != 0);
}

void AccelerationPolicy::RunTestIfAsked() {
    if (testRan || !(test3D || enable3DByDefault)) return;
    testRan = true;
    std::string failure, warning;
    bool fresh = false;
    if (!host.AccelerationPlayingDemo()) {
        if (runTester) {
            runTester(failure, warning, fresh);
        } else {
            D3DTester tester;
            tester.SetVidMemoryConstraints(testMinimum, testRecommended);
            SettingsCache cache(host.AccelerationSettings());
            tester.Run(nullptr, &cache);
            failure = tester.FailureReason();
            videoMemoryMB = tester.VideoMemoryMB();
            warning = tester.Warning();
            fresh = tester.IsFresh();
        }
    }
    // A demo replays with the verdict it was recorded with.
    testFailure = host.AccelerationRouteString(failure);
    // Routed during playback too, when the local values are still empty: the replay puts the
    // recorded ones in their place.
    testWarning = host.AccelerationRouteString(warning);
    testFresh = host.AccelerationRouteBool(fresh);
    if (host.AccelerationDisplay() == nullptr) return;
    // Automatic enabling needs a clean verdict; a warning alone keeps it from happening.
    if (enable3DByDefault && testFailure.empty() && testWarning.empty()) host.AccelerationDisplay()->Set3DRequested(true);
    // A failure switches the hardware path off in any case, a warning only when it is fresh. With
    // 1 stored and a warning that is not fresh, the display stays on as chosen.
    if (!testFailure.empty() || (testFresh && !testWarning.empty())) host.AccelerationDisplay()->Set3DRequested(false);
}

std::string AccelerationPolicy::Verdict() const {
    if (!testRan || !testFailure.empty()) return "Unsupported";
    return testWarning.empty() ? "Recommended" : "Supported";
}

void AccelerationPolicy::AfterFirstStart() {
    // With the choice gone, AskAtExit can find none stored and put its first question again.
    if (testRan && testFresh) host.AccelerationDeleteSetting("Is3D");
}

int AccelerationPolicy::Set3D(bool enable, bool restart) {
    // Asking for the present state, or having no display, returns success and does not count as a
    // change.
    if (host.AccelerationDisplay() == nullptr || enable == Is3DEnabled()) return DDInterface::RESULT_OK;
    accelerationChanged = true;
    host.AccelerationDisplay()->Set3DRequested(enable);
    if (!restart) return DDInterface::RESULT_OK;
    return Restart(enable);
}

int AccelerationPolicy::Restart(bool enabling) {
    const int result = host.AccelerationRestartDisplay();
    if (result != DDInterface::RESULT_OK) {
        // This goes round once at most: Set3D clears the request and calls Restart(false), where a
        // failure leads to the fatal box. The result is then that of the software start.
        if (enabling) return Set3D(false, true);
        host.AccelerationFatalError(std::string("Failed to initialize DirectDraw: ") + DDInterface::ResultName(result) +
                                    " " + host.AccelerationDisplay()->GetErrorText());
    }
    return result;
}

void AccelerationPolicy::ToggleByDeveloperKey() {
    Set3D(!Is3DEnabled(), true);
    // The state is read again because a failed hardware start has already fallen back: a switch to
    // ON can end with OFF in the box.
    host.AccelerationMessageBox(std::string("3D-Mode: ") + (Is3DEnabled() ? "ON" : "OFF"), "Mode Switch", MB_OK);
    modeSwitchTime = host.AccelerationTickCount();
}

void AccelerationPolicy::OnHardwareFailure() {
    const D3DInterface* d3d = host.AccelerationDisplay() != nullptr ? host.AccelerationDisplay()->GetD3D() : nullptr;
    // Stays set after the fall-back to software, since only a good hardware frame clears it;
    // AskAtExit relies on that.
    if (d3d != nullptr && d3d->Failed()) problems3D = true;
    // Switched off meanwhile: the display still has to restart without it.
    if (Is3DEnabled()) Set3D(false, true);
    else Restart(false);
}

int AccelerationPolicy::Ask(const std::string& text) {
    const std::string caption = captionPrefix + " Hardware Acceleration Confirmation";
    if (answerQuestion) return answerQuestion(text, caption);
    return host.AccelerationMessageBox(text, caption, MB_YESNO | MB_ICONQUESTION);
}

void AccelerationPolicy::AskAtExit() {
    if (exitAsked) return;
    exitAsked = true;
    bool askSecond = true;
    if (accelerationChanged) {
        int stored = 0;
        const bool hasChoice = host.AccelerationReadSetting("Is3D", stored);
        // A test that never ran is treated like one that failed or warned.
        const bool testUnclean = !testRan || !testFailure.empty() || !testWarning.empty();
        if (!hasChoice && testUnclean) {
            if (Is3DEnabled()) {
                askSecond = false;
                const int answer = Ask(
                    "Hardware Acceleration was switched on during this session.\r\n"
                    "If this resulted in slower performance, it should be switched off.\r\n"
                    "Would you like to keep Hardware Acceleration switched on?");
                if (answer == IDYES) {
                    host.AccelerationWriteSetting("Is3D", 1);
                } else if (host.AccelerationDisplay() != nullptr) {
                    // Only the request is dropped and nothing is stored, so the next run again
                    // finds no choice.
                    host.AccelerationDisplay()->Set3DRequested(false);
                }
            }
        } else {
            // A choice was stored before, or the test was clean: the present state is stored
            // without a question.
            host.AccelerationWriteSetting("Is3D", Is3DEnabled() ? 1 : 0);
        }
    }
    // Left out when the first question was put, as both ask whether to keep acceleration on.
    if (askSecond && problems3D && !host.AccelerationScreenSaver()) {
        const int answer = Ask(
            "Hardware Acceleration may not have been working correctly during this session.\r\n"
            "If you noticed graphics problems, you may want to turn off Hardware Acceleration.\r\n"
            "Would you like to keep Hardware Acceleration switched on?");
        if (answer == IDNO) host.AccelerationWriteSetting("Is3D", 0);
    }
}

}  // namespace Kesto
