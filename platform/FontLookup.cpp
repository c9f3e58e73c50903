#include "platform/FontLookup.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace Kesto {

namespace {

std::mutex& FontconfigLock() {
    static std::mutex lock;  // fontconfig's default configuration is shared
    return lock;
}

bool Match(const std::string& family, bool bold, bool italic, const char32_t* character, FontFile& out) {
    std::lock_guard<std::mutex> guard(FontconfigLock());
    if (FcInit() == FcFalse) return false;
    // Java's logical name is not a fontconfig alias; the generic one is.
    const std::string name = family == "SansSerif" ? "sans-serif" : family;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) return false;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Coverage weighs more than the family in fontconfig's match, so asking
    // for the character finds a face that has it before one that looks alike.
    FcCharSet* wanted = nullptr;
    if (character != nullptr) {
        wanted = FcCharSetCreate();
        FcCharSetAddChar(wanted, static_cast<FcChar32>(*character));
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    }
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (wanted != nullptr) FcCharSetDestroy(wanted);
    if (match == nullptr) return false;
    if (character != nullptr) {
        // The closest match need not cover it when nothing installed does.
        FcCharSet* has = nullptr;
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &has) != FcResultMatch ||
            FcCharSetHasChar(has, static_cast<FcChar32>(*character)) == FcFalse) {
            FcPatternDestroy(match);
            return false;
        }
    }
    FcChar8* file = nullptr;
    bool found = false;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file != nullptr) {
        out.path = reinterpret_cast<const char*>(file);
        int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(match, FC_SLANT, 0, &slant);
        out.index = index;
        out.bold = weight >= FC_WEIGHT_DEMIBOLD;
        out.italic = slant != FC_SLANT_ROMAN;
        found = true;
    }
    FcPatternDestroy(match);
    return found;
}

}  // namespace

bool FontLookup::Find(const std::string& family, bool bold, bool italic, FontFile& out) {
    return Match(family, bold, italic, nullptr, out);
}

bool FontLookup::FindCovering(char32_t character, const std::string& family, bool bold, bool italic,
                              FontFile& out) {
    return Match(family, bold, italic, &character, out);
}

}  // namespace Kesto
