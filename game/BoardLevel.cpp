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

// A reader of a level file: a quote left open ends before the next entry.
LevelWords LevelFileWords(std::string text) {
    LevelWords reader(std::move(text));
    reader.SetEntryWords(Board::LevelEntryWords());
    return reader;
}

}  // namespace

std::vector<std::string> Board::LevelEntryWords() {
    return {"name", "desc", "back", "rule", "par"};
}

std::string Board::UnclosedQuoteText(const std::string& entry, int endLine) {
    const std::string where =
        endLine > 0 ? "before line " + std::to_string(endLine) : "at the end of the file";
    return "the quote of " + entry + " is not closed: its text ends " + where;
}

std::vector<std::string> Board::MapEntryWords() {
    return {"hero", "ball"};
}

std::string Board::LevelFileName(int number) { return FormatText("levels/lev%02i.txt", number); }

std::string Board::MapFileName(int number) { return FormatText("levels/maps/map%02i.txt", number); }

void Board::LoadLevel() {
    ClearBalls();
    levelName = "<empty>";
    levelDesc = "<empty>";
    colorSequence.clear();
    exitSides.clear();
    parFromFile = 0;
    ReadLevelFile();
    ReadMapFile();
    if (hero == nullptr) {
        hero = new Ball(this, width / 2, height / 2, 0, 0, false);
        balls.push_back(new Ball(this, width / 2, height / 2 - 100, 4, 2, false));
    }
    shots = 0;
    ballsOutLevel = 0;
    par = parFromFile > 0 ? parFromFile : std::max(1, static_cast<int>(balls.size()));
    comboCount = 0;
    comboTimer = 0;
    heavyHero = vanishOnTouch = repelField = sharedPush = false;
    selectedBall = nullptr;
}

bool Board::ReadLevelName(KestoAppBase* app, int number, std::string& name) {
    std::string text;
    bool cut = false;
    if (!ReadText(app, LevelFileName(number), text, cut)) return false;
    name = "<empty>";
    LevelWords reader = LevelFileWords(std::move(text));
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

bool Board::ReadNextLevelFile() {
    std::string text;
    bool cut = false;
    nextLevelText.reset();
    if (!ReadText(app, LevelFileName(levelNumber + 1), text, cut)) return false;
    nextLevelText = std::move(text);
    return true;
}

void Board::ReadLevelFile() {
    std::string text;
    bool cut = false;
    // Read already when the level before it was left (the same one read, in
    // the same order, as a demo recorded it).
    if (nextLevelText) {
        text = std::move(*nextLevelText);
        nextLevelText.reset();
    } else if (!ReadText(app, LevelFileName(levelNumber), text, cut)) {
        return;
    }
    LevelWords reader = LevelFileWords(std::move(text));
    std::string word;
    // Said on the terminal as the checker says it, so a designer who runs the
    // game from one sees why the rules after a forgotten quote still hold.
    auto readText = [&](const std::string& entry, size_t fieldSize, std::string& field) {
        std::string value;
        int line = 0;
        bool unclosed = false;
        if (!reader.Text(value, &line, &unclosed)) return;
        field = Capped(value, fieldSize);
        if (unclosed) {
            std::fprintf(stderr, "%s:%d: %s\n", FileSystem::NativePath(LevelFileName(levelNumber)).c_str(),
                         line, UnclosedQuoteText(entry, reader.OpenQuoteEndLine()).c_str());
        }
    };
    while (reader.Next(word)) {
        if (word == "name") {
            readText(word, kLevelNameSize, levelName);
        } else if (word == "desc") {
            readText(word, kLevelDescSize, levelDesc);
        } else if (word == "back") {
            if (reader.Next(word) && word == "BackGreen") background = Art().imageBackGreen;
        } else if (word == "par") {
            int value = 0;
            if (reader.NextUnlessEntry(word) && ParseWholeNumber(word, value) && value >= 1)
                parFromFile = value;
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
    reader.SetEntryWords(MapEntryWords());
    std::string word;
    auto readNumbers = [&](int* values, int count) {
        // Every word of the entry is taken, so a malformed one spoils only its
        // entry; a short one stops at the next entry, which is then read whole.
        bool ok = true;
        for (int i = 0; i < count; ++i) {
            std::string number;
            if (!reader.NextUnlessEntry(number)) return false;
            if (!ParseWholeNumber(number, values[i])) ok = false;
        }
        return ok;
    };
    int line = 0;
    while (reader.Next(word, &line)) {
        if (word == "hero") {
            int v[2];
            if (readNumbers(v, 2) && hero == nullptr) {
                hero = new Ball(this, v[0], v[1], 0, 0, true);
                hero->mapLine = line;
            }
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
                balls.back()->mapLine = line;
            }
        }
    }
}

std::string Board::MergeMapText(const std::string& old, const MapEntry& heroEntry,
                                const std::vector<MapEntry>& ballEntries) {
    // The designer's comments, blank lines and order stay: an entry read from
    // a line is written back on that line (with the line's comment), one
    // removed since leaves its line out, and new balls follow the last ball
    // line. A map with an entry over several lines cannot be merged line by
    // line: it is written plain.
    struct Line {
        std::string text;
        bool entry = false;
    };
    std::vector<Line> lines;
    bool mergeable = true;
    for (size_t start = 0; start < old.size();) {
        size_t end = old.find('\n', start);
        if (end == std::string::npos) end = old.size();
        Line line{old.substr(start, end - start)};
        start = end + 1;
        LevelWords words(line.text);
        std::string word;
        if (words.Next(word) && (word == "hero" || word == "ball")) {
            line.entry = true;
            const int wanted = word == "hero" ? 2 : 5;
            int found = 0;
            while (words.Next(word)) ++found;
            if (found != wanted) mergeable = false;
        }
        lines.push_back(std::move(line));
    }
    std::string out;
    std::vector<const MapEntry*> all;
    if (!heroEntry.text.empty()) all.push_back(&heroEntry);
    for (const MapEntry& entry : ballEntries) all.push_back(&entry);
    for (const MapEntry* entry : all) {
        if (entry->line > static_cast<int>(lines.size()) ||
            (entry->line > 0 && !lines[entry->line - 1].entry)) {
            mergeable = false;
        }
    }
    if (!mergeable) {
        for (const MapEntry* entry : all) out += entry->text + "\n";
        return out;
    }
    // A trailing comment of a rewritten line is kept with its new numbers.
    auto comment = [](const std::string& line) {
        for (size_t at = line.find("//"); at != std::string::npos; at = line.find("//", at + 2)) {
            const bool alone = (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t') &&
                               (at + 2 == line.size() || line[at + 2] == ' ' || line[at + 2] == '\t');
            if (!alone) continue;
            size_t gap = at;
            while (gap > 0 && (line[gap - 1] == ' ' || line[gap - 1] == '\t')) --gap;
            return line.substr(gap);
        }
        return std::string();
    };
    std::vector<const MapEntry*> byLine(lines.size() + 1, nullptr);
    for (const MapEntry* entry : all) {
        if (entry->line > 0) byLine[entry->line] = entry;
    }
    size_t firstEntry = lines.size(), lastBall = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].entry && firstEntry == lines.size()) firstEntry = i;
        if (byLine[i + 1] != nullptr && byLine[i + 1] != &heroEntry) lastBall = i;
    }
    if (lastBall == lines.size()) lastBall = lines.empty() ? 0 : lines.size() - 1;
    auto newOnes = [&](bool hero) {
        for (const MapEntry* entry : all) {
            if (entry->line == 0 && (entry == &heroEntry) == hero) out += entry->text + "\n";
        }
    };
    if (lines.empty()) {
        newOnes(true);
        newOnes(false);
        return out;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == firstEntry) newOnes(true);
        if (!lines[i].entry) {
            out += lines[i].text + "\n";
        } else if (const MapEntry* entry = byLine[i + 1]) {
            out += entry->text + comment(lines[i].text) + "\n";
        }
        if (i == lastBall) newOnes(false);
    }
    if (firstEntry == lines.size()) newOnes(true);
    return out;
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
    MapEntry heroEntry;
    if (hero != nullptr) {
        heroEntry = {FormatText("hero %i %i", TruncatePosition(hero->x), TruncatePosition(hero->y)),
                     hero->mapLine};
    }
    std::vector<MapEntry> entries;
    for (const Ball* ball : balls) {
        entries.push_back(
            {FormatText("ball %i %i %i %i %i", TruncatePosition(ball->x), TruncatePosition(ball->y),
                        static_cast<int>(ball->colorIndex), ball->sizeKind, ball->hasEyes ? 1 : 0),
             ball->mapLine});
    }
    std::vector<uint8_t> old;
    if (!FileSystem::ReadFile(fileName, old, kMaxFileBytes)) old.clear();
    const std::string out = MergeMapText(LevelTextFromBytes(old.data(), old.size()), heroEntry, entries);
    // Written beside the old map and renamed over it: a crash or a full disk
    // never leaves half a map.
    if (FileSystem::WriteFileAtomically(fileName, out.data(), out.size())) {
        // The balls now stand on the saved file's lines, in the board's order,
        // so the next save merges with that file.
        size_t next = 0;
        bool heroSeen = false;
        int number = 0;
        for (size_t start = 0; start < out.size(); start = out.find('\n', start) + 1) {
            ++number;
            LevelWords words(out.substr(start, out.find('\n', start) - start));
            std::string word;
            if (!words.Next(word)) continue;
            if (word == "hero" && !heroSeen && hero != nullptr) {
                hero->mapLine = number;
                heroSeen = true;
            } else if (word == "ball" && next < balls.size()) {
                balls[next++]->mapLine = number;
            }
        }
        return true;
    }
    if (errno == EACCES) return refuse("may not be written.");
    return false;
}

}  // namespace Kesto
