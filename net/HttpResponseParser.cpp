// The response reader of the HTTP transfer; see the header for its contract.
#include "net/HttpResponseParser.h"

#include "base/StringUtil.h"

#include <algorithm>
#include <cctype>

namespace Kesto {

namespace {

// Header names are case-insensitive on the wire; some servers and proxies
// send them in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // Without this length check, the loop would index past the end of a header shorter than
    // `prefix`.
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        // std::tolower is undefined for negative values, and a plain char from the wire may be
        // negative, hence the casts.
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

// Leading decimal digits; a value past `limit` comes back as limit + 1 so an
// absurd length still counts as too long instead of wrapping.
int64_t ParseLength(std::string_view text, int64_t limit) {
    // With a limit of 16777216, "99999999" passes it at the eighth digit and gives 16777217, which
    // HandleHeaderLine rejects. Stopping there also keeps the multiplication far from int64_t
    // overflow. Text without a leading digit gives 0.
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        if (value > limit) return limit + 1;
    }
    return value;
}

}  // namespace

HttpResponseParser::HttpResponseParser(size_t contentCap) : contentCap(contentCap) {}

HttpResponseParser::Outcome HttpResponseParser::Feed(std::string_view bytes) {
    // Every pass either consumes input or ends the response, so the loop terminates. Bytes behind
    // the end of the response stay unread.
    while (outcome == Outcome::Continue && !bytes.empty()) {
        switch (stage) {
            case Stage::Headers:
            case Stage::ChunkSize:
            case Stage::ChunkEnd: {
                size_t end = bytes.find('\n');
                if (end == std::string_view::npos) {
                    // Counts what earlier pieces left in `line` too, so a line trickling in byte
                    // by byte meets the same limit as one arriving whole.
                    if (line.size() + bytes.size() > MAX_LINE_BYTES) {
                        outcome = Outcome::BadStatus;
                        break;
                    }
                    line.append(bytes);
                    bytes = {};
                    break;
                }
                if (line.size() + end > MAX_LINE_BYTES) {
                    outcome = Outcome::BadStatus;
                    break;
                }
                line.append(bytes.substr(0, end));
                bytes.remove_prefix(end + 1);
                // Stripped only after joining, because "\r" and "\n" may come in separate calls:
                // "\r" then waits in `line`, and the next piece finds its "\n" at 0.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                std::string complete;
                // Leaves `line` empty for the next line before a handler changes the stage.
                complete.swap(line);
                if (stage == Stage::Headers) {
                    HandleHeaderLine(complete);
                } else if (stage == Stage::ChunkSize) {
                    HandleChunkSizeLine(complete);
                } else {
                    stage = Stage::ChunkSize;  // the line end after a chunk's data
                }
                break;
            }
            case Stage::ChunkData:
            case Stage::SizedBody: {
                // `remaining` is above 0 in both stages. A chunk of 5 fed as "hel" and "lo\r\n"
                // takes 3, then 2, and leaves "\r\n" to ChunkEnd.
                size_t take = static_cast<size_t>(std::min<int64_t>(remaining, static_cast<int64_t>(bytes.size())));
                if (!Append(bytes.substr(0, take))) break;
                bytes.remove_prefix(take);
                remaining -= static_cast<int64_t>(take);
                if (remaining == 0) {
                    if (stage == Stage::ChunkData) {
                        stage = Stage::ChunkEnd;
                    } else {
                        outcome = Outcome::Done;
                    }
                }
                break;
            }
            case Stage::BodyToClose:
                // This stage has no end of its own: the outcome stays Continue until the cap is
                // passed, so the caller has to take the peer's close as the end.
                if (Append(bytes)) bytes = {};
                break;
        }
    }
    return outcome;
}

void HttpResponseParser::HandleHeaderLine(std::string_view text) {
    if (text.empty()) {
        // The framing is chosen only at the empty line, so the order of the headers doesn't
        // matter; chunked wins over a declared length.
        if (chunked) {
            stage = Stage::ChunkSize;
        } else if (contentLength > 0) {
            if (contentLength > static_cast<int64_t>(contentCap)) {
                outcome = Outcome::BadStatus;
                return;
            }
            remaining = contentLength;
            stage = Stage::SizedBody;
        } else {
            stage = Stage::BodyToClose;
        }
        return;
    }
    if (text.substr(0, 7) == "HTTP/1.") {
        // In "HTTP/1.1 200 OK" the code occupies offsets 9 to 11. A line under 12 characters
        // leaves it empty and so ends as BadStatus.
        std::string_view code = text.size() >= 12 ? text.substr(9, 3) : std::string_view();
        if (code == "404") {
            outcome = Outcome::NotFound;
        } else if (code != "200") {
            outcome = Outcome::BadStatus;
        }
        return;
    }
    constexpr std::string_view encoding = "Transfer-Encoding: ";
    constexpr std::string_view length = "Content-Length: ";
    if (StartsWithNoCase(text, encoding)) {
        std::string_view value = text.substr(encoding.size());
        if (StartsWithNoCase(value, "chunked") || !StartsWithNoCase(value, "identity")) chunked = true;
    } else if (StartsWithNoCase(text, length)) {
        contentLength = ParseLength(text.substr(length.size()), static_cast<int64_t>(contentCap));
    }
}

void HttpResponseParser::HandleChunkSizeLine(std::string_view text) {
    int size = 0;
    if (!ParseInteger("0x" + Trim(text), size) || size <= 0) {
        // Not a number, the last chunk, or a size that wrapped negative.
        outcome = Outcome::Done;
        return;
    }
    // Append never lets the body exceed the cap, so the subtraction can't wrap. An oversized chunk
    // is refused before any of its data is stored.
    if (static_cast<size_t>(size) > contentCap - content.size()) {
        outcome = Outcome::BadStatus;
        return;
    }
    remaining = size;
    stage = Stage::ChunkData;
}

bool HttpResponseParser::Append(std::string_view bytes) {
    if (bytes.size() > contentCap - content.size()) {
        // Filled up to the cap, so the body kept does not depend on how the
        // input was cut into pieces.
        content.append(bytes.substr(0, contentCap - content.size()));
        outcome = Outcome::BadStatus;
        return false;
    }
    content.append(bytes);
    return true;
}

}  // namespace Kesto
