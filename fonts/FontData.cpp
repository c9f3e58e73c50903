// The font descriptor language and the fixed-cell format.
//
//   Loading           Load, statement splitting, LoadFixedCell
//   Parsing           ParseValues
//   Values            Dereference and the As* conversions
//   Commands          RunCommand, Execute
#include "fonts/FontData.h"

#include "base/StringUtil.h"
#include "base/Utf8.h"
#include "graphics/MemoryImage.h"
#include "imagelib/ImageLib.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Kesto {

namespace {

// Thrown by Dereference for a name without a define; ends the command.
struct UndefinedName {
    // The name as the statement wrote it; RunCommand puts it in the "Unable to Dereference"
    // message.
    std::string name;
};

// The first character alone decides, so 0.5 is a literal while .5 is taken for the name of a
// define. Literals are never looked up.
bool IsLiteral(const std::string& token) {
    if (token.empty()) return false;
    const char c = token[0];
    return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '\'' || c == '"';
}

// Looks at the first character only: a token such as ab'c' does not count as quoted and keeps its
// quotes.
bool IsQuoted(const std::string& token) { return !token.empty() && (token[0] == '\'' || token[0] == '"'); }

// Every occurrence of the opening quote character goes, except that two in
// a row give one.
std::string StripQuotes(const std::string& token) {
    // Unquoted tokens come back unchanged. 'It''s' gives It's: the outer quotes go and the inner
    // pair leaves one. In a double-quoted token a single quote is ordinary text and stays.
    if (!IsQuoted(token)) return token;
    const char quote = token[0];
    std::string out;
    for (size_t i = 0; i < token.size(); ++i) {
        if (token[i] != quote) {
            out += token[i];
        } else if (i + 1 < token.size() && token[i + 1] == quote) {
            out += quote;
            ++i;
        }
    }
    return out;
}

// Null both for a null element and for a list, so callers need one test. The cast relies on
// isList, which the element constructors set to match the class.
const SingleDataElement* AsSingle(const DataElement* element) {
    return element != nullptr && !element->isList ? static_cast<const SingleDataElement*>(element) : nullptr;
}

// Converting an out-of-range double to int is undefined behaviour, so the limits are tested first
// and large values stop at INT_MIN or INT_MAX. The fraction is cut off: 127.5 gives 127.
int TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// fscanf-like readers for the fixed-cell widths file.
class TextReader {
public:
    // The file stays owned by the caller; LoadFixedCell closes it.
    explicit TextReader(std::FILE* f) : file(f) {}
    // Returns the first character that is not white space, already consumed, or EOF.
    int SkipBlanks() {
        int c;
        do {
            c = std::fgetc(file);
        } while (c != EOF && std::isspace(c));
        return c;
    }
    // Reads an optional sign and digits after any white space. On failure `value` keeps what it
    // had, which lets LoadFixedCell treat its first two numbers as optional.
    bool Integer(int& value) {
        int c = SkipBlanks();
        std::string digits;
        if (c == '-' || c == '+') {
            digits += static_cast<char>(c);
            c = std::fgetc(file);
        }
        // At most 12 characters are gathered, sign included, so the number always fits a long long
        // before it is clamped to int.
        while (c != EOF && std::isdigit(c) && digits.size() < 12) {
            digits += static_cast<char>(c);
            c = std::fgetc(file);
        }
        // The character that ended the number goes back, so the next read sees it: in "A 12B 7"
        // the B is still there to start the next pair.
        if (c != EOF) std::ungetc(c, file);
        // A lone sign, or something that is not a number, ends here.
        if (digits.empty() || !std::isdigit(static_cast<unsigned char>(digits.back()))) return false;
        const long long parsed = std::strtoll(digits.c_str(), nullptr, 10);
        value = static_cast<int>(std::clamp<long long>(parsed, INT_MIN, INT_MAX));
        return true;
    }

private:
    std::FILE* file;
};

}  // namespace

// Each character is drawn as itself until a character map or the fixed-cell case fallback changes
// an entry.
FontData::FontData() {
    for (int i = 0; i < 256; ++i) charMap[i] = static_cast<uint8_t>(i);
}

// Defined here because the owned images are only forward declared in the header, and unique_ptr
// needs the complete type to delete them.
FontData::~FontData() = default;

// --- Loading -----------------------------------------------------------------

void FontData::Error(const std::string& message) {
    if (app == nullptr) return;
    std::string text = errorPrefix + message;
    // Load fills currentStatement just before it runs a statement, so messages raised earlier
    // carry no line or statement.
    if (!currentStatement.empty()) text += " on " + currentStatement;
    app->FatalErrorBox(text);
}

bool FontData::Load(FontHost* host, const std::string& fileName) {
    if (initialized) return false;
    app = host;
    errorPrefix = "Font Descriptor Error in " + fileName + "\r\n";
    currentStatement.clear();
    std::FILE* file = FileSystem::Open(fileName, "rb");
    if (file == nullptr) return false;
    descriptorPath = fileName;

    // This loop follows quotes and escapes only to find the ';' that ends a statement. The text is
    // passed on with its quotes and backslashes, and ParseValues does the real splitting.
    std::string statement;
    int line = 1;
    bool inSingle = false;
    bool inDouble = false;
    bool atLineStart = true;  // at a statement start or after a newline
    bool ok = true;
    // Runs what has been gathered and resets the state for the next statement. Blank text is
    // skipped, so ";;" or empty lines after the last ';' do no harm.
    auto run = [&]() {
        const bool blank = std::all_of(statement.begin(), statement.end(),
                                       [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        if (!blank) {
            currentStatement = FormatText("Line %d:\r\n\r\n", line) + statement;
            ok = RunCommand(statement);
        }
        statement.clear();
        inSingle = inDouble = false;
        atLineStart = true;
    };

    int c;
    // `ok` is tested first, so reading stops as soon as a statement has failed.
    while (ok && (c = std::fgetc(file)) != EOF) {
        // Dropping carriage returns makes files with CRLF line ends read like those with plain
        // newlines, inside quotes too.
        if (c == '\r') continue;
        const bool quoted = inSingle || inDouble;
        // Indentation is dropped here, and only here does '#' start a comment. After other text on
        // the line, or inside quotes, '#' is an ordinary character.
        if (atLineStart && !quoted) {
            if (c == ' ' || c == '\t' || c == '\n') {
                if (c == '\n') ++line;
                continue;
            }
            atLineStart = false;
            if (c == '#') {
                while ((c = std::fgetc(file)) != EOF && c != '\n') {
                }
                // The comment's newline was consumed by the loop above, so it has to be counted
                // here.
                if (c == '\n') ++line;
                atLineStart = true;
                continue;
            }
        }
        if (c == '\n') {
            ++line;
            // The newline is kept because ParseValues separates on it; without it the last word of
            // one line and the first of the next would join.
            statement += '\n';
            // Inside quotes the next line is not a fresh start, so its leading blanks and any '#'
            // remain part of the text.
            if (!quoted) atLineStart = true;
            continue;
        }
        // Both characters are copied without looking at the second, so an escaped quote does not
        // close the text and an escaped ';' does not end the statement. The backslash stays for
        // ParseValues to remove.
        if (quoted && c == '\\') {
            statement += '\\';
            int next = std::fgetc(file);
            while (next == '\r') next = std::fgetc(file);
            if (next == EOF) break;
            if (next == '\n') ++line;
            statement += static_cast<char>(next);
            continue;
        }
        // Each kind of quote is plain text inside the other, so "it's" opens and closes once.
        if (c == '\'' && !inDouble) inSingle = !inSingle;
        if (c == '"' && !inSingle) inDouble = !inDouble;
        if (c == ';' && !inSingle && !inDouble) {
            run();
            continue;
        }
        statement += static_cast<char>(c);
    }
    // The last statement may lack its ';'. This run can fail as well, which is why `ok` is tested
    // again after the file is closed.
    if (ok) run();
    std::fclose(file);
    if (!ok) return false;
    initialized = true;
    return true;
}

// `layers` owns the layer and `layerMap` only points to it. Each layer is allocated separately, so
// the pointers stay valid when the vector grows.
FontLayer* FontData::NewLayer(const std::string& name) {
    layers.push_back(std::make_unique<FontLayer>(this));
    FontLayer* layer = layers.back().get();
    if (!layerMap.emplace(UpperCase(name), layer).second) Error("Layer Already Exists");
    return layer;
}

bool FontData::LoadFixedCell(MemoryImage* cellImage, const std::string& fileName) {
    if (initialized || cellImage == nullptr) return false;
    std::FILE* file = FileSystem::Open(fileName, "rb");
    if (file == nullptr) return false;
    descriptorPath = fileName;
    FontLayer* layer = NewLayer("");
    // The image is not entered in imageMap, since that map would delete it and the caller keeps
    // ownership.
    layer->image = cellImage;
    layer->height = cellImage->GetHeight();
    layer->ascent = cellImage->GetHeight();

    TextReader reader(file);
    int spaceWidth = 0;
    // The file starts with the width of the space and the ascent, then gives pairs of a character
    // and its width. The space needs its own number because SkipBlanks can never return a blank as
    // a pair's character.
    if (reader.Integer(spaceWidth)) layer->chars[' '].width = spaceWidth;
    int ascent = 0;
    if (reader.Integer(ascent)) layer->ascent = ascent;
    // Wider than int, so that adding up many widths cannot overflow.
    long long x = 0;
    const int imageWidth = cellImage->GetWidth();
    const int imageHeight = cellImage->GetHeight();
    for (;;) {
        // One byte is one character, so the format covers 256 of them. "20 16 A 8 B 10" gives a
        // space of 20, an ascent of 16, A at x 0 with width 8 and B at x 8 with width 10.
        const int c = reader.SkipBlanks();
        int width = 0;
        // The end of the file, or a character with no number after it, ends the list; glyphs read
        // so far are kept.
        if (c == EOF || !reader.Integer(width)) break;
        GlyphData& glyph = layer->chars[static_cast<uint8_t>(c)];
        glyph.width = width;
        // The cell is kept inside the image, whatever the file claims.
        const long long left = std::clamp<long long>(x, 0, imageWidth);
        // With an image 100 wide, a glyph at x 95 with width 10 gets a cell of 5 pixels, while
        // glyph.width stays 10. A negative width counts as 0 for the cell and for the next
        // position.
        const long long right = std::clamp<long long>(x + std::max(width, 0), 0, imageWidth);
        glyph.glyphRect = Rect(static_cast<int>(left), 0, static_cast<int>(right - left), imageHeight);
        x += std::max(width, 0);
    }
    std::fclose(file);

    // A letter of width 0 counts as absent and borrows its other case: with capitals only, 'a' is
    // drawn as 'A'. When both or neither have a width, each keeps its own entry.
    for (int upper = 'A'; upper <= 'Z'; ++upper) {
        const int lower = upper - 'A' + 'a';
        if (layer->chars[upper].width == 0 && layer->chars[lower].width != 0)
            charMap[upper] = static_cast<uint8_t>(lower);
        else if (layer->chars[lower].width == 0 && layer->chars[upper].width != 0)
            charMap[lower] = static_cast<uint8_t>(upper);
    }
    initialized = true;
    return true;
}

// --- Parsing -----------------------------------------------------------------

bool FontData::ParseValues(const std::string& text, ListDataElement& list, bool inList, size_t& position) {
    // Quotes do not end a token, so a'b c' is a single value, blank included.
    std::string token;
    bool inSingle = false;
    bool inDouble = false;
    // Empty tokens are dropped, so several separators in a row, or a comma after a list, add no
    // item.
    auto flush = [&]() {
        if (!token.empty()) list.children.push_back(std::make_unique<SingleDataElement>(token));
        token.clear();
    };
    // `position` is shared with the nested calls: a call for an inner list stops just past its ')'
    // and the outer one goes on from there. "x (1, (2 3))" gives x and a list of 1 and a list of 2
    // and 3.
    while (position < text.size()) {
        const char c = text[position++];
        // Tested before quotes and separators, so the escaped character joins the token whatever
        // it is. This holds outside quotes too.
        if (c == '\\') {
            if (position < text.size()) token += text[position++];
            continue;
        }
        if (c == '\'' && !inDouble) {
            inSingle = !inSingle;
            token += c;
            continue;
        }
        if (c == '"' && !inSingle) {
            inDouble = !inDouble;
            token += c;
            continue;
        }
        if (inSingle || inDouble) {
            token += c;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == ',') {
            flush();
        } else if (c == '(') {
            // A list must be set apart from the word before it: "a (b)" is two values, "a(b)" is
            // an error.
            if (!token.empty()) {
                Error("Unexpected List Start");
                return false;
            }
            auto child = std::make_unique<ListDataElement>();
            // The inner call has already reported the error, so it is only passed up.
            if (!ParseValues(text, *child, true, position)) return false;
            list.children.push_back(std::move(child));
        } else if (c == ')') {
            if (!inList) {
                Error("Unexpected List End");
                return false;
            }
            // The last item has no separator after it and would be lost without this flush.
            flush();
            return true;
        } else {
            token += c;
        }
    }
    // The text has run out. An open quote is reported before an open list, because a quote left
    // open also swallows the ')' that would have closed the list.
    if (inSingle) {
        Error("Unterminated Single Quotes");
        return false;
    }
    if (inDouble) {
        Error("Unterminated Double Quotes");
        return false;
    }
    if (inList) {
        Error("Unterminated List");
        return false;
    }
    flush();
    return true;
}

// --- Values ------------------------------------------------------------------

DataElement* FontData::FindDefine(const std::string& name) {
    // The define stays owned by the map; defining the same name again deletes it, so the pointer
    // must not be kept across statements.
    auto found = defines.find(UpperCase(name));
    return found == defines.end() ? nullptr : found->second.get();
}

// Nested lists are written by recursion, for example "(a, (1, 2))". Null gives an empty string.
std::string FontData::ElementToString(const DataElement* element) {
    if (element == nullptr) return {};
    if (!element->isList) return static_cast<const SingleDataElement*>(element)->value;
    std::string out = "(";
    const auto& children = static_cast<const ListDataElement*>(element)->children;
    for (size_t i = 0; i < children.size(); ++i) {
        if (i > 0) out += ", ";
        out += ElementToString(children[i].get());
    }
    return out + ")";
}

FontLayer* FontData::GetLayer(const DataElement* element) {
    const SingleDataElement* single = AsSingle(element);
    if (single == nullptr) return nullptr;
    // The token is compared as written, quotes included and without looking at defines, so a layer
    // must be named just as it was created.
    auto found = layerMap.find(UpperCase(single->value));
    if (found == layerMap.end()) {
        Error("Undefined Layer");
        return nullptr;
    }
    return found->second;
}

// Builds a new list with each name replaced by its value and the quotes removed; `list` is left as
// it is. A define's value is not looked up again, since lists were resolved when they were
// defined.
std::unique_ptr<ListDataElement> FontData::Dereference(const ListDataElement& list) {
    auto out = std::make_unique<ListDataElement>();
    for (const auto& child : list.children) {
        if (child->isList) {
            out->children.push_back(Dereference(static_cast<const ListDataElement&>(*child)));
            continue;
        }
        const std::string& token = static_cast<const SingleDataElement&>(*child).value;
        if (token.empty()) continue;
        if (IsQuoted(token)) {
            out->children.push_back(std::make_unique<SingleDataElement>(StripQuotes(token)));
        } else if (IsLiteral(token)) {
            out->children.push_back(std::make_unique<SingleDataElement>(token));
        } else {
            DataElement* define = FindDefine(token);
            // The exception leaves all nested lists and conversions at once; RunCommand turns it
            // into an error message.
            if (define == nullptr) throw UndefinedName{token};
            // Defines keep their quotes; a name stands for the value.
            if (define->isList)
                out->children.emplace_back(define->Duplicate());
            else
                out->children.push_back(std::make_unique<SingleDataElement>(
                    StripQuotes(static_cast<const SingleDataElement*>(define)->value)));
        }
    }
    return out;
}

// No define is looked up for a single number; names stand for numbers only inside lists, where
// Dereference replaces them.
bool FontData::AsInt(const DataElement* element, int& value) {
    const SingleDataElement* single = AsSingle(element);
    return single != nullptr && ParseInteger(single->value, value);
}

bool FontData::AsText(const DataElement* element, std::string& text) {
    const SingleDataElement* single = AsSingle(element);
    if (single == nullptr) return false;
    // Unlike in a list, a name without a define is not an error here but stands for itself, so a
    // file name can be given without quotes. Quoted text is never taken for a define.
    if (const DataElement* define = FindDefine(single->value); define != nullptr && !IsLiteral(single->value)) {
        const SingleDataElement* value = AsSingle(define);
        if (value == nullptr) return false;
        text = StripQuotes(value->value);
        return true;
    }
    text = StripQuotes(single->value);
    return true;
}

// There are three outcomes: a list owned by the caller, null for a value that is no list, and an
// UndefinedName exception for an unknown name.
std::unique_ptr<ListDataElement> FontData::AsList(const DataElement* element) {
    if (element == nullptr) return nullptr;
    if (element->isList) return Dereference(static_cast<const ListDataElement&>(*element));
    const std::string& token = static_cast<const SingleDataElement*>(element)->value;
    if (IsLiteral(token)) return nullptr;
    DataElement* define = FindDefine(token);
    if (define == nullptr) throw UndefinedName{token};
    if (!define->isList) return nullptr;
    // The stored list is already resolved, so a copy is enough, and changing it leaves the define
    // alone.
    return std::unique_ptr<ListDataElement>(static_cast<ListDataElement*>(define->Duplicate()));
}

bool FontData::AsTextList(const DataElement* element, std::vector<std::string>& texts) {
    std::unique_ptr<ListDataElement> list = AsList(element);
    if (!list) return false;
    texts.clear();
    for (const auto& child : list->children) {
        const SingleDataElement* single = AsSingle(child.get());
        // A nested list fails the whole conversion. `texts` may then be partly filled, so callers
        // use it only after true.
        if (single == nullptr) return false;
        texts.push_back(single->value);
    }
    return true;
}

bool FontData::AsIntList(const DataElement* element, std::vector<int>& values) {
    std::vector<std::string> texts;
    if (!AsTextList(element, texts)) return false;
    values.clear();
    for (const std::string& text : texts) {
        int value = 0;
        if (!ParseInteger(text, value)) return false;
        values.push_back(value);
    }
    return true;
}

bool FontData::AsNumberList(const DataElement* element, std::vector<double>& values) {
    std::vector<std::string> texts;
    if (!AsTextList(element, texts)) return false;
    values.clear();
    for (const std::string& text : texts) {
        double value = 0;
        if (!ParseDecimal(text, value)) return false;
        values.push_back(value);
    }
    return true;
}

// Returns true even when some items have the wrong length. `allValid` is only ever cleared, so
// callers set it to true first and can collect the result of several calls in it.
bool FontData::AsCharList(const DataElement* element, size_t length, std::vector<std::u32string>& items,
                          bool& allValid) {
    std::vector<std::string> texts;
    if (!AsTextList(element, texts)) return false;
    items.clear();
    for (const std::string& text : texts) {
        items.push_back(DecodeText(text));
        if (items.back().size() != length) {
            allValid = false;
            // The empty item keeps its place, so that index i still matches the value at i in the
            // parallel list.
            items.back().clear();
        }
    }
    return true;
}

// --- Commands ----------------------------------------------------------------

bool FontData::RunCommand(const std::string& statement) {
    ListDataElement values;
    size_t position = 0;
    if (!ParseValues(statement, values, false, position)) return false;
    // Text made up of separators alone holds no command and counts as success.
    if (values.children.empty()) return true;
    const SingleDataElement* name = AsSingle(values.children[0].get());
    if (name == nullptr) {
        Error("Missing Command");
        return false;
    }
    // The elements are moved, so `values` holds nulls from index 1 on and is not used again.
    Params params;
    for (size_t i = 1; i < values.children.size(); ++i) params.push_back(std::move(values.children[i]));
    try {
        return Execute(UpperCase(name->value), params);
    } catch (const UndefinedName& undefined) {
        Error("Unable to Dereference \"" + undefined.name + "\"");
        return false;
    }
}

bool FontData::Execute(const std::string& command, const Params& params) {
    struct Signature {
        const char* name;
        size_t parameters;
    };
    // The counts leave out the command name. A new command needs an entry here and a branch below;
    // with the entry alone it reaches the final "Invalid Paramater Type".
    static const Signature signatures[] = {
        {"DEFINE", 2},
        {"CREATEHORZSPANRECTLIST", 3},
        {"SETDEFAULTPOINTSIZE", 1},
        {"SETCHARMAP", 2},
        {"CREATELAYER", 1},
        {"CREATELAYERFROM", 2},
        {"LAYERREQUIRETAGS", 2},
        {"LAYEREXCLUDETAGS", 2},
        {"LAYERPOINTRANGE", 3},
        {"LAYERSETPOINTSIZE", 2},
        {"LAYERSETIMAGE", 2},
        {"LAYERSETDRAWMODE", 2},
        {"LAYERSETCOLORMULT", 2},
        {"LAYERSETCOLORADD", 2},
        {"LAYERSETASCENT", 2},
        {"LAYERSETASCENTPADDING", 2},
        {"LAYERSETLINESPACINGOFFSET", 2},
        {"LAYERSETOFFSET", 2},
        {"LAYERSETCHARWIDTHS", 3},
        {"LAYERSETSPACING", 2},
        {"LAYERSETIMAGEMAP", 3},
        {"LAYERSETCHAROFFSETS", 3},
        {"LAYERSETKERNINGPAIRS", 3},
        {"LAYERSETBASEORDER", 2},
        {"LAYERSETCHARORDERS", 3},
    };
    const Signature* signature = nullptr;
    for (const Signature& s : signatures) {
        if (command == s.name) signature = &s;
    }
    if (signature == nullptr) {
        Error("Unknown Command");
        return false;
    }
    if (params.size() != signature->parameters) {
        Error("Invalid Number of Parameters");
        return false;
    }
    // These helpers return false so that a branch can report and leave in one statement.
    auto invalid = [this]() {
        Error("Invalid Paramater Type");
        return false;
    };
    auto mismatch = [this]() {
        Error("List Size Mismatch");
        return false;
    };
    // Every signature has at least one parameter, so the first exists. The count was checked
    // above, so a branch may use p1 and p2 as far as its signature goes.
    const DataElement* p0 = params[0].get();
    const DataElement* p1 = params.size() > 1 ? params[1].get() : nullptr;
    const DataElement* p2 = params.size() > 2 ? params[2].get() : nullptr;

    if (command == "DEFINE") {
        const SingleDataElement* name = AsSingle(p0);
        // A literal cannot serve as a name, because lookups skip literals and the define could not
        // be reached.
        if (name == nullptr || IsLiteral(name->value)) return invalid();
        std::unique_ptr<DataElement> value;
        if (p1->isList) {
            // Names inside the list are resolved now, so redefining one of them later does not
            // change this value.
            value = Dereference(static_cast<const ListDataElement&>(*p1));
        } else if (DataElement* existing = FindDefine(static_cast<const SingleDataElement*>(p1)->value);
                   existing != nullptr && !IsLiteral(static_cast<const SingleDataElement*>(p1)->value)) {
            // A name that is already defined gives a copy of its value; another single token is
            // stored as written, quotes included.
            value.reset(existing->Duplicate());
        } else {
            value.reset(p1->Duplicate());
        }
        // The new value is complete before the old one is deleted, so a name can be defined from
        // its own earlier value.
        defines[UpperCase(name->value)] = std::move(value);
        return true;
    }
    if (command == "CREATEHORZSPANRECTLIST") {
        const SingleDataElement* name = AsSingle(p0);
        std::vector<int> rect;
        std::vector<int> widths;
        if (name == nullptr || !AsIntList(p1, rect) || rect.size() != 4 || !AsIntList(p2, widths)) return invalid();
        auto list = std::make_unique<ListDataElement>();
        // Lays cells side by side from the rectangle's left edge, all with its top and height.
        // (10, 5, 20, 16) with widths (8, 12) gives (10, 5, 8, 16) and (18, 5, 12, 16), the four
        // numbers per character that LAYERSETIMAGEMAP takes.
        long long x = rect[0];
        for (int width : widths) {
            auto item = std::make_unique<ListDataElement>();
            for (long long v : {x, static_cast<long long>(rect[1]), static_cast<long long>(width),
                                static_cast<long long>(rect[3])})
                item->children.push_back(std::make_unique<SingleDataElement>(std::to_string(v)));
            list->children.push_back(std::move(item));
            x += width;
        }
        defines[UpperCase(name->value)] = std::move(list);
        return true;
    }
    if (command == "SETDEFAULTPOINTSIZE") {
        if (!AsInt(p0, defaultPointSize)) return invalid();
        return true;
    }
    if (command == "SETCHARMAP") {
        std::vector<std::u32string> from;
        std::vector<std::u32string> to;
        bool allValid = true;
        if (!AsCharList(p0, 1, from, allValid) || !AsCharList(p1, 1, to, allValid)) return invalid();
        if (from.size() != to.size()) return mismatch();
        for (size_t i = 0; i < from.size(); ++i) {
            if (from[i].size() != 1 || to[i].size() != 1) continue;
            if (from[i][0] < 256 && to[i][0] < 256) {
                charMap[from[i][0]] = static_cast<uint8_t>(to[i][0]);
                // MapCharacter looks in wideCharMap first, so an older entry there would hide the
                // one just set.
                wideCharMap.erase(from[i][0]);
            } else {
                wideCharMap[from[i][0]] = to[i][0];
            }
        }
        // Valid pairs have been applied by now, but one bad item still fails the statement. The
        // other character commands end the same way.
        return allValid || invalid();
    }
    if (command == "CREATELAYER") {
        const SingleDataElement* name = AsSingle(p0);
        if (name == nullptr) return invalid();
        NewLayer(name->value);
        return true;
    }
    if (command == "CREATELAYERFROM") {
        const SingleDataElement* name = AsSingle(p0);
        if (name == nullptr) return invalid();
        // The source is looked up before the new layer is made, so an unknown source adds no
        // layer. The new layer takes over the settings made up to this statement.
        FontLayer* source = GetLayer(p1);
        if (source == nullptr) return invalid();
        const FontLayer copy = *source;
        *NewLayer(name->value) = copy;
        return true;
    }

    // Every other command works on a layer.
    FontLayer* layer = GetLayer(p0);
    if (layer == nullptr) return invalid();

    if (command == "LAYERREQUIRETAGS" || command == "LAYEREXCLUDETAGS") {
        std::vector<std::string> tags;
        if (!AsTextList(p1, tags)) return invalid();
        auto& target = command == "LAYERREQUIRETAGS" ? layer->requiredTags : layer->excludedTags;
        // Tags are added to those of earlier statements, in upper case.
        for (const std::string& tag : tags) target.push_back(UpperCase(tag));
        return true;
    }
    if (command == "LAYERPOINTRANGE") {
        int smallest = 0;
        int largest = 0;
        // Both numbers are read before either is stored, so a bad second one leaves the range
        // unchanged.
        if (!AsInt(p1, smallest) || !AsInt(p2, largest)) return invalid();
        layer->smallestSize = smallest;
        layer->largestSize = largest;
        return true;
    }
    if (command == "LAYERSETIMAGE") {
        std::string file;
        if (!AsText(p1, file)) return invalid();
        // The path is relative to the descriptor's folder and also serves as the cache key, so
        // layers naming the same file share one image.
        const std::string path = ResolveRelativePath(DirectoryPart(descriptorPath, false), file);
        auto found = imageMap.find(path);
        if (found == imageMap.end()) {
            // Without a host, a plain FontHost does the loading; it is needed only for this call.
            FontHost fallback;
            MemoryImage* image = (app != nullptr ? app : &fallback)->LoadImageFile(path);
            if (image == nullptr) {
                Error("Failed to Load Image");
                return false;
            }
            (void)image->Palletize();
            // The map takes ownership here, and layers hold bare pointers into it.
            found = imageMap.emplace(path, std::unique_ptr<MemoryImage>(image)).first;
        }
        layer->image = found->second.get();
        return true;
    }
    if (command == "LAYERSETDRAWMODE") {
        int mode = 0;
        if (!AsInt(p1, mode) || (mode != 0 && mode != 1)) return invalid();
        layer->drawMode = mode;
        return true;
    }
    if (command == "LAYERSETCOLORMULT" || command == "LAYERSETCOLORADD") {
        std::vector<double> channels;
        if (!AsNumberList(p1, channels) || channels.size() != 4) return invalid();
        // Channels are fractions of 255: 1 gives 255 and 0.5 gives 127. They are not limited to
        // that range here, so 2 gives 510.
        Color color(TruncateToInt(channels[0] * 255), TruncateToInt(channels[1] * 255),
                    TruncateToInt(channels[2] * 255), TruncateToInt(channels[3] * 255));
        (command == "LAYERSETCOLORMULT" ? layer->colorMult : layer->colorAdd) = color;
        return true;
    }
    struct IntField {
        const char* name;
        int FontLayer::*field;
    };
    // Commands that only store one integer share a loop through pointers to members; a further one
    // needs a row here and a signature above.
    static const IntField intFields[] = {
        {"LAYERSETPOINTSIZE", &FontLayer::pointSize},
        {"LAYERSETASCENT", &FontLayer::ascent},
        {"LAYERSETASCENTPADDING", &FontLayer::ascentPadding},
        {"LAYERSETLINESPACINGOFFSET", &FontLayer::lineSpacingOffset},
        {"LAYERSETSPACING", &FontLayer::spacing},
        {"LAYERSETBASEORDER", &FontLayer::baseOrder},
    };
    for (const IntField& f : intFields) {
        if (command != f.name) continue;
        int value = 0;
        if (!AsInt(p1, value)) return invalid();
        layer->*f.field = value;
        return true;
    }
    if (command == "LAYERSETOFFSET") {
        std::vector<int> point;
        if (!AsIntList(p1, point) || point.size() != 2) return invalid();
        layer->offset = Point(point[0], point[1]);
        return true;
    }
    if (command == "LAYERSETCHARWIDTHS" || command == "LAYERSETCHARORDERS") {
        std::vector<std::u32string> chars;
        std::vector<int> values;
        bool allValid = true;
        if (!AsCharList(p1, 1, chars, allValid) || !AsIntList(p2, values)) return invalid();
        // Checked before the first glyph is touched, so lists of unequal length change nothing.
        if (chars.size() != values.size()) return mismatch();
        const bool widths = command == "LAYERSETCHARWIDTHS";
        for (size_t i = 0; i < chars.size(); ++i) {
            if (chars[i].size() != 1) continue;
            GlyphData& glyph = layer->GlyphToSet(chars[i][0]);
            (widths ? glyph.width : glyph.order) = values[i];
        }
        return allValid || invalid();
    }
    if (command == "LAYERSETKERNINGPAIRS") {
        std::vector<std::u32string> pairs;
        std::vector<int> values;
        bool allValid = true;
        if (!AsCharList(p1, 2, pairs, allValid) || !AsIntList(p2, values)) return invalid();
        if (pairs.size() != values.size()) return mismatch();
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (pairs[i].size() != 2) continue;
            // Kerning is kept in one signed byte made from the low eight bits: -3 stays -3, and
            // values from -128 to 127 are unchanged.
            const auto kern = static_cast<int8_t>(static_cast<uint8_t>(values[i] & 0xFF));
            const char32_t first = pairs[i][0], second = pairs[i][1];
            if (first < 256 && second < 256)
                layer->chars[first].kernAdjust[second] = kern;
            else
                layer->wideKerning[{first, second}] = kern;
        }
        return allValid || invalid();
    }
    if (command == "LAYERSETCHAROFFSETS" || command == "LAYERSETIMAGEMAP") {
        const bool imageMapCommand = command == "LAYERSETIMAGEMAP";
        // The rectangles are checked against the image's size, so LAYERSETIMAGE has to come before
        // LAYERSETIMAGEMAP.
        if (imageMapCommand && layer->image == nullptr) {
            Error("Layer image not set");
            return false;
        }
        std::vector<std::u32string> chars;
        bool allValid = true;
        if (!AsCharList(p1, 1, chars, allValid)) return invalid();
        std::unique_ptr<ListDataElement> items = AsList(p2);
        if (!items) return invalid();
        if (chars.size() != items->children.size()) return mismatch();
        const size_t wanted = imageMapCommand ? 4 : 2;
        for (size_t i = 0; i < chars.size(); ++i) {
            std::vector<int> values;
            // An item of the wrong form fails the statement even when its character is invalid.
            // Glyphs handled before it keep their new values.
            if (!AsIntList(items->children[i].get(), values) || values.size() != wanted) return invalid();
            if (chars[i].size() != 1) continue;
            GlyphData& glyph = layer->GlyphToSet(chars[i][0]);
            if (!imageMapCommand) {
                glyph.offset = Point(values[0], values[1]);
                continue;
            }
            // The sums are made in long long, so large numbers cannot wrap past the test. In an
            // image 64 wide, x 60 with width 4 just fits and width 5 does not.
            const long long x = values[0], y = values[1], w = values[2], h = values[3];
            if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > layer->image->GetWidth() ||
                y + h > layer->image->GetHeight()) {
                Error("Image rectangle out of bounds");
                return false;
            }
            glyph.glyphRect = Rect(values[0], values[1], values[2], values[3]);
        }
        if (imageMapCommand) {
            // The height is worked out again over all glyphs of the layer, not just those set
            // here. A rectangle 20 high with an offset of 3 counts as 23. LAYERSETCHAROFFSETS does
            // not do this, so offsets count only if they are set before the image map.
            long long tallest = 0;
            for (const GlyphData& glyph : layer->chars)
                tallest = std::max(tallest, static_cast<long long>(glyph.glyphRect.height) + glyph.offset.y);
            for (const auto& [c, glyph] : layer->wideChars)
                tallest = std::max(tallest, static_cast<long long>(glyph.glyphRect.height) + glyph.offset.y);
            layer->height = static_cast<int>(std::min<long long>(tallest, INT_MAX));
        }
        return allValid || invalid();
    }
    return invalid();
}

}  // namespace Kesto
