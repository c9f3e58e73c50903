#include "app/DataCheck.h"

#include "app/KestoAppBase.h"
#include "base/StringUtil.h"
#include "graphics/DDImage.h"
#include "platform/FileSystem.h"
#include "resources/ResourceHost.h"
#include "sound/DSoundManager.h"
#include "sound/Mixer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace Kesto {

namespace {

// Errors are collected, not shown: the check reports them itself.
class CollectingHost : public ResourceHost {
public:
    void FatalErrorBox(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

// Control bytes (a NUL among them) written as \xNN: a message is printed
// whole, and a terminal shows it as it is.
std::string Printable(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += FormatText("\\x%02X", byte);
        } else {
            out += c;
        }
    }
    return out;
}

// A manifest larger than this is no manifest.
constexpr size_t kMaxManifestBytes = 16u << 20;

}  // namespace

Image* DataCheck::Manager::LoadOneImage(const std::string& id) {
    auto record = imageMap.find(id);
    if (record == imageMap.end()) return nullptr;
    if (record->second->image == nullptr && !LoadImageRecord(*record->second)) return nullptr;
    return record->second->image;
}

DataCheck::DataCheck(std::vector<Group> checkedGroups, std::string manifestFile)
    : manifest(std::move(manifestFile)), groups(std::move(checkedGroups)) {}

int DataCheck::Run() {
    Clear();
    CheckResources();
    return Finish();
}

void DataCheck::Clear() {
    found.clear();
    problems.clear();
}

void DataCheck::Report(const std::string& file, int line, const std::string& message) {
    // A problem of the whole file is put on its first line, where editors can go.
    found.push_back({file, std::max(line, 1), Printable(message)});
}

void DataCheck::ReportResourceError(const std::string& text) {
    std::string message = text;
    std::string file = FileSystem::NativePath(manifest);
    int line = 0;
    const std::string fontPrefix = "Font Descriptor Error in ";
    if (message.rfind(fontPrefix, 0) == 0) {
        // "Font Descriptor Error in F\r\nMESSAGE on Line N:\r\n\r\nCOMMAND"
        const size_t end = message.find_first_of("\r\n");
        file = message.substr(fontPrefix.size(), end - fontPrefix.size());
        std::string rest = end == std::string::npos ? "" : message.substr(end);
        const size_t start = rest.find_first_not_of("\r\n");
        rest = start == std::string::npos ? "" : rest.substr(start);
        const size_t stop = rest.find_first_of("\r\n");
        message = rest.substr(0, stop);
        const size_t at = message.rfind(" on Line ");
        if (at != std::string::npos) {
            line = std::atoi(message.c_str() + at + 9);
            message.erase(at);
        }
        if (!message.empty() && message.back() == ':') message.pop_back();
        Report(file, line, message);
        return;
    }
    const size_t in = message.rfind(" in File '");
    if (in != std::string::npos && message.back() == '\'') {
        file = message.substr(in + 10, message.size() - in - 11);
        message.erase(in);
    }
    const size_t at = message.rfind(" on Line ");
    if (at != std::string::npos) {
        line = std::atoi(message.c_str() + at + 9);
        message.erase(at);
    } else {
        // A file a record names that did not load: the manifest line naming it.
        const size_t colon = message.rfind(": ");
        const std::string named =
            colon == std::string::npos ? "" : GetFileNamePart(message.substr(colon + 2), false);
        if (!named.empty()) {
            int number = 1;
            size_t lineStart = 0;
            while (lineStart < manifestText.size()) {
                const size_t lineEnd = std::min(manifestText.find('\n', lineStart), manifestText.size());
                if (manifestText.substr(lineStart, lineEnd - lineStart).find(named) != std::string::npos) {
                    line = number;
                    break;
                }
                ++number;
                lineStart = lineEnd + 1;
            }
        }
    }
    Report(FileSystem::NativePath(file), line, message);
}

void DataCheck::CheckResources() {
    std::vector<uint8_t> bytes;
    bool cut = false;
    if (!FileSystem::ReadFile(manifest, bytes, kMaxManifestBytes, &cut)) {
        Report(FileSystem::NativePath(manifest), 1, "cannot be read");
        return;
    }
    manifestText.assign(bytes.begin(), bytes.end());
    // Each group gets a manager of its own: an error stops a manager's
    // loading, and every group is to be checked. Without groups named, every
    // group of the manifest at once ("" is all of them), with no bindings.
    const std::vector<Group> checked = groups.empty() ? std::vector<Group>{{"", nullptr}} : groups;
    for (const Group& group : checked) {
        CollectingHost host;
        DSoundManager sounds(std::make_shared<Mixer>(), nullptr);
        Manager manager(&host, &sounds);
        manager.maxPictureWidth = maxPictureSide;
        manager.maxPictureHeight = maxPictureSide;
        if (!manager.ReadManifest(manifest)) {
            ReportResourceError(manager.ErrorMessage());
            return;
        }
        const bool loaded = manager.LoadGroup(group.name);
        for (const std::string& error : host.errors) ReportResourceError(error);
        if (!loaded) {
            // A font's own error was reported above; its summary would say it twice.
            if (host.errors.empty() || manager.ErrorMessage().rfind("Failed to load font", 0) != 0) {
                ReportResourceError(manager.ErrorMessage());
            }
        } else if (group.bind && !group.bind(&manager)) {
            Report(FileSystem::NativePath(manifest), 0,
                   "group \"" + group.name + "\": " + manager.ErrorMessage());
        }
        if (onGroupLoaded) onGroupLoaded(group.name, manager);
        manager.UnloadGroup(group.name);
    }
}

int DataCheck::Finish() {
    std::stable_sort(found.begin(), found.end(), [](const Problem& a, const Problem& b) {
        return a.file != b.file ? a.file < b.file : a.line < b.line;
    });
    for (const Problem& problem : found) {
        const bool absolute = !problem.file.empty() && problem.file[0] == '/';
        problems.push_back((absolute ? "" : pathPrefix) + problem.file + ":" + std::to_string(problem.line) +
                           ": " + problem.message);
    }
    return static_cast<int>(problems.size());
}

std::unique_ptr<DataCheck> KestoAppBase::MakeDataCheck() {
    return std::make_unique<DataCheck>();
}

int KestoAppBase::CheckDataFolder(const std::string& folder) {
    // Names in the messages work from where the command was started: relative
    // to it when the data folder lies below it, else absolute.
    std::string prefix;
    {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path start = fs::current_path(error);
        const fs::path data = fs::absolute(folder, error).lexically_normal();
        const fs::path relative = data.lexically_relative(start);
        if (!relative.empty() && *relative.begin() != "..") {
            prefix = relative == "." ? "" : relative.generic_string() + "/";
        } else {
            prefix = data.generic_string();
            if (prefix.empty() || prefix.back() != '/') prefix += '/';
        }
    }
    if (!FileSystem::SetWorkingDirectory(folder)) {
        std::fprintf(stderr, "%s: cannot enter the data folder %s\n", DataFolderName().c_str(),
                     folder.c_str());
        return 1;
    }
    const std::unique_ptr<DataCheck> check = MakeDataCheck();
    check->pathPrefix = prefix;
    const int found = check->Run();
    for (const std::string& problem : check->Problems()) std::printf("%s\n", problem.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %d problem%s in %s\n", DataFolderName().c_str(), found, found == 1 ? "" : "s",
                 FileSystem::WorkingDirectory().c_str());
    return found > 0 ? 1 : 0;
}

}  // namespace Kesto
