/*
 * Cuts a file into tags, text runs, comments and instructions, handing out one per NextToken call
 * in a single forward pass. Characters come first from a stack of pushed-back ones, then from the
 * file buffer, so the tokenizer can return a '<' that ends a text run or feed itself an end tag.
 * `section` holds the path of open elements and `openLines` their lines; start tags extend both,
 * and end tags are checked against the path. OpenFile resets this state and must succeed before
 * tokens can be read. After an error NextToken keeps returning false until a file is opened
 * successfully.
 */
#include "resources/XMLParser.h"

#include "platform/FileSystem.h"

namespace Kesto {

namespace {
// Includes '\r' because ReadChar passes on a carriage return that no newline follows.
bool IsXmlSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

XMLParser::~XMLParser() {
    if (file != nullptr) std::fclose(file);
}

bool XMLParser::OpenFile(const std::string& name) {
    if (file != nullptr) std::fclose(file);
    file = FileSystem::Open(name, "rb");
    // Pushed-back characters and buffered bytes belong to the previous file and would otherwise be
    // read as the start of this one.
    pushBack.clear();
    bufferPos = bufferEnd = 0;
    if (file == nullptr) {
        lineNumber = 0;
        hasFailed = true;
        errorText = "Unable to open file " + name;
        return false;
    }
    fileName = name;
    section.clear();
    openLines.clear();
    lineNumber = 1;
    hasFailed = false;
    errorLine = 0;
    errorText.clear();
    return true;
}

// Refills the buffer only once it is used up. At the end of input both positions are 0, so a
// further call tries the file again and returns -1 again.
int XMLParser::ReadFileByte() {
    if (bufferPos == bufferEnd) {
        if (file == nullptr) return -1;
        buffer.resize(65536);
        bufferEnd = std::fread(buffer.data(), 1, buffer.size(), file);
        bufferPos = 0;
        if (bufferEnd == 0) {
            // A failed read is an error, never a quiet end of the input.
            if (std::ferror(file) && !hasFailed) Fail("Read Error");
            return -1;
        }
    }
    // The buffer holds unsigned bytes, so byte 255 comes back as 255 and cannot be mistaken for
    // the -1 that marks the end.
    return buffer[bufferPos++];
}

int XMLParser::ReadChar() {
    int c;
    if (!pushBack.empty()) {
        c = static_cast<unsigned char>(pushBack.back());
        pushBack.pop_back();
    } else {
        c = ReadFileByte();
        if (c == '\r') {
            const int next = ReadFileByte();
            if (next == '\n') {
                c = '\n';
            } else if (next >= 0) {
                // Stepping back works even when the '\r' was the last byte of the old buffer: the
                // refill put `next` at index 0 and left the position at 1.
                --bufferPos;  // the byte just read is still in the buffer
            }
        }
    }
    if (c == '\n') ++lineNumber;
    return c;
}

// A `line` of 0 makes GetErrorLine report the line being read.
void XMLParser::Fail(const char* message, int line) {
    hasFailed = true;
    errorText = message;
    errorLine = line;
}

void XMLParser::StoreAttribute(XMLToken& element, const std::string& name, const std::string& value) {
    element.attributes[name] = value;
}

// Works in one pass and does not look at its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<". An '&' with no ';' after it is kept as it is.
std::string XMLParser::DecodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        const size_t end = text.find(';', i);
        if (end == std::string_view::npos) {
            out += text[i++];
            continue;
        }
        const std::string_view name = text.substr(i + 1, end - i - 1);
        char replacement = '&';
        if (name == "lt") replacement = '<';
        else if (name == "amp") replacement = '&';
        else if (name == "gt") replacement = '>';
        else if (name == "quot") replacement = '"';
        else if (name == "apos") replacement = '\'';
        else if (name == "nbsp") replacement = ' ';
        else if (name == "cr") replacement = '\n';
        out += replacement;
        i = end + 1;
    }
    return out;
}

bool XMLParser::CloseEndTag(const std::string& name) {
    if (section.empty()) {
        Fail("Unexpected End");
        return false;
    }
    const size_t slash = section.rfind('/');
    const std::string last = slash == std::string::npos ? section : section.substr(slash + 1);
    if (last != name) {
        hasFailed = true;
        errorText = "End '" + name + "' Doesn't Match Start '" + last + "'";
        return false;
    }
    // With "a/b/c" open, closing "c" leaves "a/b"; closing the outermost element leaves an empty
    // path.
    section.erase(slash == std::string::npos ? 0 : slash);
    if (!openLines.empty()) openLines.pop_back();
    return true;
}

std::string XMLParser::GetOpenElement() const {
    const size_t slash = section.rfind('/');
    return slash == std::string::npos ? section : section.substr(slash + 1);
}

bool XMLParser::NextToken(XMLToken& element) {
    if (hasFailed) return false;
    for (;;) {
        element.type = TOKEN_NONE;
        // Taken before the tag is applied: in <a><b></b></a> the start of b carries "a", while its
        // end carries "a/b".
        element.section = section;
        element.value.clear();
        element.instruction.clear();
        element.attributes.clear();

        bool inQuote = false;
        int quoteLine = 0, tagLine = 0;
        bool quoteClosed = false;
        bool pendingSpace = false;
        bool inAttributes = false;
        bool inValue = false;
        std::string pendingName;
        std::string pendingValue;

        auto flush = [&] {
            StoreAttribute(element, DecodeEntities(pendingName), DecodeEntities(pendingValue));
            pendingName.clear();
            pendingValue.clear();
            inValue = false;
        };

        // Adds one character of content to the token being built. In a start tag, a space only
        // marks a possible boundary; the next character decides whether the pending attribute is
        // finished. For <a x = "1" y>, the '=' and the 1 continue x despite the spaces, and the y
        // stores x before starting its own name.
        auto ordinary = [&](char c) {
            switch (element.type) {
                case TOKEN_NONE:
                    element.type = TOKEN_TEXT;
                    tagLine = lineNumber;
                    element.value += c;
                    break;
                case TOKEN_START:
                    if (pendingSpace) {
                        if (!inAttributes) {
                            inAttributes = true;
                            inValue = false;
                        } else if (!inValue && c != '=') {
                            flush();
                        } else if (inValue && (!pendingValue.empty() || quoteClosed)) {
                            flush();
                        }
                        pendingSpace = false;
                    }
                    if (!inAttributes) {
                        element.value += c;
                    } else if (c == '=') {
                        inValue = true;
                        quoteClosed = false;
                    } else if (inValue) {
                        pendingValue += c;
                    } else {
                        pendingName += c;
                    }
                    break;
                default:  // TOKEN_TEXT, TOKEN_END
                    // A run of whitespace becomes one space, added only when more content follows,
                    // so trailing whitespace is dropped.
                    if (pendingSpace) {
                        element.value += ' ';
                        pendingSpace = false;
                    }
                    element.value += c;
                    break;
            }
        };

        bool complete = false;
        while (!complete) {
            const int c = ReadChar();
            if (c < 0) {
                // Ending between tokens is a clean end, with no error set. A read error already
                // recorded by ReadFileByte keeps its own text.
                if (element.type == TOKEN_NONE || hasFailed) return false;
                // A tag still open (a quote in it can pair with later ones)
                // began at its '<'; an open quote in text at the quote.
                const bool inTag = element.type == TOKEN_START || element.type == TOKEN_END;
                Fail("Unexpected End of File", inTag ? tagLine : (inQuote ? quoteLine : 0));
                return false;
            }
            const char ch = static_cast<char>(c);

            // Comments and instructions are collected before the quote and bracket checks, so
            // those characters are plain content there. The end marker is recognised once its last
            // character has been added, then cut off.
            if (element.type == TOKEN_COMMENT) {
                std::string& text = element.instruction;
                text += ch;
                if (ch == '>' && text.size() >= 3 && text[text.size() - 2] == '-' && text[text.size() - 3] == '-') {
                    text.erase(text.size() - 3);
                    complete = true;
                }
                continue;
            }
            if (element.type == TOKEN_INSTRUCTION) {
                // The first whitespace switches from the name to the rest and is kept: <?xml
                // version="1.0"?> gives the value "xml" and an instruction that begins with a
                // space.
                std::string& target =
                    (!element.instruction.empty() || IsXmlSpace(c)) ? element.instruction : element.value;
                target += ch;
                if (ch == '>' && target.size() >= 2 && target[target.size() - 2] == '?') {
                    target.erase(target.size() - 2);
                    complete = true;
                }
                continue;
            }

            if (ch == '"') {
                inQuote = !inQuote;
                if (inQuote) quoteLine = lineNumber;
                if (!inQuote) quoteClosed = true;
                // Quotes in a tag are only delimiters, but in text they are part of the content.
                // They still protect what they enclose, so a '<' between quotes does not end the
                // text run.
                if (element.type == TOKEN_NONE || element.type == TOKEN_TEXT) ordinary(ch);
                continue;
            }
            if (inQuote) {
                ordinary(ch);
                continue;
            }
            if (ch == '<') {
                if (element.type == TOKEN_TEXT) {
                    // The '<' belongs to the next token, so it goes back for the next call to
                    // read.
                    pushBack.push_back(ch);
                    complete = true;
                } else if (element.type == TOKEN_NONE) {
                    element.type = TOKEN_START;
                    tagLine = lineNumber;
                } else {
                    // A tag left open: the new '<' shows it, on a later line.
                    Fail("Unexpected '<'", tagLine);
                    return false;
                }
                continue;
            }
            if (ch == '>') {
                if (element.type == TOKEN_START) {
                    bool selfClosing = false;
                    // The closing slash lands in a different place for each spelling: <a x="1" />
                    // leaves it as a pending name, <a x="1"/> at the end of the last value, and
                    // <a/> at the end of the element name.
                    if (pendingName == "/") {
                        selfClosing = true;
                    } else if (!pendingName.empty()) {
                        const std::string name = DecodeEntities(pendingName);
                        flush();
                        std::string& stored = element.attributes[name];
                        if (!stored.empty() && stored.back() == '/') {
                            stored = DecodeEntities(std::string_view(stored).substr(0, stored.size() - 1));
                            selfClosing = true;
                        }
                    } else if (!element.value.empty() && element.value.back() == '/') {
                        element.value.pop_back();
                        selfClosing = true;
                    }
                    if (selfClosing) {
                        const std::string closing = "</" + element.value + ">";
                        // Pushed in reverse because ReadChar takes from the back. The following
                        // call then reads "</a>" as an ordinary end tag, so callers get a start
                        // and an end token for a self-closing element too.
                        pushBack.insert(pushBack.end(), closing.rbegin(), closing.rend());
                    }
                    // Uses the name as written, before entities are decoded below; CloseEndTag
                    // compares the end tag's name in the same form.
                    section = section.empty() ? element.value : section + "/" + element.value;
                    openLines.push_back(tagLine);
                    complete = true;
                } else if (element.type == TOKEN_END) {
                    if (!CloseEndTag(element.value)) return false;
                    complete = true;
                } else {
                    Fail("Unexpected '>'");
                    return false;
                }
                continue;
            }
            if (element.type == TOKEN_START && element.value.empty() && ch == '/') {
                element.type = TOKEN_END;
                continue;
            }
            if (element.type == TOKEN_START && element.value.empty() && ch == '?') {
                element.type = TOKEN_INSTRUCTION;
                continue;
            }
            if (IsXmlSpace(c)) {
                // Whitespace before any content is ignored, so indentation between tags produces
                // no text tokens.
                if (!element.value.empty()) pendingSpace = true;
                // The comment state is entered at the whitespace that follows "!--"; the token
                // keeps "!--" as its value and its text goes to `instruction`.
                if (element.type == TOKEN_START && element.value == "!--") element.type = TOKEN_COMMENT;
                continue;
            }
            // The cast matters where char is signed: bytes from 128 up, as in UTF-8 text, would be
            // negative and rejected here.
            if (static_cast<unsigned char>(ch) <= 32) {
                Fail("Illegal Character");
                return false;
            }
            ordinary(ch);
        }

        element.value = DecodeEntities(element.value);
        if (tagLine > 0) lastTagLine = tagLine;
        // Starts over with fresh local state. A skipped comment still separates the text before it
        // from the text after it into two tokens.
        if (element.type == TOKEN_COMMENT && !allowComments) continue;
        return true;
    }
}

}  // namespace Kesto
