/*
 * Checks a reader that turns a linker's map text into sorted symbol and line records and uses them
 * to replace section:offset pairs in other text. Parse fills both lists; Rewrite then takes the
 * nearest symbol at or below the offset in the same section, and adds the source line when a line
 * record precedes the address. A pair without a symbol stays as written.
 */
#include "crash/MapFile.h"

#include <gtest/gtest.h>

namespace Kesto {
namespace {

// A map file in the linker's layout: header lines, symbol lines with the
// name at column 21, and line-number blocks of four 20-character records.
const char* const kMap =
    " zorbit\r\n"
    "\r\n"
    " Timestamp is 3f2a1c4d (Mon Aug 01 12:00:00 2003)\r\n"
    "\r\n"
    "  Address         Publics by Value              Rva+Base     Lib:Object\r\n"
    "\r\n"
    " 0001:00000000       _main                      00401000 f   main.obj\r\n"
    " 0001:00000040       ?Update@Board@@QAEXXZ      00401040 f   board.obj\r\n"
    " 0002:00000010       _gTable                    00405010     data.obj\r\n"
    " 0001:00000100       _ZN5Kesto5Board4DrawEv     00401100 f   board.obj\r\n"
    "\r\n"
    "Line numbers for .\\Release\\board.obj(C:\\src\\(game)\\board.cpp) segment .text\r\n"
    "\r\n"
    "    10 0001:00000040    11 0001:00000048    12 0001:00000050    14 0001:00000060\r\n"
    "short line that is ignored\r\n";

TEST(MapFileTest, ReadsSymbolsAndLineRecords) {
    MapFile map;
    map.Parse(kMap);
    ASSERT_EQ(map.Symbols().size(), 4u);
    EXPECT_EQ(map.Symbols()[0].name, "_main");
    EXPECT_EQ(map.Symbols()[1].name, "?Update@Board@@QAEXXZ");
    // Draw is last in the text but lands before _gTable, because section 1 sorts ahead of section
    // 2.
    EXPECT_EQ(map.Symbols()[2].offset, 0x100u);  // ordered by section, then offset
    EXPECT_EQ(map.Symbols()[3].section, 2u);
    ASSERT_EQ(map.Lines().size(), 4u);
    EXPECT_EQ(map.Lines()[3].line, 14);
    EXPECT_EQ(map.Lines()[3].offset, 0x60u);
}

TEST(MapFileTest, RewritesEachPairItCovers) {
    MapFile map;
    map.Parse(kMap);
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"0001:00000000", "_main"},
        {"at 0001:00000010 x", "at _main+0x10 x"},
        {"0001:0000004C", "?Update@Board@@QAEXXZ+0xC\r\n    C:\\src\\(game)\\board.cpp line 11 +0x4"},
        {"0001:00000050", "?Update@Board@@QAEXXZ+0x10\r\n    C:\\src\\(game)\\board.cpp line 12 +0x0"},
        {"0001:00000104", "Kesto::Board::Draw()+0x4\r\n    C:\\src\\(game)\\board.cpp line 14 +0xA4"},
        {"0002:00000010", "_gTable"},
        {"0003:00000010", "0003:00000010"},   // no symbol in that section
        {"0002:00000008", "0002:00000008"},   // before the section's first symbol
        {"10001:00000000", "10001:00000000"}, // part of a longer number
        {"0001:000000001", "0001:000000001"},
        {"0001:0000", "0001:0000"},
        {"a 0001:00000000\r\nb 0001:00000001", "a _main\r\nb _main+0x1"},
    };
    for (const Case& c : cases) EXPECT_EQ(map.Rewrite(c.in), c.out) << c.in;
}

TEST(MapFileTest, AnEmptyOrForeignFileChangesNothing) {
    MapFile map;
    map.Parse("");
    EXPECT_EQ(map.Rewrite("Logical Address: 0001:00000010\r\n"), "Logical Address: 0001:00000010\r\n");
    // An overlong line, a blank one and an address with digits that are not hexadecimal must each
    // yield no record.
    map.Parse(std::string(5000, ':') + "\n" + std::string(80, ' ') + "\n 00z1:0000000g       name\n");
    EXPECT_TRUE(map.Symbols().empty());
    EXPECT_TRUE(map.Lines().empty());
}

}  // namespace
}  // namespace Kesto
