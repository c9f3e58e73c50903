// Reads an HTTP/1.x response as it arrives, in pieces of any size: the status
// line, the headers that frame the body ("Transfer-Encoding",
// "Content-Length") and the body itself, plain or chunked. The transfer feeds
// it what the socket delivers; the fuzz target feeds it arbitrary bytes.
//
// Only 200 is a success: 404 and every other status end the response at once.
// The body is held in memory and capped, so a peer that never stops sending
// ends with BadStatus instead of exhausting memory, and so does one that
// sends a header line without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Kesto {

/// Reads an HTTP/1.x response as it arrives, in pieces of any size: the
/// status line, the headers that frame the body and the body itself, plain
/// or chunked. Only 200 is a success; the body is capped, as is a header
/// line, so a peer that never stops sending ends with BadStatus instead of
/// exhausting memory.
class HttpResponseParser {
public:
    /// The largest body kept (16 MiB); more is a failure.
    static constexpr size_t MAX_CONTENT_BYTES = 16u * 1024u * 1024u;
    /// The longest header or chunk-size line (64 KiB); a line that never ends
    /// is a failure too.
    static constexpr size_t MAX_LINE_BYTES = 64u * 1024u;

    /// Where the response stands.
    enum class Outcome {
        Continue,   // more input is wanted
        Done,       // the body is complete (declared length reached, or the last chunk)
        NotFound,   // the status line carried 404
        BadStatus,  // another status than 200 and 404, or the content cap was passed
    };

    /// A parser that keeps at most `contentCap` bytes of body.
    explicit HttpResponseParser(size_t contentCap = MAX_CONTENT_BYTES);

    /// Consumes `bytes`. Once the result is not Continue the response is over
    /// and further input is ignored (the same outcome is returned).
    Outcome Feed(std::string_view bytes);

    /// The body received so far.
    const std::string& GetContent() const { return content; }
    /// Moves the body out; GetContent() is empty afterwards.
    std::string TakeContent() { return std::move(content); }
    /// See Feed().
    Outcome GetOutcome() const { return outcome; }

private:
    enum class Stage { Headers, ChunkSize, ChunkData, ChunkEnd, SizedBody, BodyToClose };

    /// One header or chunk-size line, without its line end.
    void HandleHeaderLine(std::string_view line);
    void HandleChunkSizeLine(std::string_view line);
    /// Appends to the body unless that passes the cap.
    bool Append(std::string_view bytes);

    size_t contentCap;
    std::string content;
    std::string line;  // a line still waiting for its end
    Stage stage = Stage::Headers;
    Outcome outcome = Outcome::Continue;
    bool chunked = false;
    int64_t contentLength = 0;
    int64_t remaining = 0;  // bytes still due in the current chunk or sized body
};

}  // namespace Kesto
