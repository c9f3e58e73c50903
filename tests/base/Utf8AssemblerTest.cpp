// Typed bytes put together into characters, Latin-1 where they cannot be UTF-8.
#include "base/Utf8Assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kesto {
namespace {

// Each byte goes in through Feed(), which hands on nothing while a sequence may still become a
// character.
TEST(Utf8AssemblerTest, HandsOnWholeCharactersInUtf8) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> handed;  // what each byte hands on
        std::string flushed;              // what Flush() gives afterwards
    };
    // In the last case E6 and 97 are held, C3 cannot continue them, so both come out as Latin-1
    // (C3 A6, C2 97) while C3 is held as a new lead that A9 completes.
    const Case cases[] = {
        {"ascii", "ab", {"a", "b"}, ""},
        {"two bytes", "\xC3\xA9", {"", "\xC3\xA9"}, ""},
        {"three bytes", "\xE6\x97\xA5", {"", "", "\xE6\x97\xA5"}, ""},
        {"four bytes", "\xF0\x9F\x8E\xB1", {"", "", "", "\xF0\x9F\x8E\xB1"}, ""},
        {"latin-1 then ascii", "\xE9x", {"", "\xC3\xA9x"}, ""},
        {"latin-1 at the end", "\xE9", {""}, "\xC3\xA9"},
        {"two latin-1 leads", "\xE9\xE8", {"", "\xC3\xA9"}, "\xC3\xA8"},
        {"never a lead", "\xFF\x80", {"\xC3\xBF", "\xC2\x80"}, ""},
        {"overlong", "\xE0\x80\xAF", {"", "", "\xC3\xA0\xC2\x80\xC2\xAF"}, ""},
        {"surrogate", "\xED\xA0\x80", {"", "", "\xC3\xAD\xC2\xA0\xC2\x80"}, ""},
        {"cut short by a lead", "\xE6\x97\xC3\xA9", {"", "", "\xC3\xA6\xC2\x97", "\xC3\xA9"}, ""},
    };
    for (const Case& c : cases) {
        // A fresh assembler for each case keeps held bytes out of the next one.
        Utf8Assembler typing;
        std::vector<std::string> handed;
        for (const char byte : c.bytes) handed.push_back(typing.Feed(byte));
        EXPECT_EQ(handed, c.handed) << c.what;
        // Must be asked before Flush(), which empties the assembler: bytes are pending exactly
        // when the flush has something to give.
        EXPECT_EQ(typing.Pending(), !c.flushed.empty()) << c.what;
        EXPECT_EQ(typing.Flush(), c.flushed) << c.what;
        EXPECT_FALSE(typing.Pending()) << c.what;
    }
}

}  // namespace
}  // namespace Kesto
