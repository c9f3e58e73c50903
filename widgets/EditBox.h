// A multi-line box the user types into: printable characters and Enter
// (stored as CR LF) are appended at the end, Backspace removes the last
// character (a CR LF as one). The text never grows past `maxLength` bytes.
// Text is UTF-8: typed characters come as the bytes of their UTF-8 form and
// are put together here, and Backspace removes a whole character.
// It wraps and scrolls as a TextView and keeps its last line in view while
// typing.
#pragma once

#include "base/Utf8Assembler.h"
#include "widgets/TextView.h"

namespace Kesto {

/// A multi-line box the user types into: printable characters and Enter
/// (stored as CR LF) are appended at the end, Backspace removes the last
/// character (a CR LF as one). The text never grows past `maxLength` bytes.
// Text is UTF-8: typed characters come as the bytes of their UTF-8 form and
// are put together here, and Backspace removes a whole character.
/// It wraps and scrolls as a TextView and keeps its last line in view.
class EditBox : public TextView {
public:
    /// The text may never grow past `longest` bytes.
    explicit EditBox(size_t longest) : maxLength(longest) {}

    /// Cut to `maxLength` bytes, last line in view.
    void SetText(const std::string& newText) override;
    void KeyChar(char c) override;
    void Draw(Graphics* g) override;

    /// The most bytes the text may hold.
    size_t maxLength;

private:
    void Append(const std::string& more);
    void AppendEach(const std::string& typed);
    void ShowEnd();
    Utf8Assembler typing;
};

}  // namespace Kesto
