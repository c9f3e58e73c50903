/*
 * Splits level text into words and quoted values while counting lines, and converts file bytes and
 * numbers for that reader. All reading moves one shared position forward, except that
 * NextUnlessEntry() steps back when it meets an entry word. SetEntryWords() must come first for
 * that and for ending open quotes early; without it no word counts as an entry.
 */
#include "game/LevelText.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace Kesto {

namespace {
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace

void LevelWords::Advance(size_t to) {
    for (; pos < to; ++pos) {
        if (text[pos] == '\n') ++lineNumber;
    }
}

bool LevelWords::Next(std::string& word, int* line) {
    for (;;) {
        if (!RawWord(word, line)) return false;
        // Only a lone "//" starts a comment; "//x" is an ordinary word. The skip stops on the
        // newline, so RawWord() still counts it.
        if (word != "//") return true;
        while (pos < text.size() && text[pos] != '\n') ++pos;
    }
}

bool LevelWords::NextUnlessEntry(std::string& word, int* line) {
    const size_t startPos = pos;
    const int startLine = lineNumber;
    if (!Next(word, line)) return false;
    if (!IsEntryWord(word)) return true;
    // Position and line go back together, or later line numbers would be wrong.
    pos = startPos;
    lineNumber = startLine;
    return false;
}

bool LevelWords::IsEntryWord(const std::string& word) const {
    return std::find(entryWords.begin(), entryWords.end(), word) != entryWords.end();
}

size_t LevelWords::QuoteEnd(size_t start, bool& closed) const {
    for (size_t at = start; at < text.size(); ++at) {
        if (text[at] == '"') {
            closed = true;
            return at;
        }
        if (text[at] != '\n') continue;
        // Blank lines are not jumped over: the scan stops at their newline and the outer loop
        // tries again from there. The newline returned therefore lies directly before the entry's
        // line, which is why OpenQuoteEndLine() adds just 1.
        size_t wordStart = at + 1;
        while (wordStart < text.size() && IsSpace(text[wordStart]) && text[wordStart] != '\n') ++wordStart;
        size_t wordEnd = wordStart;
        while (wordEnd < text.size() && !IsSpace(text[wordEnd])) ++wordEnd;
        if (wordEnd > wordStart && IsEntryWord(text.substr(wordStart, wordEnd - wordStart))) {
            closed = false;
            return at;
        }
    }
    closed = false;
    return text.size();
}

bool LevelWords::Text(std::string& value, int* line, bool* unclosed) {
    if (unclosed != nullptr) *unclosed = false;
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos < text.size() && text[pos] == '"') {
        if (line != nullptr) *line = lineNumber;
        const size_t start = pos + 1;
        bool closed = false;
        const size_t end = QuoteEnd(start, closed);
        value = text.substr(start, end - start);
        // A closing quote is stepped over; an open one stops on the newline, still uncounted.
        Advance(closed ? end + 1 : end);
        if (unclosed != nullptr) *unclosed = !closed;
        return true;
    }
    return RawWord(value, line);
}

bool LevelWords::RawWord(std::string& word, int* line) {
    while (pos < text.size() && IsSpace(text[pos])) Advance(pos + 1);
    if (pos >= text.size()) return false;
    if (line != nullptr) *line = lineNumber;
    const size_t start = pos;
    while (pos < text.size() && !IsSpace(text[pos])) ++pos;
    word = text.substr(start, pos - start);
    return true;
}

std::string LevelTextFromBytes(const uint8_t* bytes, size_t size) {
    std::string text;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n') continue;
        text += static_cast<char>(bytes[i]);
    }
    return text;
}

bool ParseWholeNumber(const std::string& word, int& value) {
    if (word.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // Base 0 reads "0x10" as 16 and "010" as 8. The end check refuses "12x", and value is left
    // alone on failure.
    const long long parsed = std::strtoll(word.c_str(), &end, 0);
    if (end == word.c_str() || *end != '\0' || errno == ERANGE || parsed > INT_MAX || parsed < INT_MIN) return false;
    value = static_cast<int>(parsed);
    return true;
}

}  // namespace Kesto
