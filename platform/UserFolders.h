// Where a program keeps per-user settings: $XDG_CONFIG_HOME, default
// ~/.config (a relative or empty variable is ignored, as the XDG rules ask).
#pragma once

#include <string>
#include <string_view>

namespace Kesto {

/// Where a program keeps per-user settings: $XDG_CONFIG_HOME, default
/// ~/.config (a relative or empty variable is ignored).
class UserFolders {
public:
    /// Without a trailing slash; "" when neither the variable nor $HOME is set.
    static std::string ConfigHome();
    /// `base` + "/" + a path written with `\` or '/' separators; empty, "." and
    /// ".." components are dropped so a name can never climb out of `base`.
    static std::string Below(const std::string& base, std::string_view relative);
};

}  // namespace Kesto
