// What an HTTP transfer needs of the demo recorder and player: every change of
// a transfer's result is recorded as a command 17 event, and during playback
// the result is taken from that event instead of the network. The
// application implements this over its demo stream; the transfer knows
// nothing else of demos.
//
// The payload layout belongs here, so the stream's bytes are the same
// whoever writes them: transfer id (WriteI32), result (WriteU8), content
// (WriteText; empty while the result is pending).
#pragma once

#include <string>

namespace Kesto {

class Buffer;

/// One status change of a transfer, as a demo carries it.
struct TransferRecord {
    /// Names the transfer (HTTPTransfer::GetRequestNumber()).
    int requestNumber = 0;
    /// A TransferResult.
    int result = 0;
    /// The body; empty while the result is pending.
    std::string content;
};

/// What an HTTP transfer needs of the demo recorder and player: every change
/// of a transfer's result is recorded as a command 17 event, and during
/// playback the result is taken from that event instead of the network.
class TransferDemoHook {
public:
    /// The demo event command that carries a transfer's status change.
    static constexpr int DEMO_COMMAND = 17;

    virtual ~TransferDemoHook() = default;

    /// A demo is being recorded, or played back.
    ///@{
    virtual bool IsRecordingDemo() = 0;
    virtual bool IsPlayingDemo() = 0;
    ///@}

    /// Recording: appends one non-mouse event with command 17 stamped with the
    /// current update, its payload written by WritePayload.
    virtual void WriteTransferRecord(const TransferRecord& record) = 0;

    /// Playback: the pending event when it is due, is not a mouse event and
    /// carries command 17 (its payload read by ReadPayload); null otherwise.
    /// The record stays pending until ConsumeTransferRecord, so a transfer
    /// with another id leaves it for its owner.
    virtual const TransferRecord* PendingTransferRecord() = 0;
    /// Playback: the pending record was taken; the next event header is read.
    virtual void ConsumeTransferRecord() = 0;

    /// The payload: transfer id (WriteI32), result (WriteU8), content
    /// (WriteText), the same whoever writes it.
    ///@{
    static void WritePayload(Buffer& stream, const TransferRecord& record);
    static TransferRecord ReadPayload(Buffer& stream);
    ///@}
};

}  // namespace Kesto
