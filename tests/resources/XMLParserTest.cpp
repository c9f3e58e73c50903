// The XML reader, fed small files written by the test. Each case lists the
// tokens as "type:section:value[attr=value,...]{instruction}" and the error.
#include "resources/XMLParser.h"

#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace Kesto {
namespace {

// All that a case checks, copied out because the parser lives only as long as the Parse call.
struct Parsed {
    std::vector<std::string> tokens;
    bool failed = false;
    std::string error;
    // Where reading stopped, which can lie well after errorLine: an unclosed quote is noticed at
    // the end of input but reported at the tag it belongs to.
    int line = 0;
    int errorLine = 0;  // the line the parser gives its error
};

std::string TempPath(const char* name) {
    // Per process: ctest runs the cases of this file side by side.
    return (std::filesystem::temp_directory_path() /
            (std::string("kesto_xml_") + std::to_string(getpid()) + "_" + name)).string();
}

// Writes the text to a file, since the parser reads from a path, and turns each token into one
// string so that a case can be compared as a plain list. All calls in a process use the same file
// name, so they must run one after another.
Parsed Parse(const std::string& text) {
    const std::string path = TempPath("case.xml");
    EXPECT_TRUE(FileSystem::WriteFileAtomically(path, text.data(), text.size()));
    XMLParser parser;
    EXPECT_TRUE(parser.OpenFile(path));
    Parsed result;
    XMLToken token;
    // NextToken returns false both at the end of input and on an error; DidFail, read after the
    // loop, tells the two apart.
    while (parser.NextToken(token)) {
        // The section is the path of open elements. A start tag is listed under its parent and an
        // end tag under itself: in <a><b/></a> the inner element gives "1:a:b" and then "2:a/b:b".
        std::string line = std::to_string(token.type) + ":" + token.section + ":" + token.value;
        if (!token.attributes.empty()) {
            line += "[";
            for (const auto& [name, value] : token.attributes) line += name + "=" + value + ",";
            line += "]";
        }
        if (!token.instruction.empty()) line += "{" + token.instruction + "}";
        result.tokens.push_back(line);
        // Stops after 101 tokens, so a parser that never reports the end makes the case fail and
        // not hang.
        if (result.tokens.size() > 100) break;
    }
    result.failed = parser.DidFail();
    result.error = parser.ErrorMessage();
    result.line = parser.GetLineNumber();
    result.errorLine = parser.GetErrorLine();
    std::filesystem::remove(path);
    return result;
}

using Tokens = std::vector<std::string>;

TEST(XMLParserTest, TokenForms) {
    struct Case {
        const char* xml;
        Tokens tokens;
    };
    // Some rules the table fixes: a self-closing tag gives a start and an end token; runs of
    // blanks shrink to one except inside quotes, where markup is plain text too; the last of two
    // equal attributes wins; an unknown or numeric entity leaves just "&". An element still open
    // at the end of input, as in <a flag>, is not a failure.
    const Case cases[] = {
        {"<a x=\"1\" y=\"two words\"/>", {"1::a[x=1,y=two words,]", "2:a:a"}},
        {"<a/>", {"1::a", "2:a:a"}},
        {"<a x=\"v\" />", {"1::a[x=v,]", "2:a:a"}},
        {"<a x=v/>", {"1::a[x=v,]", "2:a:a"}},
        {"<a>   two    words  </a>", {"1::a", "3:a:two words", "2:a:a"}},
        {"<a>say \"a  <b> c\" now</a>", {"1::a", "3:a:say \"a  <b> c\" now", "2:a:a"}},
        {"<a><!-- note here --><b/></a>", {"1::a", "1:a:b", "2:a/b:b", "2:a:a"}},
        {"<!--x/>", {"1::!--x", "2:!--x:!--x"}},
        {"<?xml version=\"1.0\"?>", {"4::xml{ version=\"1.0\"}"}},
        {"<t>&lt;&amp;&gt;&quot;&apos;&nbsp;&cr;&bogus;&#65;</t>", {"1::t", "3:t:<&>\"' \n&&", "2:t:t"}},
        {"<t>a & b</t>", {"1::t", "3:t:a & b", "2:t:t"}},
        {"<a k=\"1\" k=\"2\"/>", {"1::a[k=2,]", "2:a:a"}},
        {"<a\tk=\"1\"\nm=\"&lt;\"/>", {"1::a[k=1,m=<,]", "2:a:a"}},
        {"<a flag>", {"1::a[flag=,]"}},
        {"<a flag/>", {"1::a[flag/=,]"}},  // the slash sticks to a bare attribute name
        {"<a b = \"c\"></a>", {"1::a[b=c,]", "2:a:a"}},
        {"<R><Res id=\"x\"><Img/></Res></R>", {"1::R", "1:R:Res[id=x,]", "1:R/Res:Img", "2:R/Res/Img:Img",
                                                "2:R/Res:Res", "2:R:R"}},
        {"  \n  ", {}},
        {"<a>\r\n</a>\r\n", {"1::a", "2:a:a"}},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the printed XML tells which row
    // failed.
    for (const Case& c : cases) {
        const Parsed parsed = Parse(c.xml);
        EXPECT_FALSE(parsed.failed) << c.xml << ": " << parsed.error;
        EXPECT_EQ(parsed.tokens, c.tokens) << c.xml;
    }
}

TEST(XMLParserTest, Errors) {
    struct Case {
        const char* xml;
        const char* error;
        int line;
    };
    const Case cases[] = {
        {"<a></b>", "End 'b' Doesn't Match Start 'a'", 1},
        {"</a>", "Unexpected End", 1},
        {"<a", "Unexpected End of File", 1},
        {"<a>text", "Unexpected End of File", 1},
        {"<a>\n\n<b <c>", "Unexpected '<'", 3},
        {"<a>x > y</a>", "Unexpected '>'", 1},
        {"<a>x\x07y</a>", "Illegal Character", 1},
        {"<a x=\"unclosed>", "Unexpected End of File", 1},
        // Found later, reported where the unclosed construct began.
        {"<a>\n<b x=\"1\"\n<c/>\n</a>", "Unexpected '<'", 2},
        {"<a>\n<b x=\"open>\n\n\n</a>\n", "Unexpected End of File", 2},
    };
    for (const Case& c : cases) {
        const Parsed parsed = Parse(c.xml);
        EXPECT_TRUE(parsed.failed) << c.xml;
        EXPECT_EQ(parsed.error, c.error) << c.xml;
        EXPECT_EQ(parsed.errorLine, c.line) << c.xml;
    }
}

TEST(XMLParserTest, BytesAbove127AreOrdinaryAndCountedLinesFollowNewlines) {
    const Parsed parsed = Parse("<a>\n caf\xe9\n</a>\n<b/>");
    EXPECT_FALSE(parsed.failed);
    EXPECT_EQ(parsed.tokens, (Tokens{"1::a", "3:a:caf\xe9", "2:a:a", "1::b", "2:b:b"}));
    EXPECT_EQ(parsed.line, 4);
}

TEST(XMLParserTest, MissingFileAndUnopenedParser) {
    XMLParser parser;
    XMLToken token;
    // Without an open file there is simply nothing to read: false, but no failure. A failed
    // OpenFile, by contrast, sets the error, and the line number stays 0.
    EXPECT_FALSE(parser.NextToken(token));
    EXPECT_FALSE(parser.DidFail());
    EXPECT_FALSE(parser.OpenFile(TempPath("does-not-exist.xml")));
    EXPECT_TRUE(parser.DidFail());
    EXPECT_EQ(parser.ErrorMessage(), "Unable to open file " + TempPath("does-not-exist.xml"));
    EXPECT_EQ(parser.GetLineNumber(), 0);
}

TEST(XMLParserTest, AReadErrorIsAnErrorNotTheEndOfInput) {
    // The process's memory file is a regular file whose first page cannot be
    // read: every read fails with an I/O error.
    XMLParser parser;
    ASSERT_TRUE(parser.OpenFile("/proc/self/mem"));
    XMLToken token;
    EXPECT_FALSE(parser.NextToken(token));
    // The false from NextToken looks the same as a normal end, so this flag is what keeps a caller
    // from taking an unreadable file for an empty one.
    EXPECT_TRUE(parser.DidFail());
    EXPECT_EQ(parser.ErrorMessage(), "Read Error");
}

TEST(XMLParserTest, CommentsReturnedWhenAllowed) {
    const std::string path = TempPath("comments.xml");
    const std::string text = "<!-- hello -- world -->";
    ASSERT_TRUE(FileSystem::WriteFileAtomically(path, text.data(), text.size()));
    XMLParser parser;
    // Without this flag comments are skipped, as the <a><!-- note here --><b/></a> row in
    // TokenForms shows.
    parser.allowComments = true;
    ASSERT_TRUE(parser.OpenFile(path));
    XMLToken token;
    ASSERT_TRUE(parser.NextToken(token));
    EXPECT_EQ(token.type, TOKEN_COMMENT);
    EXPECT_EQ(token.value, "!--");
    // The blank after the opening mark is dropped, the one before the closing mark is kept, and
    // the "--" in the middle does not end the comment.
    EXPECT_EQ(token.instruction, "hello -- world ");
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace Kesto
