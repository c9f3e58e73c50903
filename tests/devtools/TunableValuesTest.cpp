// Live-tunable values: the reparse of source files into per-line values, its
// three message boxes, and use sites reading back what it stored.
//
// This file is itself re-read by the last test (its use sites register it),
// so source lines written to temporary files spell 'M' as '@'.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// Last: the macro M would rewrite other headers' own uses of the name.
#ifndef KESTO_TUNABLE
#define KESTO_TUNABLE 1
#endif
#include "devtools/TunableValues.h"

namespace Kesto {
namespace {

// One message box the registry wanted to show, caught by the hook instead of being displayed.
struct Message {
    std::string text;
    std::string caption;
};

class TunableValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        registry.SetMessageHook([this](const std::string& text, const std::string& caption) {
            messages.push_back({text, caption});
        });
        // A last change time of zero makes an existing file count as newer, so the first reparse
        // in a test accepts it without the warning.
        registry.SetLastModTime(0);
    }
    void TearDown() override {
        for (const std::string& path : paths) unlink(path.c_str());
    }

    // A temporary source file; '@' stands for 'M'.
    std::string WriteSource(const std::string& name, std::string text) {
        std::replace(text.begin(), text.end(), '@', 'M');
        std::string path = ::testing::TempDir() + "kesto_modval_" + std::to_string(getpid()) + "_" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
        paths.push_back(path);
        return path;
    }

    // The stored value, or a marker that none is set.
    std::string Value(const ModValFile& file, int form, int line) {
        // Shows both stored forms in one string, so that one comparison covers them: 5 gives "5
        // 5.000000", since to_string prints six decimals.
        ModValue value;
        if (!registry.Lookup(file, form, line, value)) return "unset";
        return std::to_string(value.intValue) + " " + std::to_string(value.floatValue);
    }

    // A registry of its own for each test, so files registered in one do not turn up in the
    // messages of another.
    TunableValues registry;
    std::vector<Message> messages;
    std::vector<std::string> paths;
};

TEST_F(TunableValuesTest, ReadsTheNumbersOfEachFormAndLine) {
    std::string longLine(600, ' ');
    std::string path = WriteSource("lines.cpp",
                                   "x = @(5) + @1(2.5f);\n"          // 1
                                   "y = A@(3) + @(x) + @2(-0x10);\n"  // 2
                                   "@(7) at the start\n"              // 3
                                   "\tz = @(-4.25);\r\n"              // 4
                                   " @3( 5) @4(5 ) @5(1e3) @6(.5) @7(0x) @8(-)\n"  // 5
                                   " @10(3) @0(4) m(6) _@9(9)\n"      // 6
                                   + longLine + "@(6)\n"              // 7
                                   " @(8)");                          // 8, no line end
    ModValFile& file = registry.RegisterModValFile(path);
    ASSERT_TRUE(registry.RereadTunableValues());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(file.reread);

    struct Case {
        int form;
        int line;
        std::string expected;
    };
    const Case cases[] = {
        {0, 1, "5 5.000000"},   {1, 1, "0 2.500000"},     {0, 2, "unset"},         {2, 2, "-16 -16.000000"},
        {0, 3, "unset"},        {0, 4, "0 -4.250000"},    {3, 5, "unset"},         {4, 5, "unset"},
        {5, 5, "unset"},        {6, 5, "unset"},          {7, 5, "unset"},         {8, 5, "unset"},
        {0, 6, "unset"},        {9, 6, "9 9.000000"},     {0, 7, "6 6.000000"},    {0, 8, "8 8.000000"},
        {0, 9, "unset"},        {1, 2, "unset"},
    };
    for (const Case& c : cases) EXPECT_EQ(Value(file, c.form, c.line), c.expected) << "form " << c.form << " line " << c.line;
}

TEST_F(TunableValuesTest, ASecondUseOfAFormOnALineIsAnError) {
    std::string path = WriteSource("twice.cpp", "a = @1(1);\nb = @(1) + @1(2) + @(2);\n");
    registry.RegisterModValFile(path);
    EXPECT_FALSE(registry.RereadTunableValues());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "MODVAL ERROR");
    EXPECT_EQ(messages[0].text,
              "ERROR in " + path +
                  " on line 2: If you want to use more than one M() value per line, you must use the numbered "
                  "macros (ie: M1(), M2(), M3(), etc), using each one a maximum of once per line.  Alternatively, "
                  "you may split up your statement into multiple lines.");
}

// With no file registered there is nothing newer to find, so the call fails with a warning, and
// the list holds the word none.
TEST_F(TunableValuesTest, WithoutFilesTheWarningSaysNone) {
    EXPECT_FALSE(registry.RereadTunableValues());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "MODVAL WARNING!");
    EXPECT_EQ(messages[0].text, "WARNING: No file changes detected.  Files parsed: \r\n  none");
}

TEST_F(TunableValuesTest, UnchangedFilesAreListedInNameOrder) {
    std::string second = WriteSource("b.cpp", "v = @(2);\n");
    std::string first = WriteSource("a.cpp", "v = @(1);\n");
    // Registered in the order b, a, to show that the list sorts by name. The reference is used
    // again after another file is added and two reparses have run, so entries must stay where they
    // are.
    ModValFile& secondFile = registry.RegisterModValFile(second);
    registry.RegisterModValFile(first);
    EXPECT_TRUE(registry.RereadTunableValues());
    EXPECT_TRUE(messages.empty());
    // Nothing newer since: the values are read again, but the warning shows.
    EXPECT_FALSE(registry.RereadTunableValues());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "MODVAL WARNING!");
    EXPECT_EQ(messages[0].text, "WARNING: No file changes detected.  Files parsed: \r\n  " + first + "\r\n  " + second);
    EXPECT_EQ(Value(secondFile, 0, 1), "2 2.000000");
}

TEST_F(TunableValuesTest, AFileThatCannotBeOpenedIsAnError) {
    std::string path = ::testing::TempDir() + "kesto_modval_missing.cpp";
    registry.RegisterModValFile(path);
    EXPECT_FALSE(registry.RereadTunableValues());
    ASSERT_EQ(messages.size(), 1u);
    // This caption ends in an exclamation mark, unlike the one for a repeated form, so the two
    // must not be merged.
    EXPECT_EQ(messages[0].caption, "MODVAL ERROR!");
    EXPECT_EQ(messages[0].text, "ERROR: Unable to open " + path + " for reparsing.");
}

TEST_F(TunableValuesTest, UseSitesReadTheStoredNumberOrTheirLiteral) {
    std::string path = WriteSource("sites.cpp", "a = @(12);\nb = @2(2.75f);\nc = @(3.9);\nd = @(0xFFFFFFFF);\n");
    ModValSite site(path.c_str(), registry);
    // Before the first reparse nothing is stored, so the literal comes back.
    EXPECT_EQ(site.Get(0, 1, 5), 5);
    ASSERT_TRUE(registry.RereadTunableValues());
    EXPECT_EQ(site.Get(0, 1, 5), 12);
    // The type of the literal selects the type of the result, so one stored number can be read in
    // several ways.
    EXPECT_EQ(site.Get(2, 2, 1.0f), 2.75f);
    // The stored integer of a fraction is 0, as the table of forms shows, so the 2 has to come
    // from cutting off 2.75.
    EXPECT_EQ(site.Get(2, 2, 1), 2);          // a fraction where an integer was written
    // The exact comparison with 3.9 works only if the number is kept in double precision.
    EXPECT_EQ(site.Get(0, 3, 1.0), 3.9);
    // The same 32 bits read as 4294967295 through an unsigned literal and as -1 through a signed
    // one.
    EXPECT_EQ(site.Get(0, 4, 1u), 0xFFFFFFFFu);
    EXPECT_EQ(site.Get(0, 4, 1), -1);
    EXPECT_EQ(site.Get(1, 1, 7), 7);          // nothing stored for M1 on line 1
}

// Real use sites: the macros register this file, the reparse reads it.
int TunedCount(int& line) { line = __LINE__; return M(42); }
// The line number and the macro must stay on one line, because values are stored by form and line;
// splitting them would make the lookup below miss.
float TunedScale(int& line) { line = __LINE__; return M3(-1.5f); }

// Works on the shared registry, since that is the one the macros use. The two functions must run
// before the reparse: their calls register this file.
TEST(TunableValuesMacroTest, UseSitesRegisterTheirFileAndReadItBack) {
    TunableValues& registry = TunableValues::Instance();
    std::vector<Message> messages;
    registry.SetMessageHook([&](const std::string& text, const std::string& caption) { messages.push_back({text, caption}); });
    int countLine = 0;
    int scaleLine = 0;
    EXPECT_EQ(TunedCount(countLine), 42);
    EXPECT_EQ(TunedScale(scaleLine), -1.5f);
    registry.SetLastModTime(0);
    EXPECT_TRUE(RereadTunableValues());
    // The first message is read only when the check fails, and then the list is not empty.
    EXPECT_TRUE(messages.empty()) << messages[0].text;
    // Registering the path again returns the entry the macros made, with its values.
    ModValFile& file = registry.RegisterModValFile(__FILE__);
    ModValue value;
    ASSERT_TRUE(registry.Lookup(file, 0, countLine, value));
    EXPECT_EQ(value.intValue, 42);
    ASSERT_TRUE(registry.Lookup(file, 3, scaleLine, value));
    EXPECT_EQ(value.floatValue, -1.5);
    EXPECT_EQ(TunedCount(countLine), 42);
    // The hook refers to the local list, so it has to be removed from the shared registry before
    // the list goes out of scope.
    registry.SetMessageHook(nullptr);
}

}  // namespace
}  // namespace Kesto
