// A multi-line box the user types into: printable characters and Enter
// (stored as CR LF) are appended at the end, Backspace removes the last
// character (a CR LF as one). The text never grows past `maxLength` bytes.
// It wraps and scrolls as a TextView and keeps its last line in view while
// typing.
#pragma once

#include "widgets/TextView.h"

namespace Kesto {

class EditBox : public TextView {
public:
    explicit EditBox(size_t maxLength) : maxLength(maxLength) {}

    void SetText(const std::string& newText) override;
    void KeyChar(char c) override;
    void Draw(Graphics* g) override;

    size_t maxLength;

private:
    void Append(const std::string& more);
    void ShowEnd();
};

}  // namespace Kesto
