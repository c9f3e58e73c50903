// Reading the manifest, loading groups one record at a time, and the
// lookups by id.
//
//   Records            DeleteResource of each kind
//   Errors             RecordError
//   Manifest           ReadManifest, ReadGroup, the element readers
//   Loading            LoadGroup, LoadNextInGroup and the record loaders
//   Lookups            Require*, CountGroupResources, UnloadGroup
#include "resources/ResourceManager.h"

#include "base/StringUtil.h"
#include "fonts/ImageFont.h"
#include "fonts/SysFont.h"
#include "graphics/DDImage.h"
#include "graphics/Font.h"
#include "graphics/ImageRegistry.h"
#include "imagelib/ImageLib.h"
#include "sound/SoundManager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace Kesto {

namespace {

// More cels than an image can have pixels across make no sense, and the
// animation tables are sized by them.
constexpr int kMaxCelsPerSide = 8192;

// A decimal number read like the C conversion: leading digits count, the
// rest is ignored, no digits give 0.
int CInteger(const std::string& text) {
    errno = 0;
    // On platforms where long is wider than int the value is clamped, so "3000000000" gives
    // INT_MAX rather than a wrapped negative number.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Converted at the start and after every comma: "1,,3" gives 1 0 3.
std::vector<int> CIntegerList(const std::string& text) {
    // The list has at least one entry: empty text gives a single 0, and a trailing comma adds a 0
    // at the end.
    std::vector<int> values;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        values.push_back(CInteger(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return values;
}

// Null means the attribute is absent, while an empty value gives a pointer to an empty string. The
// pointer leads into the element's own map, so it must not be kept once the element is read into
// again.
const std::string* Attribute(const XMLToken& element, const char* name) {
    auto found = element.attributes.find(name);
    return found == element.attributes.end() ? nullptr : &found->second;
}

bool HasAttribute(const XMLToken& element, const char* name) { return Attribute(element, name) != nullptr; }

// Text without digits, zero and negative numbers all become 1. ReadRecordPicture divides by the
// row and column counts, so a 0 from the manifest must not get through.
int CelCount(const std::string& text) { return std::clamp(CInteger(text), 1, kMaxCelsPerSide); }

}  // namespace

// --- Records ---------------------------------------------------------------

void ImageRes::DeleteResource() {
    // The record owns its image. Setting the pointer to null makes a second call harmless and lets
    // LoadNextImage pick the record up again.
    delete image;
    image = nullptr;
}

void FontRes::DeleteResource() {
    // The font goes before the image because LoadFontRecord may have built it on that image.
    delete font;
    font = nullptr;
    delete image;
    image = nullptr;
}

// --- Errors ----------------------------------------------------------------

ResourceManager::ResourceManager(ResourceHost* host, SoundManager* sounds) : app(host), soundManager(sounds) {
    // The cursors start at the end, so LoadNextInGroup finds nothing to do until BeginGroupLoad
    // has set them.
    imageCursor = imageMap.end();
    soundCursor = soundMap.end();
    fontCursor = fontMap.end();
}

ResourceManager::~ResourceManager() = default;

// Gives the fonts a host even when no application was passed in, so callers need no null check.
FontHost& ResourceManager::Host() { return app != nullptr ? static_cast<FontHost&>(*app) : defaultHost; }

namespace {
// Paths in messages read the same whatever separator the program or the
// manifest wrote ("properties\\resources.xml", "images\\ball").
std::string ForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string Place(int line, const std::string& file) {
    std::string place;
    if (line > 0) place += " on Line " + std::to_string(line);
    if (!file.empty()) place += " in File '" + ForwardSlashes(file) + "'";
    return place;
}
}  // namespace

// The first error is kept and later ones are dropped, so a follow-on failure cannot hide its
// cause. The result is false in both cases, which lets callers write return RecordError(...).
bool ResourceManager::RecordError(const std::string& message, int line) {
    if (hadError) return false;
    hadError = true;
    errorText = message;
    // While a manifest is being read the place is added: the given line, or the parser's current
    // one when the line is 0 or less.
    if (xmlParser) errorText += Place(line > 0 ? line : xmlParser->GetErrorLine(), xmlParser->GetFileName());
    return false;
}

// Loading happens after ReadManifest has let go of its parser, so the place comes from the line
// and file that AddBaseRes stored in the record.
bool ResourceManager::RecordLoadError(const std::string& message, const BaseRes& res) {
    if (hadError) return false;
    hadError = true;
    errorText = message + Place(res.manifestLine, res.manifestFile);
    return false;
}

// --- Manifest --------------------------------------------------------------

bool ResourceManager::ReadManifest(const std::string& fileName) {
    // Keeps each manifest name once, however often the same file is read.
    if (std::find(manifestFiles.begin(), manifestFiles.end(), fileName) == manifestFiles.end())
        manifestFiles.push_back(fileName);
    xmlParser = std::make_unique<XMLParser>();
    if (!xmlParser->OpenFile(fileName)) {
        // The error is recorded before the parser is dropped, because RecordError takes the file
        // name from it.
        RecordError("Resource file not found: " + fileName);
        xmlParser.reset();
        return false;
    }

    XMLToken element;
    bool gotStart = false;
    // Skips ahead to the first start tag, which must be the root element.
    for (;;) {
        if (!xmlParser->NextToken(element)) {
            // An input that simply ended leaves the parser's text empty, so
            // only the line and file remain.
            RecordError(xmlParser->ErrorMessage());
            break;
        }
        if (element.type == TOKEN_START) {
            gotStart = true;
            break;
        }
    }
    // Only this manifest's own failures stop its records from being read: an
    // error left by an earlier manifest or an earlier group load does not.
    bool rootOk = gotStart && element.value == "ResourceManifest";
    // When the loop above ended without a start tag an error is already recorded, and this one is
    // then dropped by RecordError.
    if (!rootOk) RecordError("Expecting ResourceManifest tag");

    if (rootOk && !xmlParser->DidFail()) {
        while (xmlParser->NextToken(element)) {
            if (element.type == TOKEN_START) {
                if (element.value != "Resources") {
                    RecordError("Invalid Section '" + element.value + "'");
                    break;
                }
                const std::string* id = Attribute(element, "id");
                currentGroup = id != nullptr ? *id : std::string();
                if (currentGroup.empty()) {
                    RecordError("No id specified.");
                    break;
                }
                // A false result means either a recorded error or that the parser gave no further
                // token. In the second case nothing is recorded yet, and the checks after the loop
                // tell a parser failure from a file cut short.
                if (!ReadGroup()) break;
            } else if (element.type == TOKEN_TEXT) {
                RecordError("Element Not Expected '" + element.value + "'");
                break;
            }
        }
    }
    // These checks also run after a break on a recorded error; RecordError then ignores them, so
    // the more exact first message stands.
    if (xmlParser->DidFail()) {
        RecordError(xmlParser->ErrorMessage());
    } else if (xmlParser->GetOpenLine() > 0) {
        // A file cut short ends cleanly between tags: only the element left
        // open tells, and it is reported where it began.
        RecordError("Unexpected End of File: '" + xmlParser->GetOpenElement() + "' is not closed",
                    xmlParser->GetOpenLine());
    }
    xmlParser.reset();
    currentGroup.clear();
    // hadError is not cleared at the start, so after an earlier error this manifest's records are
    // still read but the result is false. LoadGroup is what clears it.
    return !hadError;
}

// Reads the children of one Resources element up to and including its end tag. Each child's own
// end tag is consumed at the bottom of the loop, so an end tag met at the top is the group's.
bool ResourceManager::ReadGroup() {
    XMLToken element;
    for (;;) {
        if (!xmlParser->NextToken(element)) return false;
        if (element.type == TOKEN_END) return true;
        if (element.type == TOKEN_TEXT) return RecordError("Element Not Expected '" + element.value + "'");
        if (element.type != TOKEN_START) continue;

        bool ok;
        if (element.value == "Image") {
            ok = ParseImage(element);
        } else if (element.value == "Sound") {
            ok = ParseSound(element);
        } else if (element.value == "Font") {
            ok = ParseFont(element);
        } else if (element.value == "SetDefaults") {
            ok = ParseSetDefaults(element);
        } else {
            return RecordError("Invalid Section '" + element.value + "'");
        }
        if (!ok) return false;

        // The end of the file here leaves the element open, which the
        // manifest's reader reports where the element began.
        if (!xmlParser->NextToken(element)) return false;
        // What stands where the end tag belongs is reported on its own line.
        if (element.type != TOKEN_END)
            return RecordError("Unexpected element found.", xmlParser->GetTagLine());
    }
}

// The defaults apply to the elements that follow and carry on into later groups, because nothing
// here resets them between groups. A missing attribute leaves its default as it was; with path
// "images", a later "ball" becomes "images/ball".
bool ResourceManager::ParseSetDefaults(XMLToken& element) {
    if (const std::string* path = Attribute(element, "path")) {
        // An empty path goes back to no prefix; "/" would make every later
        // file absolute.
        defaultPath = path->empty() ? std::string() : DropTrailingSeparator(*path) + "/";
    }
    if (const std::string* prefix = Attribute(element, "idprefix")) defaultIdPrefix = *prefix;
    return true;
}

// Fills in what the three record kinds have in common and works out the id. It must run before the
// record goes into its map, since the id is the key.
bool ResourceManager::AddBaseRes(BaseRes& res, const std::string& /*kind*/, XMLToken& element, std::string& id) {
    const std::string* path = Attribute(element, "path");
    if (path == nullptr || path->empty()) return RecordError("No path specified.");
    res.attributeMap = element.attributes;
    // Paths starting with '!' are instructions such as "!program" or "!ref:", not files, so the
    // default path must not be put in front of them.
    res.path = (*path)[0] == '!' ? *path : defaultPath + *path;
    res.programSupplied = *path == "!program";
    const std::string* idAttribute = Attribute(element, "id");
    // The id prefix is put before a written id as well as before one taken from the path.
    id = defaultIdPrefix + (idAttribute != nullptr ? *idAttribute : GetFileNamePart(*path, true));
    res.groupId = currentGroup;
    res.manifestFile = xmlParser->GetFileName();
    res.manifestLine = xmlParser->GetTagLine();
    return true;
}

bool ResourceManager::ParseImage(XMLToken& element) {
    auto record = std::make_unique<ImageRes>();
    std::string id;
    if (!AddBaseRes(*record, "Image", element, id)) return false;
    ImageRes& res = *record;
    // The record moves into the map before the rest is read. res stays usable because only the
    // pointer moves, not the object. With a duplicate id the first record stays, and res must not
    // be touched after the failed emplace.
    if (!imageMap.emplace(id, std::move(record)).second) return RecordError("Resource already defined.");

    if (const std::string* value = Attribute(element, "alphaimage")) res.alphaImage = defaultPath + *value;
    if (const std::string* value = Attribute(element, "alphagrid")) res.alphaGrid = defaultPath + *value;
    // For these switches the presence of the attribute counts, not its value: noalpha="false"
    // still turns the companion search off.
    res.searchAlphaCompanion = !HasAttribute(element, "noalpha");
    res.palletize = !HasAttribute(element, "nopal");
    res.a4r4g4b4 = HasAttribute(element, "a4r4g4b4");
    res.a8r8g8b8 = HasAttribute(element, "a8r8g8b8");
    res.ddSurface = HasAttribute(element, "ddsurface");
    res.minSubdivide = HasAttribute(element, "minsubdivide");
    if (const std::string* value = Attribute(element, "rows")) res.rows = CelCount(*value);
    if (const std::string* value = Attribute(element, "cols")) res.cols = CelCount(*value);

    if (const std::string* value = Attribute(element, "anim")) {
        const std::string kind = LowerCase(*value);
        if (kind == "none") {
            res.animation.animationKind = AnimationInfo::ANIMATION_NONE;
        } else if (kind == "once") {
            res.animation.animationKind = AnimationInfo::ANIMATION_ONCE;
        } else if (kind == "loop") {
            res.animation.animationKind = AnimationInfo::ANIMATION_LOOP;
        } else if (kind == "pingpong") {
            res.animation.animationKind = AnimationInfo::ANIMATION_PINGPONG;
        } else {
            return RecordError("Invalid animation type.");
        }
    }
    if (res.animation.animationKind != AnimationInfo::ANIMATION_NONE) {
        // The begin and end delays are not stored in the record here but handed to Compute, with 0
        // for a missing attribute.
        int beginDelay = 0;
        int endDelay = 0;
        if (const std::string* value = Attribute(element, "framedelay")) res.animation.frameDelay = CInteger(*value);
        if (const std::string* value = Attribute(element, "begindelay")) beginDelay = CInteger(*value);
        if (const std::string* value = Attribute(element, "enddelay")) endDelay = CInteger(*value);
        if (const std::string* value = Attribute(element, "perframedelay"))
            res.animation.perFrameDelay = CIntegerList(*value);
        if (const std::string* value = Attribute(element, "framemap")) res.animation.frameMap = CIntegerList(*value);
        // The longer side is taken as the number of cels: a strip of 1 row and 8 columns gives 8,
        // and so does one of 8 rows and 1 column.
        res.animation.Compute(std::max(res.rows, res.cols), beginDelay, endDelay);
    }
    return true;
}

bool ResourceManager::ParseSound(XMLToken& element) {
    auto record = std::make_unique<SoundRes>();
    std::string id;
    if (!AddBaseRes(*record, "Sound", element, id)) return false;
    SoundRes& res = *record;
    if (!soundMap.emplace(id, std::move(record)).second) return RecordError("Resource already defined.");
    // Without the attribute the record's initial volume stays, and LoadSoundRecord passes on
    // volumes of 0 and above.
    if (const std::string* value = Attribute(element, "volume")) res.volume = std::strtod(value->c_str(), nullptr);
    if (const std::string* value = Attribute(element, "pan")) res.pan = CInteger(*value);
    return true;
}

bool ResourceManager::ParseFont(XMLToken& element) {
    auto record = std::make_unique<FontRes>();
    std::string id;
    if (!AddBaseRes(*record, "Font", element, id)) return false;
    FontRes& res = *record;
    if (!fontMap.emplace(id, std::move(record)).second) return RecordError("Resource already defined.");
    if (const std::string* value = Attribute(element, "image")) res.imagePath = *value;
    if (const std::string* value = Attribute(element, "tags")) res.tags = value->substr(0, 1023);
    // The size and style attributes are read for font files alone; other paths lead to image
    // fonts, which LoadFontRecord builds without them.
    if (SysFont::HasFontFileExtension(res.path)) {
        const std::string* size = Attribute(element, "size");
        // A missing size becomes 0, as does one without digits, so the range check below catches
        // both.
        res.pointSize = size != nullptr ? CInteger(*size) : 0;
        if (res.pointSize < 1 || res.pointSize > 500)
            return RecordError("A font file needs a size in points (1 to 500): " + res.path);
        res.bold = HasAttribute(element, "bold");
        res.italic = HasAttribute(element, "italic");
        res.underline = HasAttribute(element, "underline");
    }
    return true;
}

// --- Loading ---------------------------------------------------------------

void ResourceManager::BeginGroupLoad(const std::string& group) {
    currentGroup = group;
    imageCursor = imageMap.begin();
    soundCursor = soundMap.begin();
    fontCursor = fontMap.begin();
}

bool ResourceManager::LoadGroup(const std::string& group) {
    errorText.clear();
    hadError = false;
    BeginGroupLoad(group);
    while (LoadNextInGroup()) {
    }
    return !hadError;
}

// Loads at most one record per call, images first, then sounds, then fonts, so a caller can do
// other work between calls. False means finished or failed; hadError tells which. After a failure
// the later loaders see hadError and do nothing.
bool ResourceManager::LoadNextInGroup() { return LoadNextImage() || LoadNextSound() || LoadNextFont(); }

bool ResourceManager::LoadNextImage() {
    if (hadError) return false;
    for (; imageCursor != imageMap.end(); ++imageCursor) {
        ImageRes& res = *imageCursor->second;
        if (!currentGroup.empty() && res.groupId != currentGroup) continue;
        // Records already loaded are skipped, so loading a group twice does not read its files
        // again. Those the program supplies have no file to read.
        if (res.image != nullptr || res.programSupplied) continue;
        // The cursor stays on this record. After a success the next call finds its image set and
        // steps past it.
        return LoadImageRecord(res);
    }
    return false;
}

bool ResourceManager::LoadNextSound() {
    if (hadError) return false;
    for (; soundCursor != soundMap.end(); ++soundCursor) {
        SoundRes& res = *soundCursor->second;
        if (!currentGroup.empty() && res.groupId != currentGroup) continue;
        // A soundId of -1 marks a sound not loaded yet.
        if (res.soundId != -1 || res.programSupplied) continue;
        return LoadSoundRecord(res);
    }
    return false;
}

bool ResourceManager::LoadNextFont() {
    if (hadError) return false;
    for (; fontCursor != fontMap.end(); ++fontCursor) {
        FontRes& res = *fontCursor->second;
        if (!currentGroup.empty() && res.groupId != currentGroup) continue;
        if (res.font != nullptr || res.programSupplied) continue;
        return LoadFontRecord(res);
    }
    return false;
}

std::string ResourceManager::FailedImage(const std::string& path) {
    // The reader's reason follows the name: missing, not a file, unreadable,
    // too large or damaged.
    const std::string& why = ImageLib::LastError();
    return "Failed to load image: " + ForwardSlashes(path) +
           (why.empty() ? std::string() : ": " + ForwardSlashes(why));
}

// Reads the picture under the manager's size limits and turns a failure into a load error naming
// the record's place in the manifest.
std::unique_ptr<ImageLib::Image> ResourceManager::ReadImagePicture(ImageRes& res) {
    std::string error;
    std::unique_ptr<ImageLib::Image> picture =
        ReadRecordPicture(res, maxPictureWidth, maxPictureHeight, error);
    if (!picture) RecordLoadError(error, res);
    return picture;
}

// Reads the picture and merges any separate alpha into it. It records nothing itself: on failure
// it returns null with the reason in error, and the caller decides what to do with it.
std::unique_ptr<ImageLib::Image> ResourceManager::ReadRecordPicture(const ImageRes& res, int maxWidth,
                                                                    int maxHeight, std::string& error) {
    const ImageLib::SizeLimit limit(maxWidth, maxHeight);
    // A companion alpha file is looked for only when the manifest names no alpha source, because
    // an explicit one would overwrite the result.
    const bool companion = res.alphaImage.empty() && res.alphaGrid.empty() && res.searchAlphaCompanion;
    std::unique_ptr<ImageLib::Image> picture = ImageLib::ReadPicture(res.path, companion);
    if (!picture) {
        error = FailedImage(res.path);
        return nullptr;
    }

    if (!res.alphaImage.empty()) {
        std::unique_ptr<ImageLib::Image> alpha = ImageLib::ReadPicture(res.alphaImage);
        if (!alpha) {
            error = FailedImage(res.alphaImage);
            return nullptr;
        }
        // The merge below walks both pixel arrays with one index, so the sizes must match exactly.
        if (alpha->width != picture->width || alpha->height != picture->height) {
            error = "AlphaImage size mismatch between " + ForwardSlashes(res.path) + " and " +
                    ForwardSlashes(res.alphaImage);
            return nullptr;
        }
        const size_t count = static_cast<size_t>(picture->width) * picture->height;
        // The low byte of the alpha picture's pixel becomes the top byte of the result: alpha
        // pixel 0xFF808080 over 0xFF123456 gives 0x80123456.
        for (size_t i = 0; i < count; ++i)
            picture->bits[i] = (picture->bits[i] & 0x00FFFFFF) | ((alpha->bits[i] & 0xFF) << 24);
    }

    if (!res.alphaGrid.empty()) {
        std::unique_ptr<ImageLib::Image> alpha = ImageLib::ReadPicture(res.alphaGrid);
        if (!alpha) {
            error = FailedImage(res.alphaGrid);
            return nullptr;
        }
        // The grid picture covers a single cel. The division drops remainders: a picture 100 wide
        // with 3 columns needs a grid 33 wide, and its last pixel column keeps the alpha it had.
        if (alpha->width != picture->width / res.cols || alpha->height != picture->height / res.rows) {
            error = "GridAlphaImage size mismatch between " + ForwardSlashes(res.path) + " and " +
                    ForwardSlashes(res.alphaGrid);
            return nullptr;
        }
        // Stamps the same alpha onto each cel. With cels 33 wide and 20 high, row 1 and column 2
        // start at pixel row 20 and pixel column 66.
        for (int row = 0; row < res.rows; ++row) {
            for (int col = 0; col < res.cols; ++col) {
                for (int y = 0; y < alpha->height; ++y) {
                    uint32_t* out = picture->bits + static_cast<size_t>(row * alpha->height + y) * picture->width +
                                    static_cast<size_t>(col) * alpha->width;
                    const uint32_t* in = alpha->bits + static_cast<size_t>(y) * alpha->width;
                    for (int x = 0; x < alpha->width; ++x) out[x] = (out[x] & 0x00FFFFFF) | ((in[x] & 0xFF) << 24);
                }
            }
        }
    }
    return picture;
}

// Applies the record's settings to an image that already has its pixels, which is why
// LoadImageRecord calls SetPixels first.
void ResourceManager::ConfigureImage(const ImageRes& res, DDImage& image) {
    DDInterface* display = app != nullptr ? app->GetDisplay() : nullptr;
    if (res.ddSurface) {
        image.CommitPixels();
        // Images with alpha are left as they are. On the hardware path the image is merely marked,
        // while in software drawing it moves to a surface, provided there is a display.
        if (!image.hasAlpha) {
            if (app != nullptr && app->Is3DActive()) {
                image.surfaceOnly = true;
            } else if (display != nullptr) {
                image.MoveToSurface();
            }
        }
    }
    if (res.palletize) {
        // An image that already lives on a surface just gets the flag; otherwise its pixels are
        // converted now. The result is ignored, so an image that cannot be palletized still loads.
        if (image.HasSurface()) {
            image.palletized = true;
        } else {
            (void)image.Palletize();
        }
    }
    if (res.a4r4g4b4) image.textureFlags |= 4;
    if (res.a8r8g8b8) image.textureFlags |= 8;
    if (res.minSubdivide) image.textureFlags |= 1;
    // The image gets its own copy of the animation data, independent of the record. Without an
    // animation, any data the image had before is removed.
    if (res.animation.animationKind != AnimationInfo::ANIMATION_NONE)
        image.animationInfo = std::make_unique<AnimationInfo>(res.animation);
    else
        image.animationInfo.reset();
    image.celRows = res.rows;
    image.celColumns = res.cols;
}

bool ResourceManager::LoadImageRecord(ImageRes& res) {
    std::unique_ptr<ImageLib::Image> picture = ReadImagePicture(res);
    if (!picture) return false;
    auto* image = new DDImage(app != nullptr ? app->GetDisplay() : nullptr);
    image->SetPixels(picture->bits, picture->width, picture->height);
    ConfigureImage(res, *image);
    // From here the record owns the image, and DeleteResource frees it.
    res.image = image;
    return true;
}

bool ResourceManager::LoadSoundRecord(SoundRes& res) {
    // The tests run in this order so that a missing sound manager is not called and a negative id
    // is not turned into a huge unsigned one.
    if (soundManager == nullptr || nextSoundId < 0 ||
        !soundManager->LoadSound(static_cast<unsigned>(nextSoundId), res.path))
        return RecordLoadError("Failed to load sound: " + ForwardSlashes(res.path), res);
    const unsigned id = static_cast<unsigned>(nextSoundId);
    // A negative volume means none was asked for, and a pan of 0 needs no call.
    if (res.volume >= 0) soundManager->SetDefaultVolume(id, res.volume);
    if (res.pan != 0) soundManager->SetDefaultPan(id, res.pan);
    // The id advances only after a success, so a failed load leaves its number for the next sound.
    res.soundId = nextSoundId++;
    return true;
}

// Makes the font in one of four ways: from a font file, from a cell image with the path as its
// description, from the path alone, or as a copy of another record's font for "!ref:" paths.
bool ResourceManager::LoadFontRecord(FontRes& res) {
    if (SysFont::HasFontFileExtension(res.path)) {
        auto font = std::make_unique<SysFont>(ImageRegistry::Current(), res.path, res.pointSize, 0, res.bold,
                                              res.italic, res.underline);
        if (!font->IsValid()) return RecordError(font->GetError());
        res.font = font.release();
        return true;
    }
    ImageFont* font = nullptr;
    if (!res.imagePath.empty()) {
        MemoryImage* image = nullptr;
        {
            const ImageLib::SizeLimit limit(maxPictureWidth, maxPictureHeight);
            image = Host().LoadImageFile(res.imagePath);
        }
        if (image == nullptr) return RecordLoadError(FailedImage(res.imagePath), res);
        // The record holds the cell image from here on, so the failure branch below has to free it
        // along with the font.
        res.image = image;
        font = new ImageFont(&Host(), image, res.path);
    } else if (res.path.compare(0, 5, "!ref:") != 0) {
        font = new ImageFont(&Host(), res.path);
    } else {
        const std::string refId = res.path.substr(5);
        auto found = fontMap.find(refId);
        // The referenced font must be an image font and already loaded, since the lookup does not
        // load it. A font file's SysFont fails the cast and is reported as not found too.
        ImageFont* referenced =
            found != fontMap.end() ? dynamic_cast<ImageFont*>(found->second->font) : nullptr;
        if (referenced == nullptr) return RecordLoadError("Ref font not found: " + refId, res);
        // A duplicate is taken so that each record has a font of its own to delete in
        // DeleteResource.
        font = static_cast<ImageFont*>(referenced->Duplicate());
    }

    if (!font->fontData->initialized) {
        delete font;
        // The cell image belongs to the font record only with its font.
        delete res.image;
        res.image = nullptr;
        return RecordLoadError("Failed to load font: " + ForwardSlashes(res.path), res);
    }

    std::string tag;
    // Runs one step past the end and pretends to see a comma there, so the last tag is added
    // without extra code. "big, red" adds "big" and "red"; the empty tag between comma and space
    // is skipped.
    for (size_t i = 0; i <= res.tags.size(); ++i) {
        const char c = i < res.tags.size() ? res.tags[i] : ',';
        if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!tag.empty()) (void)font->AddStyleTag(tag);
            tag.clear();
        } else {
            tag += c;
        }
    }
    res.font = font;
    return true;
}

// --- Lookups ---------------------------------------------------------------

DDImage* ResourceManager::RequireImage(const std::string& id) {
    auto found = imageMap.find(id);
    if (found != imageMap.end()) {
        if (found->second->image != nullptr) return found->second->image;
        if (found->second->programSupplied && tolerateMissingProgramResources) return nullptr;
    }
    RecordError(FormatText("Image resource not found: %s", id.c_str()));
    throw ResourceManagerException(ErrorMessage());
}

int ResourceManager::RequireSound(const std::string& id) {
    auto found = soundMap.find(id);
    if (found != soundMap.end()) {
        if (found->second->soundId != -1) return found->second->soundId;
        // -1 stands for the tolerated missing sound, the same value that marks a record not
        // loaded.
        if (found->second->programSupplied && tolerateMissingProgramResources) return -1;
    }
    RecordError(FormatText("Sound resource not found: %s", id.c_str()));
    throw ResourceManagerException(ErrorMessage());
}

Font* ResourceManager::RequireFont(const std::string& id) {
    // Follows the same rules as RequireImage: an unknown id and a known but unloaded font both end
    // in the exception.
    auto found = fontMap.find(id);
    if (found != fontMap.end()) {
        if (found->second->font != nullptr) return found->second->font;
        if (found->second->programSupplied && tolerateMissingProgramResources) return nullptr;
    }
    RecordError(FormatText("Font resource not found: %s", id.c_str()));
    throw ResourceManagerException(ErrorMessage());
}

// For a named group the count leaves out program-supplied records, which the loaders skip as well.
// An empty name counts every record, those included. Records already loaded count in both cases.
int ResourceManager::CountGroupResources(const std::string& group) {
    if (group.empty()) return static_cast<int>(imageMap.size() + soundMap.size() + fontMap.size());
    int count = 0;
    auto countIn = [&](auto& map) {
        for (auto& [id, res] : map) {
            if (res->groupId == group && res->path != "!program") ++count;
        }
    };
    countIn(imageMap);
    countIn(soundMap);
    countIn(fontMap);
    return count;
}

// Frees what the records hold but keeps the records, so images and fonts can be loaded again
// without reading the manifest. An empty name unloads all groups. Pointers handed out by
// RequireImage and RequireFont for these records are invalid afterwards.
void ResourceManager::UnloadGroup(const std::string& group) {
    auto unload = [&](auto& map) {
        for (auto& [id, res] : map) {
            if (group.empty() || res->groupId == group) res->DeleteResource();
        }
    };
    unload(imageMap);
    unload(soundMap);
    unload(fontMap);
}

}  // namespace Kesto
