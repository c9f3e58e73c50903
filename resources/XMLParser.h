// A small, forgiving XML reader: it turns a file into a flat sequence of
// tokens and checks that end tags match the open elements. No tree, no
// schema, no namespaces, CDATA, doctype or numeric references. The file is
// read a byte at a time from a buffer; it is never held whole in memory.
//
// Errors stop the parse: NextToken returns false with DidFail() set and one
// of the fixed texts in ErrorMessage(); line and file are for the caller to add.
#pragma once

#include "resources/XMLToken.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace Kesto {

/// A small, forgiving XML reader: it turns a file into a flat sequence of
/// tokens and checks that end tags match the open elements. No tree, no
/// schema, no namespaces, CDATA, doctype or numeric references. Errors stop
/// the parse: NextToken() returns false with DidFail() set and a fixed text
/// in ErrorMessage().
class XMLParser {
public:
    XMLParser() = default;
    virtual ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    /// Opens the file through FileSystem; false when it cannot.
    [[nodiscard]] bool OpenFile(const std::string& name);
    /// False at a clean end of input between tokens, or on an error (DidFail).
    [[nodiscard]] bool NextToken(XMLToken& element);

    /// The parse stopped on an error; its text.
    ///@{
    bool DidFail() const { return hasFailed; }
    std::string ErrorMessage() const { return errorText; }
    ///@}
    /// The current line (from 1) and the file's name, for messages.
    ///@{
    int GetLineNumber() const { return lineNumber; }
    // The line an error belongs to: where the unclosed tag or quote began
    // for an error found only later (a '<' inside a tag, the end of the
    // file), else the line being read.
    int GetErrorLine() const { return errorLine > 0 ? errorLine : lineNumber; }
    // The line the last token returned by NextToken (a tag or a text run)
    // began on.
    int GetTagLine() const { return lastTagLine; }
    std::string GetFileName() const { return fileName; }
    ///@}
    /// The innermost element still open ("" when none) and the line its start
    /// tag began on: a file that ends cleanly may still leave elements open.
    ///@{
    std::string GetOpenElement() const;
    int GetOpenLine() const { return openLines.empty() ? 0 : openLines.back(); }
    ///@}

    /// Sets the attribute, replacing one of the same name.
    static void StoreAttribute(XMLToken& element, const std::string& name, const std::string& value);
    /// The text with its entities replaced (lt, amp, gt, quot, apos, nbsp, cr;
    /// any other becomes '&').
    static std::string DecodeEntities(std::string_view text);

    /// Comments are handed out as tokens; otherwise skipped.
    bool allowComments = false;

private:
    /// The next byte, or -1 at the end of input. A carriage return before a
    /// newline is dropped, as a text-mode read does.
    int ReadChar();
    int ReadFileByte();
    void Fail(const char* message, int line = 0);
    bool CloseEndTag(const std::string& name);

    std::string fileName;
    std::string errorText;
    int lineNumber = 0;
    int errorLine = 0;
    int lastTagLine = 0;
    std::FILE* file = nullptr;
    bool hasFailed = false;
    std::vector<char> pushBack;
    std::string section;
    std::vector<int> openLines;  // where each element of `section` began
    std::vector<unsigned char> buffer;
    size_t bufferPos = 0;
    size_t bufferEnd = 0;
};

}  // namespace Kesto
