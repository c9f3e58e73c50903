/*
 * Writes transfer records into a demo while recording and hands them back during playback. Reading
 * a payload moves the stream on, so a record is read once, held in pending and returned again on
 * each call until ConsumeTransferRecord releases it and lets the demo advance.
 */
#include "app/DemoTransferHook.h"

#include "app/KestoAppBase.h"

namespace Kesto {

bool DemoTransferHook::IsRecordingDemo() {
    return app.recordingDemo;
}

bool DemoTransferHook::IsPlayingDemo() {
    return app.playingDemo;
}

void DemoTransferHook::WriteTransferRecord(const TransferRecord& record) {
    if (!app.recordingDemo || app.quitting) return;
    app.WriteEventHeader(DEMO_COMMAND);
    WritePayload(app.demo.stream, record);
}

const TransferRecord* DemoTransferHook::PendingTransferRecord() {
    if (!app.playingDemo || app.userClosed) return nullptr;
    if (holding) return &pending;
    Demo& demo = app.demo;
    if (!demo.IsDue(app.updateNumber) || demo.eventIsMouse || demo.eventCommand != DEMO_COMMAND)
        return nullptr;
    pending = ReadPayload(demo.stream);
    holding = true;
    return &pending;
}

void DemoTransferHook::ConsumeTransferRecord() {
    if (!holding) return;
    // Cleared together with the demo's event, so the next request reads a new payload.
    holding = false;
    app.demo.Consume();
}

void DemoTransferHook::Drop() {
    ConsumeTransferRecord();
}

}  // namespace Kesto
