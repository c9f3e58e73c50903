// A game's data checked the way the game reads it, for a --check switch:
// the resource manifest and every group through the real resource manager
// and the game's own bindings, each problem as "file:line: message", the
// form editors jump to. A game with more data of its own (levels, say)
// derives and adds its checks to Run().
#pragma once

#include "resources/ResourceManager.h"

#include <functional>
#include <string>
#include <vector>

namespace Kesto {

class Image;

/// A game's data checked the way the game reads it: the resource manifest
/// and each group through the real resource manager and the game's own
/// bindings, every problem as "file:line: message". Derive to add checks of
/// the game's own files (see KestoAppBase::MakeDataCheck()).
class DataCheck {
public:
    /// A resource group and the game's binding of it (true when every object
    /// it needs is there; the manager's error text says what is missing).
    struct Group {
        /// The group's id in the manifest.
        std::string name;
        /// The game's binding; may be empty.
        std::function<bool(ResourceManager*)> bind;
    };
    /// The manager each group is loaded with: it can also load one image of
    /// a group whose loading stopped at another record's error.
    class Manager : public ResourceManager {
    public:
        using ResourceManager::ResourceManager;
        /// The image record's picture, loaded now if it was not; null when
        /// there is no such record or it does not load.
        Image* LoadOneImage(const std::string& id);
    };

    /// Checks the manifest at `manifestFile` (relative to the working folder).
    explicit DataCheck(std::vector<Group> checkedGroups = {},
                       std::string manifestFile = "properties/resources.xml");
    virtual ~DataCheck() = default;
    DataCheck(const DataCheck&) = delete;
    DataCheck& operator=(const DataCheck&) = delete;

    /// Runs every check; the number of problems found.
    virtual int Run();
    /// One "file:line: message" per problem, in file and line order.
    const std::vector<std::string>& Problems() const { return problems; }
    /// Put before each file name (the data folder as seen from where the
    /// command was started, with its separator; "" for the working folder).
    std::string pathPrefix;
    /// The largest picture side the game loads (0: no limit).
    int maxPictureSide = 0;
    /// Called with each group's manager after the group loaded or stopped,
    /// before it is unloaded: a game's own checks of what was loaded.
    std::function<void(const std::string& group, Manager& manager)> onGroupLoaded;

protected:
    /// A problem of `file` (line 0 or less: the whole file, put on line 1).
    void Report(const std::string& file, int line, const std::string& message);
    /// A resource manager's error text ("... on Line N in File 'F'", or a
    /// font descriptor's "Font Descriptor Error in F ... on Line N:") as a
    /// problem of that file and line.
    void ReportResourceError(const std::string& text);
    /// The manifest and every group; a manifest that cannot be read is one problem.
    void CheckResources();
    /// Forgets what an earlier run found.
    void Clear();
    /// Sorts what was found into Problems(); their number.
    int Finish();

    /// The manifest's file name, as the game names it.
    std::string manifest;
    /// The groups and their bindings.
    std::vector<Group> groups;
    /// The manifest's text, once CheckResources() read it.
    std::string manifestText;

private:
    struct Problem {
        std::string file;
        int line;
        std::string message;
    };
    std::vector<Problem> found;
    std::vector<std::string> problems;
};

}  // namespace Kesto
