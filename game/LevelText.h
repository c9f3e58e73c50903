// The text of level and map files as the game reads it, shared by the board
// and the data checker: words separated by blanks, a lone "//" ending its
// line, quoted texts over lines, numbers in C's forms; each word's line is
// known, for the checker's reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kesto {

class LevelWords {
public:
    explicit LevelWords(std::string text) : text(std::move(text)) {}

    // The next word; false at the end. `line` (when given) receives the line
    // the word starts on, counted from 1.
    bool Next(std::string& word, int* line = nullptr);
    // The next word unless it starts an entry (which is then left for the
    // next call): false for such a word and at the end. A short entry then
    // spoils only itself, never the entry written after it.
    bool NextUnlessEntry(std::string& word, int* line = nullptr);
    // A text value: blanks skipped, then a quoted run up to the next quote,
    // else the next word. A quote left open ends before the first later line
    // that starts with an entry word (or at the end), and `unclosed` (when
    // given) is set: a forgotten quote costs its own value, never the entries
    // after it.
    bool Text(std::string& value, int* line = nullptr, bool* unclosed = nullptr);
    // After a Text() whose quote was left open: the line of the entry that
    // ended it, or 0 when the text ran to the end of the file.
    int OpenQuoteEndLine() const { return pos < text.size() ? lineNumber + 1 : 0; }
    // The words that start an entry of this kind of file.
    void SetEntryWords(std::vector<std::string> words) { entryWords = std::move(words); }
    // Whether `word` is one of the entry words.
    bool IsEntryWord(const std::string& word) const;

private:
    bool RawWord(std::string& word, int* line);
    void Advance(size_t to);
    // Where an open quote starting at `start` ends: its closing quote, or the
    // line end before an entry word's line, or the end of the text.
    size_t QuoteEnd(size_t start, bool& closed) const;

    std::string text;
    size_t pos = 0;
    int lineNumber = 1;
    std::vector<std::string> entryWords;
};

// The bytes of a file as text, with the CR of each CR LF dropped as a
// text-mode read does (files written on Windows keep no CR in their texts).
std::string LevelTextFromBytes(const uint8_t* bytes, size_t size);

// A whole word as decimal, "0x" hexadecimal or leading-0 octal within the
// int range; false for anything else.
bool ParseWholeNumber(const std::string& word, int& value);

}  // namespace Kesto
