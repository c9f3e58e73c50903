// One token of an XML file as the parser hands it out: a start or end tag,
// a text run, a processing instruction or a comment. Owned by the caller and
// reused from call to call.
#pragma once

#include <map>
#include <string>

namespace Kesto {

/// Token types.
enum : int {
    TOKEN_NONE = 0,
    TOKEN_START = 1,
    TOKEN_END = 2,
    TOKEN_TEXT = 3,
    TOKEN_INSTRUCTION = 4,
    TOKEN_COMMENT = 5,
};

/// One token of an XML file as the parser hands it out: a start or end tag,
/// a text run, a processing instruction or a comment. Owned by the caller
/// and reused from call to call.
struct XMLToken {
    /// A TOKEN_ type.
    int type = TOKEN_NONE;
    /// The open-element path when the token began ("ResourceManifest/Resources").
    std::string section;
    /// Tag name, instruction target, "!--" for a comment, or the text of a run.
    std::string value;
    /// Comment text, or what follows an instruction's target; not entity-decoded.
    std::string instruction;
    /// Attribute names and their entity-decoded values.
    std::map<std::string, std::string> attributes;
};

}  // namespace Kesto
