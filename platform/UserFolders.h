// Where a program may keep per-user files: the settings folder
// ($XDG_CONFIG_HOME, default ~/.config) and the data folder ($XDG_DATA_HOME,
// default ~/.local/share). Relative or empty variables are ignored, as the
// XDG rules ask.
#pragma once

#include <string>
#include <string_view>

namespace Kesto {

class UserFolders {
public:
    // Without a trailing slash; "" when neither the variable nor $HOME is set.
    static std::string ConfigHome();
    static std::string DataHome();
    // `base` + "/" + a path written with '\' or '/' separators; empty, "." and
    // ".." components are dropped so a name can never climb out of `base`.
    static std::string Below(const std::string& base, std::string_view relative);
    // The folder exists and this process may create files in it.
    static bool IsWritableFolder(const std::string& path);
};

}  // namespace Kesto
