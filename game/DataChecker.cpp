// The data checker: the manifest and resource groups through the real
// resource manager and the game's bindings, the level and map files through a
// reader that follows the game's word rules but keeps line numbers.
#include "game/DataChecker.h"

#include "base/StringUtil.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/LevelText.h"
#include "graphics/DDImage.h"
#include "graphics/MemoryImage.h"
#include "platform/FileSystem.h"
#include "resources/ResourceManager.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <system_error>

namespace Kesto {

namespace {

// Checks the game's resources, levels and maps and reports what the game itself would pass over in
// silence. A full run loads the resource groups first, because the ball pictures give the radii
// that the layout checks need. Each level file is then read into tables of rule colours and their
// lines, its map into a list of balls, and the two are compared. A single level can also be
// checked alone, without the resources. Findings go through Report, with Clear before a run and
// Finish after it.
const char* const kManifest = "properties/resources.xml";

// The text of a file the way the game reads it; false (with `error` the
// errno of the failure) when it cannot be read.
bool ReadText(const std::string& name, std::string& text, bool& cut, int* error = nullptr) {
    std::vector<uint8_t> bytes;
    errno = 0;
    if (!FileSystem::ReadFile(name, bytes, Board::kMaxFileBytes, &cut)) {
        if (error != nullptr) *error = errno;
        return false;
    }
    text = LevelTextFromBytes(bytes.data(), bytes.size());
    return true;
}

// One accepted map entry. The size is also the index into radii, where the hero uses 0, and the
// line is kept so later checks can point back at the entry.
struct MapBall {
    int x, y, colour, size, line;
    bool hero;
};

}  // namespace

// The second test does not follow links, so a link whose target is gone still counts as present.
// It is then reported as unreadable instead of quietly ending the run of levels.
bool DataChecker::Present(const std::string& name) {
    std::error_code error;
    return FileSystem::Exists(name) || std::filesystem::exists(std::filesystem::symlink_status(name, error));
}

// Goes from the most telling cause to the least: link trouble, then the kind of file, then
// permission, then the system's own words. With error 0 it says only "cannot be read".
std::string DataChecker::WhyUnreadable(const std::string& name, int error) {
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::file_status status = fs::status(name, code);
    if (code == std::errc::too_many_symbolic_link_levels || error == ELOOP) return "is a symbolic link loop";
    if (code && fs::is_symlink(fs::symlink_status(name, code))) return "is a symbolic link to a file that is not there";
    if (!code) {
        // The folder and FIFO tests must come before the regular file test, which would catch both
        // with its vaguer text.
        if (fs::is_directory(status)) return "is a folder, not a file";
        if (fs::is_fifo(status)) return "is a FIFO (named pipe), not a file";
        if (!fs::is_regular_file(status)) return "is not a regular file";
    }
    if (error == EACCES || error == EPERM) return "may not be read (permission denied)";
    return "cannot be read" + (error != 0 ? ": " + std::generic_category().message(error) : std::string());
}

// The three bindings hold the game by reference, so it must outlive any call to them. The hook
// below fills radii once the "Game" group is loaded.
DataChecker::DataChecker(GameApp& theGame)
    : DataCheck(
          {{"Init", [&theGame](ResourceManager* m) { return theGame.BindInitResources(m); }},
           {"TitleScreen", [&theGame](ResourceManager* m) { return theGame.BindTitleScreenResources(m); }},
           {"Game", [&theGame](ResourceManager* m) { return theGame.BindGameResources(m); }}},
          kManifest) {
    maxPictureSide = GameApp::kMaxPictureSide;
    onGroupLoaded = [this](const std::string& group, Manager& manager) {
        if (group != "Game") return;
        // The ball pictures one by one: another resource's error must not
        // leave the level checks without ball sizes.
        const char* const balls[4] = {"imageBallHero", "imageBallTiny", "imageBallNormal", "imageBallBig"};
        for (int i = 0; i < 4; ++i) {
            // Half the width in whole pixels, so a picture 41 wide gives 20. One that does not
            // load leaves its entry alone, and the level checks then use the shipped radius if the
            // entry is not positive.
            if (Image* picture = manager.LoadOneImage(balls[i])) radii[i] = picture->width / 2;
        }
    };
}

// Checks one level without loading resources, so any radius that is not known yet is taken from
// kShippedRadii.
int DataChecker::RunLevel(int number) {
    Clear();
    for (int i = 0; i < 4; ++i)
        if (radii[i] <= 0) radii[i] = kShippedRadii[i];
    CheckLevel(number);
    return Finish();
}

// The resources must come first: loading them is what sets the radii for the level checks.
int DataChecker::Run() {
    Clear();
    CheckResources();
    CheckLevels();
    return Finish();
}

void DataChecker::CheckLevels() {
    for (int i = 0; i < 4; ++i) {
        if (radii[i] <= 0) radii[i] = kShippedRadii[i];
    }
    int number = 1;
    // A level file that is there but cannot be read still counts: the levels
    // after it are checked too.
    for (; Present(Board::LevelFileName(number)); ++number) CheckLevel(number);
    if (number == 1) Report(Board::LevelFileName(1), 0, "no levels: the game starts at level 1");
    // A map without its level is never read.
    for (int extra = number; extra < number + 100; ++extra) {
        if (Present(Board::MapFileName(extra))) {
            Report(Board::MapFileName(extra), 0, "map of a level that does not exist (levels stop at " +
                                                     std::to_string(number - 1) + ")");
        }
    }
}

// Reads the level file, then its map, then compares the two. An unreadable level file or a missing
// or unreadable map ends the check early, because without balls every colour a rule names would be
// reported as absent.
void DataChecker::CheckLevel(int number) {
    const std::string levelFile = Board::LevelFileName(number);
    const std::string mapFile = Board::MapFileName(number);

    std::string text;
    bool cut = false;
    int error = 0;
    if (!ReadText(levelFile, text, cut, &error)) {
        Report(levelFile, 1, WhyUnreadable(levelFile, error) + ": the game plays it as a level without files");
        return;
    }
    if (cut) Report(levelFile, 0, "longer than " + std::to_string(Board::kMaxFileBytes) + " bytes; the rest is not read");
    std::map<int, int> ruleColours;  // colour -> line of the rule naming it
    std::map<int, int> sequenceColours;  // colour -> line of the colSeq naming it
    std::map<int, int> sideColours;      // colour -> line of its colSide
    bool haveName = false, haveDesc = false;
    {
        LevelWords reader(std::move(text));
        // IsEntryWord and NextUnlessEntry go by these words to tell the start of a new entry from
        // a value.
        reader.SetEntryWords(Board::LevelEntryWords());
        std::string word;
        int line = 0;
        // A name or desc of one word followed by more words on its line was
        // meant as one text: said once, with the hint, instead of a problem a word.
        int unquotedLine = 0;
        std::string unquotedKey, unquotedValue;
        while (reader.Next(word, &line)) {
            // For a line such as: name Green Hills Far, the text is only "Green". "Hills" brings
            // the one report, with the hint to quote, and clears the key; "Far" is then skipped
            // without another. An entry word on the same line is still read as an entry.
            if (unquotedLine != 0 && line == unquotedLine && !reader.IsEntryWord(word)) {
                if (!unquotedKey.empty()) {
                    Report(levelFile, line, unquotedKey + " \"" + unquotedValue +
                                                "\" is not in quotes: only its first word is used; write " +
                                                unquotedKey + " \"" + unquotedValue + " " + word + " ...\"");
                    unquotedKey.clear();
                }
                continue;
            }
            unquotedLine = 0;
            if (word == "name" || word == "desc") {
                std::string value;
                int valueLine = line;
                bool unclosed = false;
                if (!reader.Text(value, &valueLine, &unclosed)) {
                    Report(levelFile, line, word + " without a text");
                    break;
                }
                if (unclosed)
                    Report(levelFile, valueLine, Board::UnclosedQuoteText(word, reader.OpenQuoteEndLine()));
                // A text holding a blank must have been quoted, so only a text without one can be
                // the start of an unquoted phrase.
                if (value.find_first_of(" \t\n") == std::string::npos) {
                    unquotedLine = valueLine;
                    unquotedKey = word;
                    unquotedValue = value;
                }
                const size_t limit = word == "name" ? Board::kLevelNameSize : Board::kLevelDescSize;
                // Capped in the loader keeps one byte less than the field size, so a text of
                // exactly limit - 1 bytes passes.
                if (value.size() > limit - 1) {
                    Report(levelFile, valueLine, word + " longer than " + std::to_string(limit - 1) + " bytes; it is cut");
                }
                (word == "name" ? haveName : haveDesc) = true;
            } else if (word == "par") {
                std::string value;
                int parLine = line;
                int shots = 0;
                // An entry word right after par counts as a missing number and is not taken for
                // its value.
                if (!reader.NextUnlessEntry(value, &parLine)) {
                    Report(levelFile, line, "par without a number of shots");
                } else if (!ParseWholeNumber(value, shots) || shots < 1) {
                    Report(levelFile, parLine, "par \"" + value + "\" is not a whole number of shots from 1");
                }
            } else if (word == "back") {
                int backLine = line;
                if (!reader.Next(word, &backLine)) {
                    Report(levelFile, line, "back without a picture name");
                    break;
                }
                if (word != "BackGreen") Report(levelFile, backLine, "unknown background \"" + word + "\"");
            } else if (word == "rule") {
                int ruleLine = line;
                if (!reader.Next(word, &ruleLine)) {
                    Report(levelFile, line, "rule without a kind");
                    break;
                }
                if (word == "colSeq") {
                    // Starts at the rule's own line and moves on with each word, so a list spread
                    // over several lines gets the right line for every colour.
                    int colourLine = ruleLine;
                    if (!reader.Next(word, &colourLine)) {
                        Report(levelFile, ruleLine, "colSeq without colours");
                        break;
                    }
                    // Held back inside a list: a list left open swallows the
                    // rest of the file, and its words are no colours' fault.
                    std::vector<std::pair<int, std::string>> notNumbers;
                    std::map<int, int> listed;
                    auto colour = [&](const std::string& w, int at) {
                        int value = 0;
                        // Stricter than the loader, whose DecimalPrefix reads as far as the digits
                        // go: "3x" and "+3" both play as colour 3 but are reported here.
                        if (!ParseWholeNumber(w, value) || w.find_first_not_of("-0123456789") != std::string::npos) {
                            notNumbers.emplace_back(at, "colour \"" + w + "\" is not a number");
                        } else if (!listed.count(value)) {
                            listed[value] = at;
                        }
                    };
                    bool closed = true;
                    if (word == "{") {
                        closed = false;
                        while (reader.Next(word, &colourLine)) {
                            if (word == "}") {
                                closed = true;
                                break;
                            }
                            colour(word, colourLine);
                        }
                    } else {
                        colour(word, colourLine);
                    }
                    // Leaving here also drops the colours gathered so far, so an open list brings
                    // this single report and none from the comparison with the map.
                    if (!closed) {
                        Report(levelFile, ruleLine,
                               "colSeq list without its closing \"}\": the rest of the file is read as its colours");
                        break;
                    }
                    for (const auto& [at, message] : notNumbers) Report(levelFile, at, message);
                    for (const auto& [value, at] : listed) {
                        // The first line to name a colour is kept, whether it was a colSeq or a
                        // colSide, and later reports point there.
                        if (!ruleColours.count(value)) ruleColours[value] = at;
                        if (!sequenceColours.count(value)) sequenceColours[value] = at;
                    }
                } else if (word == "colSide") {
                    std::string colourWord, side;
                    int colourLine = ruleLine, sideLine = ruleLine;
                    if (!reader.Next(colourWord, &colourLine) || !reader.Next(side, &sideLine)) {
                        Report(levelFile, ruleLine, "colSide needs a colour and a side");
                        break;
                    }
                    int value = 0;
                    if (!ParseWholeNumber(colourWord, value)) {
                        Report(levelFile, colourLine, "colour \"" + colourWord + "\" is not a number");
                    } else {
                        if (!ruleColours.count(value)) ruleColours[value] = colourLine;
                        // A later colSide for the same colour replaces the earlier one, as it does
                        // in the loader's exitSides.
                        sideColours[value] = colourLine;
                    }
                    // Only the first letter counts, as in the loader: "left" and "l" are the same
                    // side. The colour was noted above even if its side is wrong, so it is not
                    // also reported as having none.
                    if (std::string("lurd").find(side[0]) == std::string::npos) {
                        Report(levelFile, sideLine, "side \"" + side + "\" is not left, up, right or down");
                    }
                } else {
                    Report(levelFile, ruleLine, "unknown rule \"" + word + "\"");
                }
            } else {
                Report(levelFile, line, "unknown word \"" + word + "\"");
            }
        }
    }
    if (!haveName) Report(levelFile, 1, "no name: the intro shows \"<empty>\"");
    if (!haveDesc) Report(levelFile, 1, "no desc: the intro shows \"<empty>\"");

    if (!Present(mapFile)) {
        Report(levelFile, 1, "no map " + mapFile + ": the level gets a stand-in layout");
        return;
    }
    if (!ReadText(mapFile, text, cut, &error)) {
        Report(mapFile, 1, WhyUnreadable(mapFile, error) + ": the level gets a stand-in layout");
        return;
    }
    if (cut) Report(mapFile, 0, "longer than " + std::to_string(Board::kMaxFileBytes) + " bytes; the rest is not read");
    std::vector<MapBall> balls;
    int heroes = 0;
    {
        LevelWords reader(std::move(text));
        reader.SetEntryWords(Board::MapEntryWords());
        std::string word;
        int line = 0;
        while (reader.Next(word, &line)) {
            const bool hero = word == "hero";
            if (!hero && word != "ball") {
                Report(mapFile, line, "unknown word \"" + word + "\"");
                // Goes on with the very next word, so the numbers after a misspelt word are
                // reported too: "bal 1 2" gives three reports.
                continue;
            }
            const int count = hero ? 2 : 5;
            int values[5] = {0, 0, 0, 0, 0};
            bool ok = true;
            for (int i = 0; i < count; ++i) {
                std::string number;
                int numberLine = line;
                // An entry cut short by the next entry word or the end of the file gets one
                // report, not one for each number it lacks.
                if (!reader.NextUnlessEntry(number, &numberLine)) {
                    Report(mapFile, line, word + " needs " + std::to_string(count) + " numbers");
                    ok = false;
                    break;
                }
                // There is no break here: the remaining numbers still belong to this entry, and
                // the outer loop would otherwise report them as unknown words.
                if (!ParseWholeNumber(number, values[i])) {
                    Report(mapFile, numberLine, "\"" + number + "\" is not a whole number: the " + word + " is left out");
                    ok = false;
                }
            }
            if (!ok) continue;
            if (hero) {
                // Only entries whose numbers were all good get this far, so a malformed hero does
                // not use up the place of the first, just as in the loader.
                if (++heroes > 1) {
                    Report(mapFile, line, "a second hero: only the first is used");
                    continue;
                }
                balls.push_back({values[0], values[1], 0, 0, line, true});
                continue;
            }
            // Kind 0 is let through because the loader takes it as well. The test also keeps the
            // size a valid index into radii further down.
            if (values[3] < 0 || values[3] > 3) {
                Report(mapFile, line, "size " + std::to_string(values[3]) + " is not 1, 2 or 3: the ball is left out");
                continue;
            }
            // The hero shares this list but not the limit. At most one hero is ever stored,
            // however many were counted, so 1 is taken off and not the count. Balls already left
            // out for their size do not count, as in the loader.
            if (balls.size() - (heroes > 0 ? 1 : 0) >= Board::kMaxMapBalls) {
                Report(mapFile, line, "more than " + std::to_string(Board::kMaxMapBalls) + " balls: the rest are left out");
                break;
            }
            if (values[2] < 1 || values[2] > 7) {
                Report(mapFile, line, "colour " + std::to_string(values[2]) + " is not 1 to 7: the ball is white");
            }
            // A ball with an odd colour is still kept, so its colour can match a rule and its
            // place is checked.
            balls.push_back({values[0], values[1], values[2], values[3], line, false});
        }
    }
    if (heroes == 0) Report(mapFile, 1, "no hero: the level gets a stand-in layout");

    std::set<int> colours;
    for (const MapBall& ball : balls) {
        // The hero is stored with colour 0, which would make a rule for colour 0 look as if a ball
        // had it.
        if (!ball.hero) colours.insert(ball.colour);
    }
    for (const auto& [colour, line] : ruleColours) {
        if (!colours.count(colour)) {
            Report(levelFile, line, "a rule names colour " + std::to_string(colour) + ", which no ball of " + mapFile +
                                        " has");
        }
    }
    // With exit sides, a colour without a side of its own fails the level as
    // soon as it leaves; the sequence can only end by its leaving.
    if (!sideColours.empty()) {
        for (const auto& [colour, line] : sequenceColours) {
            // With colSeq { 1 2 }, a side for colour 1 only and balls of both colours, colour 2 is
            // reported. A colour without balls is skipped, since the loop above has already
            // reported it.
            if (colours.count(colour) && !sideColours.count(colour)) {
                Report(levelFile, line,
                       "colour " + std::to_string(colour) +
                           " must leave for the colour sequence, but no colSide rule gives it a "
                           "side: the level cannot be won");
            }
        }
    }

    const auto radius = [&](const MapBall& ball) { return radii[ball.size]; };
    for (size_t i = 0; i < balls.size(); ++i) {
        const MapBall& a = balls[i];
        // A map may say any whole number: the edges are worked out wider
        // than int, so a ball near INT_MAX is off the table, not wrapped on.
        const int64_t r = radius(a);
        const int64_t x = a.x, y = a.y;
        // Touching the edge is allowed: with a radius of 20, a ball at x = 20 is on the table and
        // one at 19 is not.
        if (x - r < 0 || y - r < 0 || x + r > kTableWidth || y + r > kTableHeight) {
            Report(mapFile, a.line, std::string(a.hero ? "hero" : "ball") + " at (" + std::to_string(a.x) + ", " +
                                        std::to_string(a.y) + ") is not wholly on the " + std::to_string(kTableWidth) +
                                        " x " + std::to_string(kTableHeight) + " table");
        }
        // Looks only at earlier entries, so each pair is compared once and the report stands at
        // the later one, naming the line of the earlier.
        for (size_t j = 0; j < i; ++j) {
            const MapBall& b = balls[j];
            // The cast comes before the subtraction, because the difference of two far apart int
            // positions may not fit an int.
            const double distance = std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y);
            // Balls that just touch do not overlap: two of radius 20 pass at a distance of 40 and
            // are reported at 39.
            if (distance < static_cast<double>(r + radius(b))) {
                Report(mapFile, a.line, "overlaps the " + std::string(b.hero ? "hero" : "ball") + " of line " +
                                            std::to_string(b.line));
            }
        }
    }
}

}  // namespace Kesto
