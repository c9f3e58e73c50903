// Text and path helpers, by table.
#include "base/StringUtil.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

// Runs tables of inputs and expected results through helpers that split and join paths, read
// numbers from text, and change or format strings. Each loop puts its rows through one function or
// a few related ones and labels a failure with the row's input, so a new rule needs just a new
// row. Both kinds of slash count as path separators.
TEST(StringUtilTest, PathParts) {
    struct Case {
        const char* path;
        const char* name;
        const char* nameNoExt;
        const char* dir;
        const char* dirWithSep;
    };
    // The last separator of either kind splits the path, and the short name ends at the first dot,
    // so c.d.e gives c.
    const Case cases[] = {
        {"images\\ball.png", "ball.png", "ball", "images", "images\\"},
        {"a/b\\c.d.e", "c.d.e", "c", "a/b", "a/b\\"},
        {"a\\b/c", "c", "c", "a\\b", "a\\b/"},
        {"plain.txt", "plain.txt", "plain", "", ""},
        {"dir/", "", "", "dir", "dir/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileNamePart(c.path, false), c.name) << c.path;
        EXPECT_EQ(GetFileNamePart(c.path, true), c.nameNoExt) << c.path;
        EXPECT_EQ(DirectoryPart(c.path, false), c.dir) << c.path;
        EXPECT_EQ(DirectoryPart(c.path, true), c.dirWithSep) << c.path;
    }
    EXPECT_EQ(DropTrailingSeparator("a/b/"), "a/b");
    EXPECT_EQ(DropTrailingSeparator("a\\"), "a");
    EXPECT_EQ(DropTrailingSeparator("a"), "a");
}

TEST(StringUtilTest, ResolveRelativePath) {
    struct Case {
        const char* folder;
        const char* name;
        const char* expected;
    };
    // The folder's own separator style is carried into the result. A name with a drive is kept
    // whole, and a .. with no folder left to leave is dropped.
    const Case cases[] = {
        {"fonts", "show.png", "fonts/show.png"},
        {"fonts", "./show.png", "fonts/show.png"},
        {"data/fonts", "../images/a.png", "data/images/a.png"},
        {"data\\fonts", "../images/a.png", "data\\images\\a.png"},
        {"fonts", "c:\\x.png", "c:\\x.png"},
        {"", "a.png", "a.png"},
        {"fonts", "../../a.png", "a.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveRelativePath(c.folder, c.name), c.expected) << c.name;
}

TEST(StringUtilTest, ParseInteger) {
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Hex may use all 32 bits, so 0xFFFFFFFF is -1, while decimal 2147483648 is refused. The
    // lowest int is spelt as a subtraction because the literal 2147483648 does not fit an int.
    const Case cases[] = {
        {"0", true, 0},          {"42", true, 42},           {"-7", true, -7},
        {"0x1F", true, 31},      {"0XfF", true, 255},        {"-0x10", true, -16},
        {"0xFFFFFFFF", true, -1}, {"2147483647", true, 2147483647}, {"-2147483648", true, -2147483647 - 1},
        {"2147483648", false, 0}, {"+5", false, 0},          {"", false, 0},
        {"-", false, 0},         {"0x", false, 0},           {"12a", false, 0},
        {"'1'", false, 0},       {" 1", false, 0},           {"0x1G", false, 0},
    };
    for (const Case& c : cases) {
        // The marker shows that a refused text leaves the caller's variable untouched.
        int value = 12345;
        EXPECT_EQ(ParseInteger(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 12345) << c.text;
    }
}

TEST(StringUtilTest, ParseDecimal) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // A digit must stand before the point but need not follow it. These values are exact in
    // binary, so plain equality works.
    const Case cases[] = {
        {"1", true, 1},   {"-2.5", true, -2.5}, {"3.", true, 3},  {"0.125", true, 0.125},
        {".5", false, 0}, {"1e3", false, 0},    {"+1", false, 0}, {"", false, 0}, {"1.2.3", false, 0},
    };
    for (const Case& c : cases) {
        double value = -99;
        EXPECT_EQ(ParseDecimal(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(StringUtilTest, CaseTrimAndFormat) {
    EXPECT_EQ(UpperCase("abC1\xe9"), "ABC1\xe9");
    EXPECT_EQ(LowerCase("ABc"), "abc");
    EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(FormatText("%s=%d", "n", 5), "n=5");
    const std::string big = FormatText("%0500d", 1);
    EXPECT_EQ(big.size(), 500u);  // grows past the first 160-byte try
    // Formatting stops at 999999 characters and cuts what is longer.
    EXPECT_EQ(FormatText("%s", std::string(1200000, 'a').c_str()).size(), 999999u);
}

}  // namespace
}  // namespace Kesto
