// Live reloading of what the manifest describes: a changed file is loaded
// again into the objects already handed out, so every holder sees it at
// once, and a file that does not load leaves the old object in use.
#include "resources/ResourceManager.h"

#include "base/StringUtil.h"
#include "fonts/FontData.h"
#include "fonts/FontHost.h"
#include "fonts/ImageFont.h"
#include "graphics/DDImage.h"
#include "imagelib/ImageLib.h"
#include "platform/FileSystem.h"
#include "sound/SoundFile.h"
#include "sound/SoundManager.h"

#include <unistd.h>

#include <algorithm>
#include <memory>

namespace Kesto {

namespace {

std::string WithoutExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

// Whether a record's file name (as the manifest writes it: '\' or '/',
// extension optional) names `file`; with `companions` also the alpha
// companions "_name" and "name_" that an image is merged with.
bool NamesFile(const std::string& recordPath, const std::string& file, bool companions) {
    if (recordPath.empty() || recordPath[0] == '!') return false;
    const std::string named = FileSystem::NativePath(recordPath);
    if (named == file) return true;
    const std::string stem = WithoutExtension(file);
    const std::string namedStem = WithoutExtension(named);
    if (named == stem || namedStem == stem) return true;
    if (!companions) return false;
    const std::string folder = DirectoryPart(namedStem, true);
    const std::string name = GetFileNamePart(namedStem, false);
    return stem == folder + "_" + name || stem == namedStem + "_";
}

// "<file>:<line>: <message>", the form editors jump to; a whole-file problem
// is on line 1.
std::string Problem(const std::string& file, int line, const std::string& message) {
    return FormatText("%s:%d: %s", file.c_str(), line > 0 ? line : 1, message.c_str());
}

// A loading error without the manifest place it carries: a reload's problem
// is placed at the file that changed.
std::string WithoutPlace(const std::string& error) {
    const size_t on = error.find(" on Line ");
    const size_t in = error.find(" in File '");
    return error.substr(0, std::min(on, in));
}

// A manifest error "<text> on Line <n> in File '<f>'" as a problem.
std::string ManifestProblem(const std::string& file, const std::string& error) {
    std::string message = error;
    int line = 1;
    const size_t on = message.find(" on Line ");
    if (on != std::string::npos) {
        line = std::atoi(message.c_str() + on + 9);
        message.resize(on);
    }
    return Problem(FileSystem::NativePath(file), line, message);
}

// Fonts report their descriptor errors to their host's error box; a reload
// collects them instead, so a broken descriptor never stops the game.
class CollectingHost : public FontHost {
public:
    explicit CollectingHost(FontHost& real) : real(real) {}
    MemoryImage* LoadImageFile(const std::string& path) override { return real.LoadImageFile(path); }
    MemoryImage* CopyImage(MemoryImage* image) override { return real.CopyImage(image); }
    void FatalErrorBox(const std::string& text) override {
        if (error.empty()) error = text;
    }
    // "Font Descriptor Error in <file>\r\n<message> on Line <n>:\r\n\r\n<statement>"
    std::string AsProblem(const std::string& file) const {
        std::string message = error;
        int line = 1;
        const size_t firstBreak = message.find("\r\n");
        if (message.rfind("Font Descriptor Error in ", 0) == 0 && firstBreak != std::string::npos)
            message = message.substr(firstBreak + 2);
        const size_t on = message.find(" on Line ");
        if (on != std::string::npos) {
            line = std::atoi(message.c_str() + on + 9);
            message.resize(on);
        }
        const size_t rest = message.find("\r\n");
        if (rest != std::string::npos) message.resize(rest);
        return Problem(file, line, message.empty() ? "the font does not load" : message);
    }
    std::string error;

private:
    FontHost& real;
};

// The manager's first-error state, set aside while a reload records its own.
class FreshErrors {
public:
    FreshErrors(bool& had, std::string& text) : had(had), text(text), savedHad(had), savedText(text) {
        had = false;
        text.clear();
    }
    ~FreshErrors() {
        had = savedHad;
        text = savedText;
    }
    FreshErrors(const FreshErrors&) = delete;
    FreshErrors& operator=(const FreshErrors&) = delete;

private:
    bool& had;
    std::string& text;
    bool savedHad;
    std::string savedText;
};

}  // namespace

bool ResourceManager::GroupLoaded(const std::string& group) const {
    auto loadedIn = [&](const auto& map, auto loaded) {
        return std::any_of(map.begin(), map.end(),
                           [&](const auto& entry) { return entry.second->groupId == group && loaded(*entry.second); });
    };
    return loadedIn(imageMap, [](const ImageRes& r) { return r.image != nullptr; }) ||
           loadedIn(soundMap, [](const SoundRes& r) { return r.soundId != -1; }) ||
           loadedIn(fontMap, [](const FontRes& r) { return r.font != nullptr; });
}

namespace {

bool ReadsPicture(const ImageRes& res, const std::string& changed) {
    return NamesFile(res.path, changed, res.searchAlphaCompanion) ||
           NamesFile(res.alphaImage, changed, false) || NamesFile(res.alphaGrid, changed, false);
}

}  // namespace

int ResourceManager::ReloadFile(const std::string& file, std::vector<std::string>& problems, bool pictures) {
    const std::string changed = FileSystem::NativePath(file);
    int reloaded = 0;
    for (const std::string& manifest : manifestFiles)
        if (FileSystem::NativePath(manifest) == changed && ReloadManifest(manifest, problems)) ++reloaded;
    for (auto& [id, res] : imageMap) {
        if (pictures && res->image != nullptr && ReadsPicture(*res, changed) &&
            ReloadImage(*res, changed, problems))
            ++reloaded;
    }
    for (auto& [id, res] : soundMap)
        if (res->soundId != -1 && NamesFile(res->path, changed, false) && ReloadSound(*res, changed, problems))
            ++reloaded;
    for (auto& [id, res] : fontMap) {
        if (res->font == nullptr) continue;
        bool reads = NamesFile(res->path, changed, false) || NamesFile(res->imagePath, changed, true);
        // The pictures a descriptor draws its layers from.
        if (const auto* font = dynamic_cast<ImageFont*>(res->font); !reads && font != nullptr && font->fontData)
            for (const auto& [name, image] : font->fontData->imageMap)
                reads = reads || NamesFile(name, changed, true);
        if (reads && ReloadFont(*res, changed, problems)) ++reloaded;
    }
    return reloaded;
}

bool ResourceManager::ReloadImage(ImageRes& res, const std::string& file, std::vector<std::string>& problems) {
    FreshErrors fresh(hadError, errorText);
    std::unique_ptr<ImageLib::Image> picture = ReadImagePicture(res);
    if (!picture) {
        problems.push_back(Problem(file, 1, WithoutPlace(errorText)));
        return false;
    }
    // The same object: whoever holds it draws the new pixels from now on.
    res.image->SetPixels(picture->bits, picture->width, picture->height);
    ConfigureImage(res, *res.image);
    return true;
}

std::vector<ResourceManager::PictureReload> ResourceManager::TakePictureReloads(const std::string& file) {
    const std::string changed = FileSystem::NativePath(file);
    std::vector<PictureReload> reloads;
    for (const auto& [id, res] : imageMap) {
        if (res->image == nullptr || !ReadsPicture(*res, changed)) continue;
        PictureReload& reload = reloads.emplace_back();
        reload.id = id;
        reload.file = changed;
        reload.description = *res;
        reload.description.image = nullptr;
        reload.maxWidth = maxPictureWidth;
        reload.maxHeight = maxPictureHeight;
    }
    return reloads;
}

void ResourceManager::ReadPictures(std::vector<PictureReload>& reloads) {
    for (PictureReload& reload : reloads)
        reload.picture =
            ReadRecordPicture(reload.description, reload.maxWidth, reload.maxHeight, reload.error);
}

int ResourceManager::ApplyPictureReloads(std::vector<PictureReload>& reloads,
                                         std::vector<std::string>& problems) {
    int reloaded = 0;
    for (PictureReload& reload : reloads) {
        // A manifest reloaded meanwhile may have changed or unloaded the
        // record: it then reloaded with its own description already.
        auto found = imageMap.find(reload.id);
        if (found == imageMap.end()) continue;
        ImageRes& res = *found->second;
        const ImageRes& was = reload.description;
        if (res.image == nullptr || res.path != was.path || res.alphaImage != was.alphaImage ||
            res.alphaGrid != was.alphaGrid || res.attributeMap != was.attributeMap)
            continue;
        if (!reload.picture) {
            problems.push_back(Problem(reload.file, 1, reload.error));
            continue;
        }
        res.image->SetPixels(reload.picture->bits, reload.picture->width, reload.picture->height);
        ConfigureImage(res, *res.image);
        ++reloaded;
    }
    return reloaded;
}

bool ResourceManager::ReloadSound(SoundRes& res, const std::string& file, std::vector<std::string>& problems) {
    if (soundManager == nullptr) return false;
    // The new file must decode before the old sound is let go.
    std::shared_ptr<SoundBuffer> probe;
    const std::string extension = LowerCase(file.substr(WithoutExtension(file).size()));
    bool readable = false;
    if (extension == ".wav") readable = SoundFile::ReadWav(file, probe);
    else if (extension == ".ogg") readable = SoundFile::ReadOgg(file, probe);
    else if (extension == ".au") readable = SoundFile::ReadSunAudio(file, probe);
    else return false;  // not a file the sound reads
    if (!readable) {
        problems.push_back(Problem(file, 1, "Failed to load sound: " + res.path));
        return false;
    }
    // A decoded copy kept from the old file would be read first.
    ::unlink(FileSystem::WritePath(SoundFile::CachedName(res.path)).c_str());
    const unsigned id = static_cast<unsigned>(res.soundId);
    if (!soundManager->LoadSound(id, res.path)) {
        problems.push_back(Problem(file, 1, "Failed to load sound: " + res.path));
        return false;
    }
    if (res.volume >= 0) soundManager->SetDefaultVolume(id, res.volume);
    if (res.pan != 0) soundManager->SetDefaultPan(id, res.pan);
    return true;
}

bool ResourceManager::ReloadFont(FontRes& res, const std::string& file, std::vector<std::string>& problems) {
    auto* old = dynamic_cast<ImageFont*>(res.font);
    if (old == nullptr || res.path.compare(0, 5, "!ref:") == 0) return false;
    CollectingHost host(Host());
    std::unique_ptr<MemoryImage> cells;
    std::unique_ptr<ImageFont> font;
    if (!res.imagePath.empty()) {
        {
            const ImageLib::SizeLimit limit(maxPictureWidth, maxPictureHeight);
            cells.reset(host.LoadImageFile(res.imagePath));
        }
        if (!cells) {
            problems.push_back(Problem(file, 1, FailedImage(res.imagePath)));
            return false;
        }
        font = std::make_unique<ImageFont>(&host, cells.get(), res.path);
    } else {
        font = std::make_unique<ImageFont>(&host, res.path);
    }
    if (!font->fontData->initialized) {
        problems.push_back(host.error.empty() ? Problem(file, 1, "Failed to load font: " + res.path)
                                              : host.AsProblem(FileSystem::NativePath(res.path)));
        return false;
    }
    // The same object takes the new data; its own size and style tags stay.
    font->fontData->app = &Host();
    std::swap(old->fontData, font->fontData);
    old->ascent = font->ascent;
    old->ascentPadding = font->ascentPadding;
    old->height = font->height;
    old->lineSpacingOffset = font->lineSpacingOffset;
    old->pointSize = font->pointSize;
    old->layersValid = false;
    old->activeLayers.clear();
    old->Prepare();
    font.reset();
    if (cells) {
        if (res.image != nullptr) retiredImages.emplace_back(res.image);
        res.image = cells.release();
    }
    return true;
}

bool ResourceManager::ReloadManifest(const std::string& fileName, std::vector<std::string>& problems) {
    ResourceManager fresh(nullptr, nullptr);
    if (!fresh.ReadManifest(fileName)) {
        problems.push_back(ManifestProblem(fileName, fresh.ErrorMessage()));
        return false;
    }
    // New records join; changed ones take their new description and load
    // again; the loaded object itself never changes hands. `reload` brings a
    // loaded record up to date, `load` loads one for the first time.
    auto merge = [&](auto& mine, auto& theirs, auto loaded, auto keepObject, auto reload, auto load) {
        auto bringIn = [&](auto& record) {
            FreshErrors errors(hadError, errorText);
            if (loaded(record)) {
                reload(record);
            } else if (!load(record)) {
                problems.push_back(Problem(FileSystem::NativePath(record.path), 1, WithoutPlace(errorText)));
            }
        };
        for (auto& [id, record] : theirs) {
            auto found = mine.find(id);
            if (found == mine.end()) {
                auto& added = *mine.emplace(id, std::move(record)).first->second;
                if (GroupLoaded(added.groupId)) bringIn(added);
                continue;
            }
            auto& current = *found->second;
            if (current.attributeMap == record->attributeMap && current.path == record->path &&
                current.groupId == record->groupId)
                continue;
            const bool wasLoaded = loaded(current);
            keepObject(*record, current);
            *found->second = *record;
            if (wasLoaded) bringIn(current);
        }
    };
    merge(
        imageMap, fresh.imageMap, [](const ImageRes& r) { return r.image != nullptr; },
        [](ImageRes& to, const ImageRes& from) { to.image = from.image; },
        [&](ImageRes& r) { (void)ReloadImage(r, FileSystem::NativePath(r.path), problems); },
        [&](ImageRes& r) { return LoadImageRecord(r); });
    merge(
        soundMap, fresh.soundMap, [](const SoundRes& r) { return r.soundId != -1; },
        [](SoundRes& to, const SoundRes& from) { to.soundId = from.soundId; },
        // A loaded sound keeps its samples; its id takes the new defaults.
        [&](SoundRes& r) {
            if (soundManager == nullptr) return;
            const unsigned id = static_cast<unsigned>(r.soundId);
            if (r.volume >= 0) (void)soundManager->SetDefaultVolume(id, r.volume);
            (void)soundManager->SetDefaultPan(id, r.pan);
        },
        [&](SoundRes& r) { return LoadSoundRecord(r); });
    merge(
        fontMap, fresh.fontMap, [](const FontRes& r) { return r.font != nullptr; },
        [](FontRes& to, const FontRes& from) {
            to.font = from.font;
            to.image = from.image;
        },
        [&](FontRes& r) { (void)ReloadFont(r, FileSystem::NativePath(r.path), problems); },
        [&](FontRes& r) { return LoadFontRecord(r); });
    return true;
}

}  // namespace Kesto
