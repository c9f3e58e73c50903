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
// What RequireImage() gives must be usable as the Image it is without a
// game's own include.
#include "graphics/DDImage.h"
#include "imagelib/ImageLib.h"
#include "resources/ResourceHost.h"
#include "resources/ResourceManagerException.h"
#include "resources/XMLParser.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kesto {

class Font;
class MemoryImage;
class SoundManager;

/// A manifest record: what every resource kind has.
class BaseRes {
public:
    virtual ~BaseRes() = default;
    /// Frees the loaded object; the record becomes unloaded.
    virtual void DeleteResource() {}

    /// The group it loads with.
    std::string groupId;
    /// The file, with the group's default path; "!program" when the program
    /// supplies the object itself.
    std::string path;
    /// Every attribute of the element, names lower case.
    std::map<std::string, std::string> attributeMap;
    /// The program supplies the object (path "!program"); it is never loaded.
    bool programSupplied = false;
    /// The manifest and line that name it, for the errors of its loading.
    ///@{
    std::string manifestFile;
    int manifestLine = 0;
    ///@}
};

/// An image record of the manifest.
class ImageRes : public BaseRes {
public:
    void DeleteResource() override;

    /// The loaded image, owned by the program; null while unloaded.
    DDImage* image = nullptr;
    /// A separate alpha image, or an alpha grid, from the manifest.
    ///@{
    std::string alphaImage;
    std::string alphaGrid;
    ///@}
    /// "noalpha" clears it: no alpha companion is searched.
    bool searchAlphaCompanion = true;
    /// "nopal" clears it: the image is not turned into palette form.
    bool palletize = true;
    /// Texture format flags ("a4r4g4b4", "a8r8g8b8").
    ///@{
    bool a4r4g4b4 = false;
    bool a8r8g8b8 = false;
    ///@}
    /// "ddsurface": the image lives as a display surface.
    bool ddSurface = false;
    /// "minsubdivide": the hardware path cuts it into as few pieces as it can.
    bool minSubdivide = false;
    /// The cel grid.
    ///@{
    int rows = 1;
    int cols = 1;
    ///@}
    /// How the cels play.
    AnimationInfo animation;
};

/// A sound record of the manifest.
class SoundRes : public BaseRes {
public:
    void DeleteResource() override { soundId = -1; }

    /// The sound manager's id; -1 while unloaded.
    int soundId = -1;
    /// The default volume (-1: none) and pan.
    ///@{
    double volume = -1;
    int pan = 0;
    ///@}
};

/// A font record of the manifest.
class FontRes : public BaseRes {
public:
    void DeleteResource() override;

    /// The loaded font, owned by the program; null while unloaded.
    Font* font = nullptr;
    /// The cell image of a fixed-cell font.
    MemoryImage* image = nullptr;
    /// "image": a fixed-cell font's image file.
    std::string imagePath;
    /// "tags": style tags given to the font.
    std::string tags;
    /// A font file (path ending in ".ttf", ".otf" or ".ttc") is a SysFont
    /// read from it: "size" in points, and the presence of "bold", "italic"
    /// and "underline".
    ///@{
    int pointSize = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    ///@}
};

/// The resource manifest and the objects it names. The manifest (an XML
/// file) lists images, sounds and fonts under string ids, each in a named
/// group. Groups load all at once or one resource per call (for a progress
/// bar), and the loaded objects are handed out by id; the lookups throw
/// ResourceManagerException for an unknown or unloaded id. Only the first
/// error counts. Loaded images and fonts belong to the program: destroying
/// the manager deletes the records, not the objects (UnloadGroup() does).
class ResourceManager {
public:
    /// `app` may be null (images then go to no display, fonts use the
    /// default host); `soundManager` may be null (sounds then fail to load).
    ResourceManager(ResourceHost* app, SoundManager* soundManager);
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    /// Loads the record's object; false (error recorded) when it cannot.
    ///@{
    virtual bool LoadImageRecord(ImageRes& res);
    virtual bool LoadFontRecord(FontRes& res);
    ///@}
    virtual ~ResourceManager();
    /// Starts loading `group` one resource at a time (LoadNextInGroup()).
    virtual void BeginGroupLoad(const std::string& group);
    /// Loads every resource of the group; false at the first error.
    [[nodiscard]] virtual bool LoadGroup(const std::string& group);
    /// The loaded object of the id; throws ResourceManagerException (error
    /// recorded) when the id is unknown or not loaded.
    ///@{
    virtual DDImage* RequireImage(const std::string& id);
    virtual int RequireSound(const std::string& id);
    virtual Font* RequireFont(const std::string& id);
    ///@}

    /// Records accumulate over several manifests.
    [[nodiscard]] bool ReadManifest(const std::string& fileName);
    /// Loads one resource of the current group; false when none is left or
    /// an error has been recorded.
    bool LoadNextInGroup();
    /// Resources of the group (program-supplied ones left out); every resource
    /// for "".
    int CountGroupResources(const std::string& group);
    /// Deletes the loaded objects of the group (every group for ""); the
    /// records stay.
    void UnloadGroup(const std::string& group);
    /// An error was recorded; its text.
    ///@{
    bool ErrorRecorded() const { return hadError; }
    std::string ErrorMessage() const { return errorText; }
    ///@}
    /// Records the first error, with line and file while a manifest is read;
    /// false when one was recorded already. `line` (when above 0) is the
    /// manifest line the error belongs to, instead of the line being read.
    bool RecordError(const std::string& message, int line = 0);
    /// Records the first error of loading `res`, with the manifest's file and
    /// line that name it (as a manifest error has them); false.
    bool RecordLoadError(const std::string& message, const BaseRes& res);

    /// The largest picture an image record may load, in pixels (0: only
    /// ImageLib's own limit). A larger one is refused from its header, before
    /// it is decoded, with an error that names the limit.
    ///@{
    int maxPictureWidth = 0;
    int maxPictureHeight = 0;
    ///@}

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
    /// With `pictures` false, image records are left to the PictureReload
    /// steps below.
    int ReloadFile(const std::string& file, std::vector<std::string>& problems, bool pictures = true);

    /// A picture reload in three steps, so that decoding (seconds for a large
    /// picture) stays off the main thread: TakePictureReloads() on the main
    /// thread notes the loaded image records that read `file`; ReadPictures()
    /// decodes them on any thread, touching nothing of the manager;
    /// ApplyPictureReloads() on the main thread puts the pixels into the
    /// objects handed out (records changed meanwhile are skipped) and gives
    /// the number reloaded, adding problems as ReloadFile() does.
    struct PictureReload {
        /// The record's id.
        std::string id;
        /// The file that changed, for problems.
        std::string file;
        /// The record as it was taken, its object left out.
        ImageRes description;
        /// The manager's picture size limit.
        ///@{
        int maxWidth = 0;
        int maxHeight = 0;
        ///@}
        /// The decoded picture, or null with `error` the problem.
        std::unique_ptr<ImageLib::Image> picture;
        /// See `picture`.
        std::string error;
    };
    /// Step one (main thread): the loaded image records that read `file`.
    std::vector<PictureReload> TakePictureReloads(const std::string& file);
    /// Step two (any thread): decodes each picture.
    static void ReadPictures(std::vector<PictureReload>& reloads);
    /// Step three (main thread): puts the pictures in; the number reloaded.
    int ApplyPictureReloads(std::vector<PictureReload>& reloads, std::vector<std::string>& problems);
    /// Reads a manifest again: new ids become loadable (and are loaded at
    /// once when their group is), records whose attributes changed reload,
    /// removed ids stay until their group unloads, so nothing a game holds
    /// dangles. False (problems added) when the manifest cannot be read; the
    /// records are then as they were.
    bool ReloadManifest(const std::string& fileName, std::vector<std::string>& problems);

    /// The lookups answer null (-1) for a program-supplied resource not supplied
    /// yet, instead of throwing.
    bool tolerateMissingProgramResources = false;

protected:
    /// The records by id.
    ///@{
    using ImageMap = std::map<std::string, std::unique_ptr<ImageRes>>;
    using SoundMap = std::map<std::string, std::unique_ptr<SoundRes>>;
    using FontMap = std::map<std::string, std::unique_ptr<FontRes>>;
    ///@}

    /// Reading the manifest: a group's elements, the defaults, one resource.
    ///@{
    bool ReadGroup();
    bool ParseSetDefaults(XMLToken& element);
    bool ParseImage(XMLToken& element);
    bool ParseSound(XMLToken& element);
    bool ParseFont(XMLToken& element);
    ///@}
    /// The common part of the three resource elements; false (error recorded)
    /// when the record was not kept.
    bool AddBaseRes(BaseRes& res, const std::string& kind, XMLToken& element, std::string& id);
    /// One resource of the current group; false when none is left.
    ///@{
    bool LoadNextImage();
    bool LoadNextSound();
    bool LoadNextFont();
    ///@}
    /// Loads the sound record; false (error recorded) when it cannot.
    bool LoadSoundRecord(SoundRes& res);
    /// The decoded picture of an image record with its alpha merged in; null
    /// (error recorded) when it cannot be read.
    std::unique_ptr<ImageLib::Image> ReadImagePicture(ImageRes& res);
    /// The picture of a record, alpha merged, at most `maxWidth` x `maxHeight`
    /// (0: no limit of ours), on any thread; null with `error` the text.
    static std::unique_ptr<ImageLib::Image> ReadRecordPicture(const ImageRes& res, int maxWidth,
                                                              int maxHeight, std::string& error);
    /// "Failed to load image: <path>" and why, from the last read on this thread.
    static std::string FailedImage(const std::string& path);
    /// What the record asks of a freshly filled image: surface, palette,
    /// texture flags, animation and cels.
    void ConfigureImage(const ImageRes& res, DDImage& image);
    /// The application, or the default host without one.
    FontHost& Host();
    /// Live reloading of one record from the changed `file`.
    ///@{
    bool ReloadImage(ImageRes& res, const std::string& file, std::vector<std::string>& problems);
    bool ReloadSound(SoundRes& res, const std::string& file, std::vector<std::string>& problems);
    bool ReloadFont(FontRes& res, const std::string& file, std::vector<std::string>& problems);
    ///@}
    /// Every resource of the group is loaded.
    bool GroupLoaded(const std::string& group) const;

    /// The records by id.
    ///@{
    ImageMap imageMap;
    SoundMap soundMap;
    FontMap fontMap;
    ///@}
    /// Where group loading stands in each map.
    ///@{
    ImageMap::iterator imageCursor;
    SoundMap::iterator soundCursor;
    FontMap::iterator fontCursor;
    ///@}
    /// The sound id the next sound gets.
    int nextSoundId = 0;
    /// The reader of the manifest being read.
    std::unique_ptr<XMLParser> xmlParser;
    /// See ErrorMessage().
    std::string errorText;
    /// See ErrorRecorded().
    bool hadError = false;
    /// See the constructor; not owned.
    ///@{
    ResourceHost* app;
    SoundManager* soundManager;
    ///@}
    /// The group being loaded.
    std::string currentGroup;
    /// The manifest's default path and id prefix.
    ///@{
    std::string defaultPath;
    std::string defaultIdPrefix;
    ///@}
    /// The manifests read, for reloading them.
    std::vector<std::string> manifestFiles;
    /// Cell images of reloaded fixed-cell fonts: a duplicate of the old font
    /// may still draw from them.
    std::vector<std::unique_ptr<MemoryImage>> retiredImages;

private:
    FontHost defaultHost;
};

}  // namespace Kesto
