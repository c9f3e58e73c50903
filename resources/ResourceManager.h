// The resource manifest and the objects it names. The manifest (an XML file)
// lists images, sounds and fonts under string ids, each in a named group.
// Groups load all at once or one resource per call (for a progress bar), and
// the loaded objects are handed out by id; the lookups throw
// ResourceManagerException for an unknown or unloaded id.
//
// Errors: only the first counts. While a manifest is read it carries
// " on Line <n>" and " in File '<name>'". Loaded images and fonts belong to
// the program: destroying the manager deletes the records, not the objects
// (UnloadGroup deletes them).
#pragma once

#include "graphics/AnimationInfo.h"
#include "resources/ResourceHost.h"
#include "resources/ResourceManagerException.h"
#include "resources/XMLParser.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ImageLib {
class Image;
}

namespace Kesto {

class DDImage;
class Font;
class MemoryImage;
class SoundManager;

class BaseRes {
public:
    virtual ~BaseRes() = default;
    /// Frees the loaded object; the record becomes unloaded.
    virtual void DeleteResource() {}

    std::string groupId;
    std::string path;
    std::map<std::string, std::string> attributeMap;
    bool programSupplied = false;
};

class ImageRes : public BaseRes {
public:
    void DeleteResource() override;

    DDImage* image = nullptr;
    std::string alphaImage;
    std::string alphaGrid;
    bool searchAlphaCompanion = true;
    bool palletize = true;
    bool a4r4g4b4 = false;
    bool a8r8g8b8 = false;
    bool ddSurface = false;
    bool minSubdivide = false;
    int rows = 1;
    int cols = 1;
    AnimationInfo animation;
};

class SoundRes : public BaseRes {
public:
    void DeleteResource() override { soundId = -1; }

    int soundId = -1;
    double volume = -1;
    int pan = 0;
};

class FontRes : public BaseRes {
public:
    void DeleteResource() override;

    Font* font = nullptr;
    MemoryImage* image = nullptr;
    std::string imagePath;
    std::string tags;
};

class ResourceManager {
public:
    /// `app` may be null (images then go to no display, fonts use the
    /// default host); `soundManager` may be null (sounds then fail to load).
    ResourceManager(ResourceHost* app, SoundManager* soundManager);
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    virtual bool LoadImageRecord(ImageRes& res);
    virtual bool LoadFontRecord(FontRes& res);
    virtual ~ResourceManager();
    virtual void BeginGroupLoad(const std::string& group);
    [[nodiscard]] virtual bool LoadGroup(const std::string& group);
    virtual DDImage* RequireImage(const std::string& id);
    virtual int RequireSound(const std::string& id);
    virtual Font* RequireFont(const std::string& id);

    /// Records accumulate over several manifests.
    [[nodiscard]] bool ReadManifest(const std::string& fileName);
    /// Loads one resource of the current group; false when none is left or
    /// an error has been recorded.
    bool LoadNextInGroup();
    int CountGroupResources(const std::string& group);
    void UnloadGroup(const std::string& group);
    bool ErrorRecorded() const { return hadError; }
    std::string ErrorMessage() const { return errorText; }
    bool RecordError(const std::string& message);

    /// Sounds load into this manager from now on (null: they fail to load).
    void SetSoundManager(SoundManager* sounds) { soundManager = sounds; }

    // --- live reloading (resources/ResourceReload.cpp) ---
    /// Loads again every loaded record that reads `file` (a name below the
    /// working folder, with or without its extension, an image's alpha
    /// companion, or an image beside a font descriptor), into the objects
    /// already handed out: every holder sees the new pixels, glyphs or sound
    /// at once. A manifest this manager read is read again (ReloadManifest).
    /// A record whose file does not load keeps its old object, and each
    /// problem is added to `problems` as "file:line: message". The number of
    /// records (or manifests) reloaded.
    int ReloadFile(const std::string& file, std::vector<std::string>& problems);
    /// Reads a manifest again: new ids become loadable (and are loaded at
    /// once when their group is), records whose attributes changed reload,
    /// removed ids stay until their group unloads, so nothing a game holds
    /// dangles. False (problems added) when the manifest cannot be read; the
    /// records are then as they were.
    bool ReloadManifest(const std::string& fileName, std::vector<std::string>& problems);

    bool tolerateMissingProgramResources = false;

protected:
    using ImageMap = std::map<std::string, std::unique_ptr<ImageRes>>;
    using SoundMap = std::map<std::string, std::unique_ptr<SoundRes>>;
    using FontMap = std::map<std::string, std::unique_ptr<FontRes>>;

    bool ReadGroup();
    bool ParseSetDefaults(XMLToken& element);
    bool ParseImage(XMLToken& element);
    bool ParseSound(XMLToken& element);
    bool ParseFont(XMLToken& element);
    /// The common part of the three resource elements; false (error recorded)
    /// when the record was not kept.
    bool AddBaseRes(BaseRes& res, const std::string& kind, XMLToken& element, std::string& id);
    bool LoadNextImage();
    bool LoadNextSound();
    bool LoadNextFont();
    bool LoadSoundRecord(SoundRes& res);
    /// The decoded picture of an image record with its alpha merged in; null
    /// (error recorded) when it cannot be read.
    std::unique_ptr<ImageLib::Image> ReadImagePicture(ImageRes& res);
    /// What the record asks of a freshly filled image: surface, palette,
    /// texture flags, animation and cels.
    void ConfigureImage(const ImageRes& res, DDImage& image);
    FontHost& Host();
    bool ReloadImage(ImageRes& res, const std::string& file, std::vector<std::string>& problems);
    bool ReloadSound(SoundRes& res, const std::string& file, std::vector<std::string>& problems);
    bool ReloadFont(FontRes& res, const std::string& file, std::vector<std::string>& problems);
    bool GroupLoaded(const std::string& group) const;

    ImageMap imageMap;
    SoundMap soundMap;
    FontMap fontMap;
    ImageMap::iterator imageCursor;
    SoundMap::iterator soundCursor;
    FontMap::iterator fontCursor;
    int nextSoundId = 0;
    std::unique_ptr<XMLParser> xmlParser;
    std::string errorText;
    bool hadError = false;
    ResourceHost* app;
    SoundManager* soundManager;
    std::string currentGroup;
    std::string defaultPath;
    std::string defaultIdPrefix;
    /// The manifests read, for reloading them.
    std::vector<std::string> manifestFiles;
    /// Cell images of reloaded fixed-cell fonts: a duplicate of the old font
    /// may still draw from them.
    std::vector<std::unique_ptr<MemoryImage>> retiredImages;

private:
    FontHost defaultHost;
};

}  // namespace Kesto
