// The application's settings: the typed read/write operations on the per-user
// settings file (app/SettingsStore.h), with every result passing through a
// recorded demo, and the value table that ReadSettings and WriteSettings map
// to the application's fields.
#include "app/KestoAppBase.h"

#include "app/SettingsStore.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cstring>

namespace Kesto {
namespace {

// "Test3D\RuntimeError" is the value "RuntimeError" of the sub-key "Test3D".
void SplitValueName(const std::string& name, std::string& subKey, std::string& valueName) {
    // Only the last backslash divides: "A\B\C" becomes sub-key "A\B" and value "C". A name without
    // one belongs to the top level, the empty sub-key.
    const size_t slash = name.rfind('\\');
    if (slash == std::string::npos) {
        subKey.clear();
        valueName = name;
    } else {
        subKey = name.substr(0, slash);
        valueName = name.substr(slash + 1);
    }
}

}  // namespace

std::string KestoAppBase::SettingsFilePath() const {
    // An empty path means there are no settings; Settings() turns it into a null store.
    if (registryKey.empty()) return {};
    const std::string home = UserFolders::ConfigHome();
    if (home.empty()) return {};
    return UserFolders::Below(home, registryKey) + "/settings.ini";
}

SettingsStore* KestoAppBase::Settings() {
    if (registryKey.empty()) return nullptr;
    // The store is made on first use and again when registryKey has changed since. Making a new
    // one destroys the old, so a pointer from an earlier call must not be kept across a change of
    // key.
    if (!settingsStore || settingsStoreKey != registryKey) {
        const std::string path = SettingsFilePath();
        if (path.empty()) return nullptr;
        settingsStore = std::make_unique<SettingsStore>(path);
        settingsStoreKey = registryKey;
    }
    return settingsStore.get();
}

bool KestoAppBase::SettingsRead(const std::string& name, int& type, uint8_t* bytes, int& length) {
    std::vector<uint8_t> value;
    // `length` is the room in `bytes` on entry and the size of the value on return. A negative
    // length counts as no room, and a value that does not fit fails without touching the buffer.
    if (!SettingsReadValue(name, type, value, static_cast<size_t>(std::max(length, 0)))) return false;
    length = static_cast<int>(value.size());
    if (!value.empty()) std::memcpy(bytes, value.data(), value.size());
    return true;
}

bool KestoAppBase::SettingsReadValue(const std::string& name, int& type, std::vector<uint8_t>& bytes,
                                     size_t maxLength) {
    // Tested before the demo is looked at, so without a key a read neither records an event nor
    // takes one.
    if (registryKey.empty()) return false;
    if (playingDemo) {
        // Once the user has closed the program, a replay no longer takes events from the stream,
        // and reads simply fail.
        if (userClosed || !demo.Take(Demo::CMD_SETTINGS_READ, updateNumber)) return false;
        if (demo.stream.ReadBits(1, false) == 0) return false;
        // The order must match the recording below: one found bit, then type, length and bytes.
        // The type waits in a local so that a failed read leaves the caller's values unchanged.
        const int recordedType = demo.stream.ReadI32();
        std::vector<uint8_t> recorded;
        if (!demo.ReadBytes(recorded) || recorded.size() > maxLength) return false;
        type = recordedType;
        bytes = std::move(recorded);
        return true;
    }
    std::string subKey, valueName;
    SplitValueName(name, subKey, valueName);
    SettingsStore::Value value;
    SettingsStore* store = Settings();
    // A value longer than the caller accepts counts as not found and is recorded that way, so the
    // replay fails the same read.
    const bool found = store != nullptr && store->Read(subKey, valueName, value) && value.bytes.size() <= maxLength;
    // Reads at shutdown are recorded too: the replay makes them as well.
    if (recordingDemo) {
        WriteEventHeader(Demo::CMD_SETTINGS_READ);
        demo.stream.WriteBits(found ? 1 : 0, 1);
        if (found) {
            demo.stream.WriteI32(static_cast<int>(value.type));
            demo.stream.WriteI32(static_cast<int>(value.bytes.size()));
            demo.stream.WriteRaw(value.bytes.data(), static_cast<int>(value.bytes.size()));
        }
    }
    if (!found) return false;
    type = static_cast<int>(value.type);
    bytes = std::move(value.bytes);
    return true;
}

bool KestoAppBase::SettingsReadInteger(const std::string& name, int& value) {
    uint8_t bytes[4];
    int type = 0;
    int length = 4;
    if (!SettingsRead(name, type, bytes, length) || type != SettingsStore::TYPE_INTEGER || length != 4)
        return false;
    // The lowest byte comes first: 01 02 00 00 gives 1 + 2 * 256 = 513. The top byte is shifted as
    // unsigned because a set high bit would not fit a signed int; FF FF FF FF comes out as -1.
    value = static_cast<int>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                             (static_cast<uint32_t>(bytes[3]) << 24));
    return true;
}

bool KestoAppBase::SettingsReadString(const std::string& name, std::string& value) {
    std::vector<uint8_t> bytes;
    int type = 0;
    // Goes to SettingsReadValue directly because the length of a string is not known beforehand
    // and SettingsRead needs a buffer of fixed size.
    if (!SettingsReadValue(name, type, bytes, SettingsStore::MAX_FILE_BYTES) || type != SettingsStore::TYPE_STRING)
        return false;
    value.assign(bytes.begin(), bytes.end());
    return true;
}

bool KestoAppBase::SettingsWrite(const std::string& name, int type, const uint8_t* bytes, int length) {
    if (registryKey.empty()) return false;
    if (playingDemo) {
        // After the user has closed the program, a replayed write claims success without touching
        // the stream.
        if (userClosed) return true;
        if (!demo.Take(Demo::CMD_SETTINGS_WRITE, updateNumber)) return false;
        // Nothing is written to disk in a replay; the caller gets the success or failure of the
        // recorded run.
        return demo.stream.ReadBits(1, false) != 0;
    }
    std::string subKey, valueName;
    SplitValueName(name, subKey, valueName);
    SettingsStore::Value value;
    value.type = static_cast<uint32_t>(type);
    // With a length of zero `bytes` is not looked at, and an empty value is stored.
    if (length > 0) value.bytes.assign(bytes, bytes + length);
    SettingsStore* store = Settings();
    const bool ok = store != nullptr && store->Write(subKey, valueName, value);
    // Writes at shutdown are recorded too: the replay makes them as well.
    if (recordingDemo) {
        WriteEventHeader(Demo::CMD_SETTINGS_WRITE);
        demo.stream.WriteBits(ok ? 1 : 0, 1);
    }
    return ok;
}

bool KestoAppBase::SettingsWriteInteger(const std::string& name, int value) {
    // Lowest byte first, as SettingsReadInteger expects: 300 is stored as 2C 01 00 00.
    const auto bits = static_cast<uint32_t>(value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                              static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
    return SettingsWrite(name, SettingsStore::TYPE_INTEGER, bytes, 4);
}

bool KestoAppBase::SettingsWriteString(const std::string& name, const std::string& value) {
    return SettingsWrite(name, SettingsStore::TYPE_STRING, reinterpret_cast<const uint8_t*>(value.data()),
                         static_cast<int>(value.size()));
}

// Unlike reads and writes, a deletion leaves no event in a demo, so a replay has nothing to take
// for it.
void KestoAppBase::SettingsDelete(const std::string& name) {
    // A replayed run changes nothing on disk.
    if (registryKey.empty() || playingDemo) return;
    std::string subKey, valueName;
    SplitValueName(name, subKey, valueName);
    if (SettingsStore* store = Settings()) (void)store->Delete(subKey, valueName);
}

void KestoAppBase::ReadSettings() {
    settingsLoaded = true;
    // The key has to be settled before the reads below, since it selects the file they come from.
    registryKey = GetString("RegistryKey", registryKey);
    if (!registryKey.empty()) {
        // Demo events carry no setting name, so a replay matches these reads by order alone.
        // Adding, removing or moving one changes what older demos hand back.
        int value = 0;
        // Hand-edited volumes and counts are held to what the program can use.
        if (SettingsReadInteger("MusicVolume", value)) musicVolume = std::clamp(value, 0, 100) * 0.01;
        // A stored 250 is held to 100 and becomes 1.0; a missing value leaves the field as it was.
        if (SettingsReadInteger("SfxVolume", value)) sfxVolume = std::clamp(value, 0, 100) * 0.01;
        if (SettingsReadInteger("Muted", value)) silenceDepth = std::max(value, 0);
        // The stored number is the reverse of the field: 0 means windowed, and WriteSettings
        // writes it the same way.
        if (SettingsReadInteger("ScreenMode", value)) wantWindowed = value == 0;
        if (SettingsReadInteger("PreferredX", value)) preferredX = value;
        if (SettingsReadInteger("PreferredY", value)) preferredY = value;
        if (SettingsReadInteger("CustomCursors", value)) {
            customCursors = value != 0;
            ApplyCursor();
        }
        if (SettingsReadInteger("WaitForVSync", value)) waitForVSync = value != 0;
        // WriteSettings stores 0 here, so a 1 means an earlier run set the mark below and did not
        // get that far. It must be read before this run sets its own mark.
        if (SettingsReadInteger("InProgress", value)) lastRunEndedCleanly = value == 0;
    }
    if (!screensaverMode) (void)SettingsWriteInteger("InProgress", 1);
    ReadWindowSize();
}

// The window's size is the viewer's, like its position on the desktop, but
// changes nothing a run does: it is kept on disk directly and never passes
// through a demo, so demos recorded before it existed replay unchanged.
void KestoAppBase::ReadWindowSize() {
    SettingsStore* store = Settings();
    if (store == nullptr) return;
    auto read = [&](const char* name, int& field) {
        SettingsStore::Value value;
        // A missing value, or one of another type or size, leaves the field unchanged.
        if (!store->Read("", name, value) || value.type != SettingsStore::TYPE_INTEGER || value.bytes.size() != 4) return;
        const int32_t stored = static_cast<int32_t>(value.bytes[0] | (value.bytes[1] << 8) | (value.bytes[2] << 16) |
                                                    (static_cast<uint32_t>(value.bytes[3]) << 24));
        // A size no screen has is ignored.
        if (stored >= 64 && stored <= 16384) field = stored;
    };
    read("WindowWidth", windowWidth);
    read("WindowHeight", windowHeight);
}

void KestoAppBase::WriteWindowSize() {
    SettingsStore* store = Settings();
    // A width or height that is not positive is not a usable size; whatever the file holds then
    // stays.
    if (store == nullptr || windowWidth <= 0 || windowHeight <= 0) return;
    auto write = [&](const char* name, int field) {
        const uint32_t v = static_cast<uint32_t>(field);
        (void)store->Write("", name,
                           {SettingsStore::TYPE_INTEGER,
                            {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                             static_cast<uint8_t>(v >> 24)}});
    };
    write("WindowWidth", windowWidth);
    write("WindowHeight", windowHeight);
}

namespace {
// Whole percent, truncated; the small lift keeps a stored 29 from coming back
// as 28 (0.29 x 100 is 28.999...), which would lower the volume on every run.
int Percent(double volume) {
    // The lift is far smaller than one percent, so real fractions are still cut off: 0.299 gives
    // 29.
    return static_cast<int>(volume * 100 + 1e-9);
}
}  // namespace

// As with the reads, the order of these writes is part of a demo. "Muted" leaves out the automatic
// share of the silence: a depth of 2 with 1 automatic stores 1, a depth of 1 with 1 automatic
// stores 0.
void KestoAppBase::WriteSettings() {
    // One replacement of the file for all of them.
    SettingsStore* store = Settings();
    // The key does not change before EndBatch, so the writes between reach this same store through
    // Settings().
    if (store != nullptr) store->BeginBatch();
    (void)SettingsWriteInteger("MusicVolume", Percent(musicVolume));
    (void)SettingsWriteInteger("SfxVolume", Percent(sfxVolume));
    (void)SettingsWriteInteger("Muted", silenceDepth - autoSilenceDepth > 0 ? 1 : 0);
    (void)SettingsWriteInteger("ScreenMode", wantWindowed ? 0 : 1);
    (void)SettingsWriteInteger("PreferredX", preferredX);
    (void)SettingsWriteInteger("PreferredY", preferredY);
    (void)SettingsWriteInteger("CustomCursors", customCursors ? 1 : 0);
    (void)SettingsWriteInteger("InProgress", 0);
    (void)SettingsWriteInteger("WaitForVSync", waitForVSync ? 1 : 0);
    // This write goes around SettingsWrite and its playback check, so a replay has to be kept from
    // the disk here.
    if (!playingDemo) WriteWindowSize();
    if (store != nullptr) (void)store->EndBatch();
}

}  // namespace Kesto
