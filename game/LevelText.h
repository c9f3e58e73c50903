// The text of level and map files as the game reads it, shared by the board
// and the data checker: words separated by blanks, a lone "//" ending its
// line, quoted texts over lines, numbers in C's forms; each word's line is
// known, for the checker's reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Kesto {

class LevelWords {
public:
    explicit LevelWords(std::string text) : text(std::move(text)) {}

    // The next word; false at the end. `line` (when given) receives the line
    // the word starts on, counted from 1.
    bool Next(std::string& word, int* line = nullptr);
    // A text value: blanks skipped, then a quoted run up to the next quote
    // (or the end), else the next word.
    bool Text(std::string& value, int* line = nullptr);

private:
    bool RawWord(std::string& word, int* line);
    void Advance(size_t to);

    std::string text;
    size_t pos = 0;
    int lineNumber = 1;
};

// The bytes of a file as text, with the CR of each CR LF dropped as a
// text-mode read does (files written on Windows keep no CR in their texts).
std::string LevelTextFromBytes(const uint8_t* bytes, size_t size);

// A whole word as decimal, "0x" hexadecimal or leading-0 octal within the
// int range; false for anything else.
bool ParseWholeNumber(const std::string& word, int& value);

}  // namespace Kesto
