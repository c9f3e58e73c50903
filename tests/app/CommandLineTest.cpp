// How the command-line text is split into key/value parameters, and what the
// known keys switch on.
#include "app/KestoAppBase.h"

#include <gtest/gtest.h>

#include <utility>

namespace Kesto {
namespace {

class RecordingApp : public KestoAppBase {
public:
    void HandleCommandLineParam(const std::string& key, const std::string& value) override {
        params.emplace_back(key, value);
    }
    std::vector<std::pair<std::string, std::string>> params;
};

using Params = std::vector<std::pair<std::string, std::string>>;

TEST(CommandLineTest, SplittingRules) {
    struct Case {
        const char* text;
        Params expected;
    };
    const Case cases[] = {
        {"zorbit", {}},
        {"zorbit ", {}},  // nothing after the program name is no parameter
        {"zorbit -play", {{"-play", ""}}},
        {"zorbit -recnum=3 -screensaver", {{"-recnum", "3"}, {"-screensaver", ""}}},
        {"zorbit -demofile=\"my demo.dmo\"", {{"-demofile", "my demo.dmo"}}},
        {"zorbit \"-demofile=a b\"", {{"-demofile", "a b"}}},
        {"zorbit -a=b=c", {{"-a", "bc"}}},       // every '=' is dropped
        {"zorbit -play  -record", {{"-play", ""}, {"", ""}, {"-record", ""}}},  // two spaces: empty key
        {"\"my game\" -play", {{"-play", ""}}},  // a quoted program name ends at its closing quote
        {"\"my game\"", {}},
        {"zorbit x\"y z\"w", {{"xy zw", ""}}},   // quotes toggle and are not copied
    };
    for (const Case& c : cases) {
        RecordingApp app;
        app.ParseCommandLineText(c.text);
        EXPECT_EQ(app.params, c.expected) << c.text;
    }
}

TEST(CommandLineTest, ArgumentVectorKeepsEachArgumentWhole) {
    RecordingApp app;
    const char* argv[] = {"/usr/games/zorbit", "-demofile=two words.dmo", "-play"};
    app.SetCommandLine(3, argv);
    app.ParseCommandLine();
    EXPECT_EQ(app.params, (Params{{"-demofile", "two words.dmo"}, {"-play", ""}}));
}

TEST(CommandLineTest, KnownKeysSetTheirModes) {
    KestoAppBase app;
    app.ParseCommandLineText("zorbit -record -play -demofile=x.dmo -screensaver");
    EXPECT_TRUE(app.playingDemo);
    EXPECT_FALSE(app.recordingDemo);
    EXPECT_EQ(app.demoPath, "x.dmo");
    EXPECT_TRUE(app.screensaverMode);

    KestoAppBase numbered;
    numbered.ParseCommandLineText("zorbit -playnum=0 -recnum=0");
    EXPECT_TRUE(numbered.recordingDemo);
    EXPECT_FALSE(numbered.playingDemo);
    EXPECT_EQ(numbered.demoPlayBack, 1);   // 0 or 1 both mean the newest
    EXPECT_EQ(numbered.demoKeepCount, 5);  // not above 0 keeps 5
}

TEST(CommandLineDeathTest, UnknownKeyEndsTheProgramWithItsName) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KestoAppBase app;
            app.ParseCommandLineText("zorbit -bogus=1");
        },
        ::testing::ExitedWithCode(1), "Invalid Command Line Param: -bogus");
    EXPECT_EXIT(
        {
            KestoAppBase app;
            app.ParseCommandLineText("zorbit -play  -record");
        },
        ::testing::ExitedWithCode(1), "Invalid Command Line Param: \n");
}

}  // namespace
}  // namespace Kesto
