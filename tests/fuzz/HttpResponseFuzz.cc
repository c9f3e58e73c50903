// Feeds arbitrary bytes to the HTTP response reader, whole and again cut into
// pieces: it must never crash, never keep more than its cap, and reach the
// same outcome and body however the bytes arrive.
#include "net/HttpResponseParser.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A small cap so the fuzzer reaches the limit paths with short inputs.
    constexpr size_t cap = 4096;
    if (size < 1) return 0;
    const size_t pieceSize = data[0] % 17 + 1;
    std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

    Kesto::HttpResponseParser whole(cap);
    whole.Feed(input);

    Kesto::HttpResponseParser pieces(cap);
    for (size_t at = 0; at < input.size(); at += pieceSize) pieces.Feed(input.substr(at, pieceSize));

    if (whole.GetContent().size() > cap || pieces.GetContent().size() > cap) __builtin_trap();
    if (whole.GetOutcome() != pieces.GetOutcome()) __builtin_trap();
    if (whole.GetContent() != pieces.GetContent()) __builtin_trap();
    // A finished response ignores what follows.
    if (whole.GetOutcome() != Kesto::HttpResponseParser::Outcome::Continue) {
        const std::string before = whole.GetContent();
        const auto outcome = whole.GetOutcome();
        if (whole.Feed(input) != outcome || whole.GetContent() != before) __builtin_trap();
    }
    return 0;
}
