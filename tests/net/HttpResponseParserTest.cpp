// The response reader fed in pieces: the transfer's tests get whole
// responses in one receive, so line and chunk boundaries that fall between
// receives are checked here, along with the cap.
#include "net/HttpResponseParser.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

using Outcome = HttpResponseParser::Outcome;

// Feeds fixed responses to a fresh HttpResponseParser in pieces of each size from one byte to the
// whole text, and expects the same outcome and content every time. A second test sets a small cap
// and shows where the body, a declared length and an unfinished line run over it. Feed returns the
// outcome so far, while GetOutcome and GetContent read the state it leaves.
TEST(HttpResponseParserTest, AnyCutGivesTheSameResult) {
    struct Case {
        std::string response;
        Outcome outcome;
        std::string content;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", Outcome::Done, "hello"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n10\r\n0123456789abcdef\r\n0\r\n\r\n",
         Outcome::Done, "abc0123456789abcdef"},
        {"HTTP/1.1 200 OK\nTransfer-Encoding: gzip\n\n 2 \nok\n0\n", Outcome::Done, "ok"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\n\r\n1\r\nx", Outcome::Continue, "1\r\nx"},
        {"HTTP/1.1 404 Not Found\r\n\r\n", Outcome::NotFound, ""},
        {"HTTP/1.1 301 Moved\r\n\r\n", Outcome::BadStatus, ""},
        {"HTTP/1.1 20", Outcome::Continue, ""},
        {"HTTP/1.1 2\r\n", Outcome::BadStatus, ""},
    };
    for (const Case& c : cases) {
        for (size_t piece = 1; piece <= c.response.size(); ++piece) {
            HttpResponseParser parser;
            // Feeding goes on after the outcome is settled: in pieces of one byte, EXTRA arrives
            // after Done and must not join "hello". Size 1 also parts each CR from its LF.
            for (size_t at = 0; at < c.response.size(); at += piece) parser.Feed(std::string_view(c.response).substr(at, piece));
            EXPECT_EQ(parser.GetOutcome(), c.outcome) << c.response << " in pieces of " << piece;
            EXPECT_EQ(parser.GetContent(), c.content) << c.response << " in pieces of " << piece;
        }
    }
}

TEST(HttpResponseParserTest, TheCapEndsTheBodyAndLongLines) {
    HttpResponseParser body(10);
    EXPECT_EQ(body.Feed("HTTP/1.1 200 OK\r\n\r\n0123456789"), Outcome::Continue);
    EXPECT_EQ(body.Feed("A"), Outcome::BadStatus);
    EXPECT_EQ(body.GetContent(), "0123456789");

    HttpResponseParser exact(10);
    EXPECT_EQ(exact.Feed("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789"), Outcome::Done);

    HttpResponseParser longer(10);
    // Declaring 11 against a cap of 10 fails on the headers alone, before any body byte.
    EXPECT_EQ(longer.Feed("HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n"), Outcome::BadStatus);

    HttpResponseParser header;
    // Without a line break this stays one line, allowed at exactly MAX_LINE_BYTES.
    EXPECT_EQ(header.Feed(std::string(HttpResponseParser::MAX_LINE_BYTES, 'h')), Outcome::Continue);
    EXPECT_EQ(header.Feed("h"), Outcome::BadStatus);
}

}  // namespace
}  // namespace Kesto
