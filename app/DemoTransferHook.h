// The application's side of an HTTP transfer's demo records: a transfer's
// status changes become command-17 records in the demo being recorded, and
// during playback the transfer takes its results from them.
#pragma once

#include "net/TransferDemoHook.h"

namespace Kesto {

class KestoAppBase;

/// The application's side of an HTTP transfer's demo records: a transfer's
/// status changes become records in the demo being recorded, and during
/// playback the transfer takes its results from them.
class DemoTransferHook : public TransferDemoHook {
public:
    /// Works for `application`, which outlives it.
    explicit DemoTransferHook(KestoAppBase& application) : app(application) {}

    bool IsRecordingDemo() override;
    bool IsPlayingDemo() override;
    void WriteTransferRecord(const TransferRecord& record) override;
    const TransferRecord* PendingTransferRecord() override;
    void ConsumeTransferRecord() override;

    /// The pending record's payload was read by a transfer that did not take it.
    bool HoldsPayload() const { return holding; }
    /// Passes over a record no transfer took (its payload already read).
    void Drop();

private:
    KestoAppBase& app;
    TransferRecord pending;
    bool holding = false;
};

}  // namespace Kesto
