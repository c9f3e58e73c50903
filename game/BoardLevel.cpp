// Level and map files: small 8-bit texts read word by word. A level file
// names the level and its rules; a map file places the hero and the balls.
// Both are designers' files: anything unrecognised is skipped, nothing is
// reported, and no input can make the loader read out of bounds.
#include "game/Board.h"

#include "game/GameArt.h"
#include "game/LevelText.h"
#include "app/KestoAppBase.h"
#include "platform/FileSystem.h"
#include "base/StringUtil.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace Kesto {

namespace {

// The file as text: read as far as the size limit (`cut` tells whether it
// went further) with the CR of each CR LF dropped, as a text-mode read does,
// so files written on Windows keep no CR in their quoted texts. With the
// application, the read passes through a recorded demo: a replay sees the
// levels as they were when it was recorded, even after the edit mode changed them.
bool ReadText(KestoAppBase* app, std::string_view name, std::string& text, bool& cut) {
    std::vector<uint8_t> bytes;
    if (app != nullptr) {
        Buffer content;
        if (!app->ReadFileThroughDemo(std::string(name), content, false, Board::kMaxFileBytes)) return false;
        bytes.assign(content.GetData(), content.GetData() + content.GetByteLength());
        cut = bytes.size() > Board::kMaxFileBytes;
        if (cut) bytes.resize(Board::kMaxFileBytes);
    } else if (!FileSystem::ReadFile(name, bytes, Board::kMaxFileBytes, &cut)) {
        return false;
    }
    if (cut) {
        std::fprintf(stderr, "%s: longer than %zu bytes; only that much was read\n",
                     FileSystem::NativePath(name).c_str(), Board::kMaxFileBytes);
    }
    text = LevelTextFromBytes(bytes.data(), bytes.size());
    return true;
}

// Decimal with an optional sign, reading as far as the digits go; a word
// that is not a number gives 0.
int DecimalPrefix(const std::string& word) {
    errno = 0;
    const long value = std::strtol(word.c_str(), nullptr, 10);
    if (errno == ERANGE || value > INT_MAX || value < INT_MIN) return value < 0 ? INT_MIN : INT_MAX;
    return static_cast<int>(value);
}

// A position as a whole number of pixels, truncated toward zero; positions
// beyond the int range (a ball far off the board) are held at its ends.
int TruncatePosition(float value) {
    if (!(value > -2147483520.0f)) return value != value ? 0 : INT_MIN;
    if (!(value < 2147483520.0f)) return INT_MAX;
    return static_cast<int>(value);
}

std::string Capped(std::string text, size_t fieldSize) {
    if (text.size() > fieldSize - 1) text.resize(fieldSize - 1);
    return text;
}

}  // namespace

std::string Board::LevelFileName(int number) { return FormatText("levels/lev%02i.txt", number); }

std::string Board::MapFileName(int number) { return FormatText("levels/maps/map%02i.txt", number); }

void Board::LoadLevel() {
    ClearBalls();
    levelName = "<empty>";
    levelDesc = "<empty>";
    colorSequence.clear();
    exitSides.clear();
    ReadLevelFile();
    ReadMapFile();
    if (hero == nullptr) {
        hero = new Ball(this, width / 2, height / 2, 0, 0, false);
        balls.push_back(new Ball(this, width / 2, height / 2 - 100, 4, 2, false));
    }
    comboCount = 0;
    comboTimer = 0;
    shotTaken = false;
    heavyHero = vanishOnTouch = repelField = sharedPush = false;
    selectedBall = nullptr;
}

bool Board::ReadLevelName(KestoAppBase* app, int number, std::string& name) {
    std::string text;
    bool cut = false;
    if (!ReadText(app, LevelFileName(number), text, cut)) return false;
    name = "<empty>";
    LevelWords reader(std::move(text));
    std::string word;
    while (reader.Next(word)) {
        if (word == "name") {
            std::string value;
            if (reader.Text(value)) name = Capped(value, kLevelNameSize);
        } else if (word == "desc") {
            std::string value;
            reader.Text(value);
        }
    }
    return true;
}

void Board::ReloadLevel() {
    const bool edit = editMode;
    const bool heroSelected = selectedBall != nullptr && selectedBall == hero;
    const auto place = std::find(balls.begin(), balls.end(), selectedBall);
    const size_t selected = place != balls.end() ? static_cast<size_t>(place - balls.begin()) : balls.size() + 1;
    LoadLevel();
    stateTicks = 0;
    editMode = edit;
    if (heroSelected) selectedBall = hero;
    if (selected < balls.size()) selectedBall = balls[selected];
    dirty = true;
}

void Board::ReadLevelFile() {
    std::string text;
    bool cut = false;
    if (!ReadText(app, LevelFileName(levelNumber), text, cut)) return;
    LevelWords reader(std::move(text));
    std::string word;
    while (reader.Next(word)) {
        if (word == "name") {
            std::string value;
            if (reader.Text(value)) levelName = Capped(value, kLevelNameSize);
        } else if (word == "desc") {
            std::string value;
            if (reader.Text(value)) levelDesc = Capped(value, kLevelDescSize);
        } else if (word == "back") {
            if (reader.Next(word) && word == "BackGreen") background = Art().imageBackGreen;
        } else if (word == "rule") {
            if (!reader.Next(word)) break;
            if (word == "colSeq") {
                if (!reader.Next(word)) break;
                if (word == "{") {
                    while (reader.Next(word) && word != "}") colorSequence.push_back(DecimalPrefix(word));
                } else {
                    colorSequence.push_back(DecimalPrefix(word));
                }
            } else if (word == "colSide") {
                std::string colourWord, sideWord;
                if (!reader.Next(colourWord) || !reader.Next(sideWord)) break;
                int colour = 0;
                if (ParseWholeNumber(colourWord, colour)) exitSides[colour] = sideWord[0];
            }
        }
    }
}

void Board::ReadMapFile() {
    std::string text;
    bool cut = false;
    mapIncomplete = false;
    if (!ReadText(app, MapFileName(levelNumber), text, cut)) return;
    mapIncomplete = cut;
    LevelWords reader(std::move(text));
    std::string word;
    auto readNumbers = [&](int* values, int count) {
        // Every word of the entry is taken, so a malformed one spoils only its entry.
        bool ok = true;
        for (int i = 0; i < count; ++i) {
            std::string number;
            if (!reader.Next(number)) return false;
            if (!ParseWholeNumber(number, values[i])) ok = false;
        }
        return ok;
    };
    while (reader.Next(word)) {
        if (word == "hero") {
            int v[2];
            if (readNumbers(v, 2) && hero == nullptr) hero = new Ball(this, v[0], v[1], 0, 0, true);
        } else if (word == "ball") {
            int v[5];
            // A size kind outside 0..3 has no image or mass: such a ball is left out.
            if (readNumbers(v, 5) && v[3] >= 0 && v[3] <= 3) {
                if (balls.size() >= kMaxMapBalls) {
                    std::fprintf(stderr, "%s: more than %zu balls; the rest are left out\n",
                                 FileSystem::NativePath(MapFileName(levelNumber)).c_str(), kMaxMapBalls);
                    mapIncomplete = true;
                    break;
                }
                balls.push_back(new Ball(this, v[0], v[1], v[2], v[3], v[4] > 0));
            }
        }
    }
}

bool Board::SaveMap() {
    // A replayed session leaves the level designer's maps alone.
    if (app != nullptr && app->playingDemo) return false;
    const std::string fileName = MapFileName(levelNumber);
    auto refuse = [&](const std::string& why) {
        const std::string text = "The map was not saved: " + FileSystem::NativePath(fileName) + " " + why;
        if (app != nullptr) {
            app->MessageBox(text, "Save Map", MB_OK | MB_ICONWARNING);
        } else {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
        return false;
    };
    if (mapIncomplete) return refuse("was not read whole, and saving would lose the rest of it.");
    std::string out;
    if (hero != nullptr) {
        out += FormatText("hero %i %i\n", TruncatePosition(hero->x), TruncatePosition(hero->y));
    }
    for (const Ball* ball : balls) {
        out += FormatText("ball %i %i %i %i %i\n", TruncatePosition(ball->x), TruncatePosition(ball->y),
                          static_cast<int>(ball->colorIndex), ball->sizeKind, ball->hasEyes ? 1 : 0);
    }
    // Written beside the old map and renamed over it: a crash or a full disk
    // never leaves half a map.
    if (FileSystem::WriteFileAtomically(fileName, out.data(), out.size())) return true;
    if (errno == EACCES) return refuse("may not be written.");
    return false;
}

}  // namespace Kesto
