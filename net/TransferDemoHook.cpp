// The byte layout of a transfer's demo record.
#include "net/TransferDemoHook.h"

#include "base/Buffer.h"

namespace Kesto {

// Field order and widths must mirror ReadPayload, or recorded demos become unreadable. The result
// fits one byte, since TransferResult runs from 0 to 9.
void TransferDemoHook::WritePayload(Buffer& stream, const TransferRecord& record) {
    stream.WriteI32(record.requestNumber);
    stream.WriteU8(record.result);
    stream.WriteText(record.content);
}

TransferRecord TransferDemoHook::ReadPayload(Buffer& stream) {
    TransferRecord record;
    // Each read advances the stream, so these statements can't be reordered.
    record.requestNumber = stream.ReadI32();
    record.result = stream.ReadU8();
    record.content = stream.ReadText();
    return record;
}

}  // namespace Kesto
