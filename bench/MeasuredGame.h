// What the whole-program measurements share: the process's processor time and
// a wall clock, and the real game driven one main-loop pass at a time, with
// clicks that travel the desktop's event queue like real ones.
#pragma once

#include "game/GameApp.h"
#include "platform/EventInjector.h"

#include <sys/resource.h>

#include <chrono>
#include <string>

namespace Kesto::Bench {

inline double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class MeasuredGame : public GameApp {
public:
    MeasuredGame() { singleInstance = false; }
    // Runs in the folder it was started in (a scratch copy of the data)
    // instead of the one beside the executable.
    bool KeepWorkingDirectory(const std::string&) override { return keepWorkingDirectory; }
    // One pass of the main loop, as Start runs it.
    void Pass() {
        DispatchWindowMessages();
        ProcessMessageQueue();
        if (!quitting) RunFramePass(true);
    }
    // Starts the game as `main` does and runs it until its resources are
    // loaded: the title screen waiting for its click.
    void StartToTitle(char** argv) {
        SetCommandLine(1, argv);
        Init();
        MainWindow().Show(true);
        inMainLoop = true;
        LaunchLoadingThread();
        while (!quitting && !loadingCompleted) Pass();
    }
    void RunFor(double seconds) {
        const double end = Now() + seconds;
        while (!quitting && Now() < end) Pass();
    }
    void Click(int x, int y) {
        const uint32_t window = MainWindow().Id();
        EventInjector::MouseMove(window, x, y);
        EventInjector::MouseButton(window, x, y, 1, true);
        EventInjector::MouseButton(window, x, y, 1, false);
    }
    using KestoAppBase::watchRequested;
    bool keepWorkingDirectory = false;
};

}  // namespace Kesto::Bench
