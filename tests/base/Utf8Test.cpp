// Decoding text: UTF-8 where it is well formed, each other byte Latin-1.
#include "base/Utf8.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

// Each text is decoded, counted, walked in both directions and re-encoded, so the functions must
// agree on where a character begins, for malformed bytes too.
TEST(Utf8Test, DecodesWellFormedAndReadsTheRestAsLatin1) {
    struct Case {
        const char* what;
        std::string text;
        std::u32string characters;
    };
    // A sequence that fails is not replaced as a whole: E0 80 AF gives three characters, one for
    // each byte. In C3 C3 A9 only the first C3 falls back, and the second still pairs with A9.
    const Case cases[] = {
        {"ascii", "Ab 1", U"Ab 1"},
        {"two bytes", "caf\xC3\xA9", U"caf\u00E9"},
        {"three bytes", "\xE6\x97\xA5\xE6\x9C\xAC", U"\u65E5\u672C"},
        {"four bytes", "\xF0\x9F\x8E\xB1", U"\U0001F3B1"},
        {"cyrillic", "\xD0\x9F\xD1\x80", U"\u041F\u0440"},
        {"highest", "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        {"latin-1 byte alone", "caf\xE9", U"caf\u00E9"},
        {"latin-1 before ascii", "\xE9t\xE9", U"\u00E9t\u00E9"},
        {"stray continuation",
         "a\x80"
         "b",
         U"a\u0080b"},
        {"overlong two", "\xC0\x80", U"\u00C0\u0080"},
        {"overlong two C1", "\xC1\xBF", U"\u00C1\u00BF"},
        {"overlong three", "\xE0\x80\xAF", U"\u00E0\u0080\u00AF"},
        {"overlong four", "\xF0\x80\x80\xAF", U"\u00F0\u0080\u0080\u00AF"},
        {"truncated at end", "x\xE6\x97", U"x\u00E6\u0097"},
        {"truncated before ascii", "\xE6\x97z", U"\u00E6\u0097z"},
        {"truncated then whole", "\xC3\xC3\xA9", U"\u00C3\u00E9"},
        {"surrogate", "\xED\xA0\x80", U"\u00ED\u00A0\u0080"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", U"\u00F4\u0090\u0080\u0080"},
        {"F5 and above", "\xF5\xFF\xFE", U"\u00F5\u00FF\u00FE"},
        {"empty", "", U""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeText(c.text), c.characters) << c.what;
        EXPECT_EQ(CharacterCount(c.text), c.characters.size()) << c.what;
        // Stepping forward and back meets the same boundaries.
        std::vector<size_t> forward;
        // Collects the start of each character; for caf C3 A9 that is 0, 1, 2, 3, and the step
        // from 3 lands on the size, 5, which ends the loop.
        for (size_t i = 0; i < c.text.size(); i = NextCharacter(c.text, i)) forward.push_back(i);
        std::vector<size_t> backward;
        // The body moves i itself, so PreviousCharacter() has to return a smaller index or the
        // loop would not end. Inserting at the front puts the starts in ascending order, ready to
        // compare with the forward walk.
        for (size_t i = c.text.size(); i > 0;)
            backward.insert(backward.begin(), i = PreviousCharacter(c.text, i));
        EXPECT_EQ(forward, backward) << c.what;
        EXPECT_EQ(forward.size(), c.characters.size()) << c.what;
        // Re-encoding gives the same characters, now well formed.
        const std::string valid = ToValidUtf8(c.text);
        EXPECT_TRUE(IsValidUtf8(valid)) << c.what;
        // The Latin-1 fallback must not change meaning: E9 alone and its re-encoded form C3 A9
        // both decode to U+00E9.
        EXPECT_EQ(DecodeText(valid), c.characters) << c.what;
    }
}

TEST(Utf8Test, ValidTextIsHandedOnUnchangedAndLatin1IsReencoded) {
    EXPECT_TRUE(IsValidUtf8("caf\xC3\xA9 \xE6\x97\xA5"));
    EXPECT_FALSE(IsValidUtf8("caf\xE9"));
    EXPECT_EQ(ToValidUtf8("caf\xC3\xA9"), "caf\xC3\xA9");
    EXPECT_EQ(ToValidUtf8("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(ToValidUtf8("\xFF"), "\xC3\xBF");
}

TEST(Utf8Test, FittingLengthCutsBetweenCharacters) {
    const std::string text = "a\xC3\xA9\xE6\x97\xA5";  // a é 日: boundaries 0 1 3 6
    // Indexed by the byte limit. A limit of 2 falls inside é and gives 1, 4 and 5 fall inside 日
    // and give 3, and 7 is past the end and gives the whole 6.
    const size_t fitting[] = {0, 1, 1, 3, 3, 3, 6, 6};
    for (size_t bytes = 0; bytes < 8; ++bytes) EXPECT_EQ(FittingLength(text, bytes), fitting[bytes]) << bytes;
    EXPECT_EQ(FittingLength("caf\xE9", 4), 4u);  // Latin-1: a byte a character
    EXPECT_EQ(FittingLength("", 3), 0u);
}

TEST(Utf8Test, EncodesEachLength) {
    EXPECT_EQ(EncodeCharacter(U'A'), "A");
    EXPECT_EQ(EncodeCharacter(0xE9), "\xC3\xA9");
    EXPECT_EQ(EncodeCharacter(0x65E5), "\xE6\x97\xA5");
    EXPECT_EQ(EncodeCharacter(0x1F3B1), "\xF0\x9F\x8E\xB1");
    // A surrogate and a value above U+10FFFF have no UTF-8 form, so both become U+FFFD, the bytes
    // EF BF BD.
    EXPECT_EQ(EncodeCharacter(0xD800), "\xEF\xBF\xBD");
    EXPECT_EQ(EncodeCharacter(0x110000), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace Kesto
