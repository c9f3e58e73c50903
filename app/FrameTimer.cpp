// The frame timer: the main loop that runs fixed-rate logic updates (one per
// `updateIntervalMs`, 100 a second by default, whatever the drawing rate),
// draws only after something changed, and sleeps when neither is due. Also
// the loading thread, the cursor thread and the deferred deletion of widgets.
#include "app/KestoAppBase.h"

#include "app/Diagnostics.h"
#include "app/LiveReload.h"
#include "app/RunStatistics.h"
#include "devtools/Profiler.h"

#include "graphics/DDInterface.h"
#include "platform/Desktop.h"
#include "platform/SignalWatcher.h"
#include "platform/Threads.h"
#include "sound/MusicInterface.h"
#include "sound/SoundManager.h"
#include "crash/CrashHandler.h"
#include "widgets/Dialog.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace Kesto {

void KestoAppBase::RunLoop(int dialogId) {
    if (dialogId != -1 && FindDialog(dialogId) == nullptr) return;
    while (!quitting) {
        DispatchWindowMessages();
        ProcessDemoEvents();
        ProcessMessageQueue();
        if (quitting) break;
        if (dialogId != -1) {
            // A dialog closed meanwhile has its result too (0 when unanswered).
            const Dialog* dialog = FindDialog(dialogId);
            if (dialog == nullptr || dialog->result != -1) break;
        }
        RunFramePass(true);
    }
}

void KestoAppBase::RunUpdateSequence() {
    ProfileScope mark("Update");
    if (recordingDemo) PrepareCrashDemo();
    if (TryUpdate()) {
        EmptyDeferredDeletes();
        UpdateSmooth(1.0f);
        EmptyDeferredDeletes();
        if (demoGoldens) demoGoldens->AfterUpdate();
    }
}

bool KestoAppBase::RunFramePass(bool allowSleep) {
    if (shutdownRequested) Shutdown();
    // No update follows a quit, whichever way it came.
    if (quitting) return false;
    // Files written since the last pass load again before this pass uses them.
    if (liveReload) (void)liveReload->Poll(clock->GetPreciseMs());
    const double stepMs = updateIntervalMs / updateSpeed;

    // Demo fast-forward: run updates back to back until the target is reached.
    if (playingDemo && (updateNumber < jumpTarget || jumpToEnd)) {
        if (!fastForwarding && !singleStep) {
            fastForwarding = true;
            Mute(true);
        }
        while ((updateNumber < jumpTarget || jumpToEnd) && !quitting) {
            elapsedMs = 0;
            clockMark = clock->GetTickCount();
            const int before = updateNumber;
            ProcessDemoEvents();
            if (quitting) break;
            if (demo.Finished()) {
                // A recording without its quit (its program ended otherwise)
                // has no end to run to: the replay goes on live from here.
                jumpToEnd = false;
                jumpTarget = 0;
                break;
            }
            RunUpdateSequence();
            hadUpdateSinceDraw = true;
            if (updateNumber == before) return true;
            const uint32_t now = clock->GetTickCount();
            if (now - lastFastForwardDraw > 999 || singleStep) {
                singleStep = false;
                lastFastForwardDraw = now;
                Redraw();
                return true;
            }
        }
    }
    if (quitting) return true;
    if (fastForwarding) {
        fastForwarding = false;
        if (soundManager != nullptr) soundManager->StopAllSounds();
        Unmute(true);
    }

    if (loopSuspended || updateSpeed <= 0) {
        // Paused: nothing is due, so rest a step rather than spin while the
        // message queue is still served between passes. A paused replay still
        // shows what the viewer does to it (its dialogs, its label) at the
        // display's pace, though no update runs.
        const double now = clock->GetPreciseMs();
        if (playingDemo && now - lastRedrawMs >= FrameIntervalMs()) {
            lastRedrawMs = now;
            Redraw();
            return true;
        }
        if (!allowSleep) return false;
        ++sleepCount;
        clock->Sleep(static_cast<uint32_t>(updateIntervalMs));
    } else {
        const double passStart = clock->GetPreciseMs();
        double slept = 0;
        AccumulateElapsed();
        ++updatesSinceDraw;
        const int drawLimit = static_cast<int>(std::ceil(updateSpeed * 10));
        bool draw;
        if (updatesSinceDraw >= drawLimit && loadingCompleted) {
            draw = true;
        } else {
            draw = elapsedMs < stepMs;
        }

        if (!draw) {
            RunUpdateSequence();
            elapsedMs -= stepMs;
            hadUpdateSinceDraw = true;
        } else {
            // Frames are drawn no faster than the display shows them: a draw
            // waits for the next frame slot unless it is a forced one.
            const double frameMs = FrameIntervalMs();
            const double sinceDraw = passStart - lastRedrawMs;
            const bool forced = updatesSinceDraw >= drawLimit && loadingCompleted;
            if (hadUpdateSinceDraw && (forced || sinceDraw >= frameMs)) {
                updatesSinceDraw = 0;
                lastRedrawMs = passStart;
                Redraw();
            } else {
                if (!hadUpdateSinceDraw) updatesSinceDraw = 0;
                double wait = stepMs - elapsedMs;
                if (hadUpdateSinceDraw) {
                    wait = std::min(wait, std::ceil(frameMs - sinceDraw));
                } else if (LoopAtRest(clock->GetTickCount())) {
                    // The updates missed meanwhile run back to back on waking.
                    wait += (kRestingUpdateBatch - 1) * stepMs;
                }
                const int ms = static_cast<int>(wait);
                if (ms >= 1) {
                    if (!allowSleep) return false;
                    ++sleepCount;
                    clock->Sleep(static_cast<uint32_t>(ms));
                    slept = ms;
                }
            }
        }

        while (loadingPriorityBoost) {
            // Leave about two thirds of the processor to the loading thread.
            const double worked = clock->GetPreciseMs() - passStart - slept;
            double extra = 2 * worked - slept;
            if (extra < 0) break;
            extra = std::min(extra, 250.0);
            if (!allowSleep) return false;
            clock->Sleep(static_cast<uint32_t>(extra));
            break;
        }
    }

    EmptyDeferredDeletes();
    return true;
}

bool KestoAppBase::LoopAtRest(uint32_t now) const {
    return restWhenIdle && loadingCompleted && !playingDemo && !recordingDemo && now - lastMessageTick >= 1000 &&
           now - lastPaintTick >= 1000;
}

double KestoAppBase::FrameIntervalMs() const {
    // A present that waits for the vertical blank paces itself.
    if (vsyncActive) return 0;
    if (frameRateCap > 0) return 1000.0 / frameRateCap;
    return 1000.0 / (refreshRate > 0 ? refreshRate : 60);
}

void KestoAppBase::AccumulateElapsed() {
    const uint32_t now = clock->GetTickCount();
    if (clockMark == 0) {
        clockMark = now;
        return;
    }
    elapsedMs = std::min(elapsedMs + static_cast<double>(now - clockMark), 1000.0);
    clockMark = now;
}

bool KestoAppBase::TryUpdate() {
    if (idleSuspended) return false;
    if (playingDemo) {
        if (PlaybackDialogOpen()) return false;
        // Events of this update are applied before it runs; and the game
        // sees loading finish at the update it did in the recording, even
        // when loading is slower now.
        if (demo.IsDue(updateNumber)) return false;
        if (loadingCompletedInDemo && !loadingCompleted && !loadingThreadDone) return false;
    }
    const bool loadingMayFinish =
        !playingDemo || loadingCompletedInDemo || demo.Finished() || userClosed;
    if (loadingThreadDone && !loadingCompleted && loadingMayFinish) {
        if (recordingDemo && !quitting) WriteEventHeader(Demo::CMD_LOADING_DONE);
        Threads::SetCurrentPriority(ThreadPriority::Normal);
        loadingCompleted = true;
        loadingPriorityBoost = false;
        OnLoadingFinished();
    }
    UpdateWidgets();
    CheckStateHash();
    return true;
}

void KestoAppBase::UpdateWidgets() {
    ++updateNumber;
    if (!minimized && widgetManager != nullptr) widgetManager->UpdateAllWidgets();
    if (music != nullptr) music->Update();
}

bool KestoAppBase::Redraw() {
    const uint32_t start = clock->GetTickCount();
    if (displayLost) {
        PresentFrame();
        hadUpdateSinceDraw = false;
        lastDrawFailed = true;
        return false;
    }
    if (start - lastIdleCheck > 1000) {
        lastIdleCheck = start;
        CheckIdle();
    }
    if (idleSuspended) {
        lastDrawFailed = true;
        hadUpdateSinceDraw = false;
        return false;
    }

    const double paintStart = clock->GetPreciseMs();
    drawingNow = true;
    // The developer overlays are brought up to date before drawing and drawn
    // over the widgets, into what the present shows.
    // A replay watched live shows its clock from the start; one checked
    // against golden frames shows nothing of its own.
    if (playingDemo && !demoGoldens && widgetManager != nullptr) (void)GetDiagnostics();
    const bool overlays = diagnostics && diagnostics->OverlaysShown() && widgetManager != nullptr &&
                          widgetManager->screenImage != nullptr;
    if (overlays) diagnostics->UpdateOverlays();
    bool drew;
    {
        ProfileScope mark("Draw");
        drew = widgetManager != nullptr && widgetManager->PaintScreen();
    }
    // What is drawn over the widgets joins the area the present shows.
    auto drawnOver = [&](const Rect& shown) {
        if (shown.width <= 0) return;
        // The widgets beneath are repainted there at the next frame, so the
        // overlay never lands on its own last picture.
        widgetManager->InvalidateArea(shown);
        if (!drew) {
            widgetManager->paintedRects.clear();
            widgetManager->paintedArea = Rect();
        }
        widgetManager->paintedRects.push_back(shown);
        widgetManager->paintedArea = widgetManager->paintedArea.Union(shown);
        drew = true;
    };
    // A data file that does not load says so over the top of the picture.
    if (liveReload && widgetManager != nullptr) drawnOver(liveReload->DrawOverlay(widgetManager->screenImage));
    if (overlays) drawnOver(diagnostics->DrawOverlays(widgetManager->screenImage));
    drawingNow = false;
    if (drew) lastPaintTick = clock->GetTickCount();
    const double paintEnd = clock->GetPreciseMs();

    const uint32_t now = clock->GetTickCount();
    const bool due = drew || now - lastPresentTime > 999 || forcePresent;
    if (!due || static_cast<int32_t>(now - nextPresentTime.load()) < 0) {
        lastDrawFailed = true;
        hadUpdateSinceDraw = false;
        return false;
    }

    ++framesDrawn;
    lastDrawFailed = false;
    drawTimeTotal += static_cast<int>(paintEnd - paintStart);

    // Only what was painted goes to the window, unless the whole frame is due.
    const bool whole = forcePresent || !drew || widgetManager == nullptr;
    presentArea = whole ? Rect() : widgetManager->paintedArea;
    if (!whole) presentRects = widgetManager->paintedRects;
    lastPresentTime = clock->GetTickCount();
    {
        ProfileScope mark("Present");
        PresentFrame();
    }
    if (liveReload) liveReload->OnPresented(clock->GetPreciseMs());
    presentArea = Rect();
    presentRects.clear();
    AccumulateElapsed();
    const uint32_t presented = clock->GetTickCount();
    presentTimeTotal += static_cast<int>(presented - lastPresentTime);

    if (loaderStarted && !loadingThreadDone) {
        // Drawing is throttled to about 20 frames a second while loading runs.
        const uint32_t frame = std::max<uint32_t>(presented - start, 15);
        const uint32_t next = nextPresentTime.load() + frame + 35;
        nextPresentTime = static_cast<int32_t>(next - presented) > 0 ? next : presented;
    } else {
        nextPresentTime = presented;
    }
    hadUpdateSinceDraw = false;
    forcePresent = false;
    return true;
}

double KestoAppBase::GetLoadingProgress() {
    if (loadingCompleted) return 1.0;
    if (!loaderStarted || totalLoadingTasks == 0) return 0.0;
    return std::min(1.0, static_cast<double>(completedLoadingTasks) / totalLoadingTasks);
}

void KestoAppBase::DeferDelete(Widget* widget) { deferredDeletes.push_back(widget); }

void KestoAppBase::EmptyDeferredDeletes() {
    // Deleting may queue more (a dialog deleting its buttons): take the list first.
    while (!deferredDeletes.empty()) {
        std::vector<Widget*> batch;
        batch.swap(deferredDeletes);
        for (Widget* widget : batch) delete widget;
    }
}

void KestoAppBase::LaunchLoadingThread() {
    if (loaderStarted) return;
    loadingPriorityBoost = true;
    Threads::SetCurrentPriority(ThreadPriority::AboveNormal);
    loaderStarted = true;
    loadingThread = Threads::Start([this] {
        LoadInBackground();
        if (printStatistics)
            std::fputs(RunStatistics::LoadingLine(clock->GetTickCount() - startTick).c_str(), stderr);
        loadingThreadDone = true;
    });
}

void KestoAppBase::AwaitLoadingThread() {
    if (!loadingThread.joinable()) return;
    while (!loadingThreadDone) SystemClock::Instance().Sleep(20);
    if (loadingThread.joinable()) loadingThread.join();
}

void KestoAppBase::WakeCursorThread() {
    {
        std::lock_guard<std::mutex> hold(cursorWakeLock);
        ++cursorMoves;
    }
    cursorWake.notify_one();
}

void KestoAppBase::RunCursorLoop() {
    Threads::SetCurrentPriority(ThreadPriority::AboveNormal);
    int ownX = 0, ownY = 0;
    uint32_t movesSeen = 0;
    bool settled = false;
    while (!quitting) {
        if (settled) {
            // The cursor stands where the mouse is: nothing to do until it
            // moves, so an idle program is not woken a hundred times a second.
            // The timeout only bounds a wake-up that went missing.
            std::unique_lock<std::mutex> hold(cursorWakeLock);
            cursorWake.wait_for(hold, std::chrono::milliseconds(250),
                                [&] { return quitting || cursorMoves != movesSeen; });
            movesSeen = cursorMoves;
        }
        SystemClock::Instance().Sleep(10);
        DDInterface* screen = display;
        if (screen == nullptr || quitting) continue;
        // The position the window last reported: the desktop connection is
        // the main thread's, so this thread never asks it directly.
        const int x = latestMouseX;
        const int y = latestMouseY;
        int refX = ownX, refY = ownY;
        if (framesDrawn > 0) screen->GetCursorPosition(refX, refY);
        settled = x == refX && y == refY;
        if (settled) continue;
        const uint32_t now = clock->GetTickCount();
        const uint32_t sincePresent = now - nextPresentTime.load();
        screen->MoveSoftCursor(x, y);
        if (sincePresent > static_cast<uint32_t>(screen->GetMillisecondsPerFrame() + 5)) {
            // The main loop is not presenting: this thread's move is the one that shows.
            ownX = x;
            ownY = y;
        }
    }
    cursorLoopActive = false;
}

void KestoAppBase::CheckIdle() {
    if (!windowedNow || screensaverMode) return;
    const uint32_t now = clock->GetTickCount();
    if (lastIdleSettingsRead == 0 || now - lastIdleSettingsRead >= 10000) {
        lastIdleSettingsRead = now;
        int timeout = 0;
        screenSaverEnabled = Desktop::ScreenSaverEnabled(timeout);
        idleLimitMs = timeout >= 3 ? (timeout - 2) * 1000 : 1000;
        if (!screenSaverEnabled) idleSuspended = false;
    }
    if (!screenSaverEnabled) return;
    if (idleSuspended) {
        if (static_cast<int>(now - lastInputTime) < idleLimitMs) {
            idleSuspended = false;
            if (widgetManager != nullptr) widgetManager->InvalidateAll();
        }
    } else if (static_cast<int>(now - lastInputTime) > idleLimitMs) {
        idleSuspended = true;
    }
}

}  // namespace Kesto
