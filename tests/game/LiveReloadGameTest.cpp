// Live reloading in the real game (--watch), headless: files of a scratch
// copy of the data change on disk while the game runs, and within a bounded
// number of main-loop passes the game shows the new pixels, glyphs, sound,
// manifest ids and ball positions. A broken picture or map leaves the old
// one in use and says where, in the window and on stderr; a save through a
// temporary renamed over the file reloads once.
#include "ScratchGame.h"
#include "LiveGameTest.h"
#include "app/FakeClock.h"
#include "app/LiveReload.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/GameArt.h"
#include "game/TitleScreen.h"
#include "graphics/DDImage.h"
#include "graphics/Font.h"
#include "imagelib/ImageLib.h"
#include "resources/ResourceManager.h"
#include "sound/DSoundManager.h"
#include "widgets/HyperlinkWidget.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace Kesto {
namespace {

class WatchingGame : public ScratchGame {
public:
    WatchingGame() { watchRequested = true; }
    // While set, the loading thread waits before it loads anything.
    std::atomic<bool> holdLoading{false};
    void LoadInBackground() override {
        while (holdLoading) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ScratchGame::LoadInBackground();
    }
};

class LiveReloadGameTest : public LiveGameTest<WatchingGame> {
protected:
    void SetUp() override {
        LiveGameTest::SetUp();
        // The folders this test writes are copies, never the shipped data.
        for (const char* name : {"images", "fonts", "sounds", "properties"}) {
            std::filesystem::remove(folder / name);
            std::filesystem::copy(SourceDir() / "data" / name, folder / name, std::filesystem::copy_options::recursive);
        }
        WriteLevel("name \"Live\" desc \"One ball\"", "hero 313 300\nball 313 60 4 2 1\n");
        StartLoaded();
        ASSERT_NE(game->GetLiveReload(), nullptr) << "the watch did not start";
        ContinueToBoard(200);
    }
    void TearDown() override {
        if (game != nullptr) {
            game->Shutdown();
            EndGame();
        }
        LiveGameTest::TearDown();
    }
    // Writes through a temporary renamed over the file, as editors save.
    void Save(const std::string& name, const std::string& bytes) {
        const std::filesystem::path temporary = folder / (name + ".saving");
        std::ofstream(temporary, std::ios::binary) << bytes;
        std::filesystem::rename(temporary, folder / name);
    }
    void SavePicture(const std::string& name, int w, int h, uint32_t colour) {
        ImageLib::Image picture(w, h);
        for (int i = 0; i < w * h; ++i) picture.bits[i] = colour;
        ASSERT_TRUE(ImageLib::WritePng((folder / (name + ".saving.png")).string(), picture));
        std::filesystem::rename(folder / (name + ".saving.png"), folder / name);
    }
    std::string Text(const std::string& name) {
        std::ifstream in(folder / name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Passes until `done` or the reload budget is spent; the clock runs on
    // as the game sleeps, so the watch's settle time passes too. Pictures
    // decode on their own thread in real time: while they do, each pass
    // also waits a little (a slow build decodes slowly).
    template <typename Done>
    bool ReloadsWithin(Done done) {
        for (int i = 0; i < 400 && !game->quitting; ++i) {
            if (done()) return true;
            Pass();
            if (game->GetLiveReload() != nullptr && game->GetLiveReload()->DecodingPictures())
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }
};

TEST_F(LiveReloadGameTest, ChangedFilesShowInTheRunningGame) {
    const GameArt& art = Art();
    // A picture, saved the way editors save: one reload.
    Image* background = art.imageBackGreen;
    const int reloadsBefore = game->GetLiveReload()->reloadCount;
    SavePicture("images/back_green.png", background->width, background->height, 0xFF123456);
    // It decodes away from the main thread, and a later pass puts it in.
    ASSERT_TRUE(ReloadsWithin([&] { return game->GetLiveReload()->DecodingPictures(); }));
    EXPECT_NE(dynamic_cast<MemoryImage*>(background)->GetPixels()[0], 0xFF123456u);
    ASSERT_TRUE(ReloadsWithin([&] { return dynamic_cast<MemoryImage*>(background)->GetPixels()[0] == 0xFF123456u; }));
    EXPECT_EQ(game->GetLiveReload()->reloadCount, reloadsBefore + 1);
    EXPECT_EQ(art.imageBackGreen, background);

    // A font descriptor: the space gets wider in the same font object.
    Font* show = art.fontShow;
    const int spaceBefore = show->CharWidth(' ');
    std::string descriptor = Text("fonts/show.txt");
    const size_t widths = descriptor.find("Define Widths ( 9 ");
    ASSERT_NE(widths, std::string::npos);
    descriptor.replace(widths, std::string("Define Widths ( 9 ").size(), "Define Widths ( 40 ");
    Save("fonts/show.txt", descriptor);
    ASSERT_TRUE(ReloadsWithin([&] { return show->CharWidth(' ') != spaceBefore; }));
    EXPECT_EQ(art.fontShow, show);

    // A sound: its samples change under the same id.
    auto* sounds = dynamic_cast<DSoundManager*>(game->soundManager);
    ASSERT_NE(sounds, nullptr);
    const int shot = game->resourceManager->RequireSound("soundShot");
    const int sizeBefore = sounds->GetSourceDataSize(static_cast<unsigned>(shot));
    std::string wav = Text("sounds/shot.wav");
    wav += std::string(2000, '\0');  // more silence at the end: a longer sound
    const uint32_t data = static_cast<uint32_t>(wav.size() - 44);
    for (int i = 0; i < 4; ++i) wav[40 + i] = static_cast<char>(data >> (8 * i));
    for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<char>((wav.size() - 8) >> (8 * i));
    Save("sounds/shot.wav", wav);
    ASSERT_TRUE(ReloadsWithin(
        [&] { return sounds->GetSourceDataSize(static_cast<unsigned>(shot)) != sizeBefore; }));

    // The manifest: a new id becomes loadable in its loaded group.
    SavePicture("images/extra.png", 3, 3, 0xFF00FF00);
    std::string manifest = Text("properties/resources.xml");
    const size_t aim = manifest.find("<Image id=\"Aim\" path=\"aim\"/>");
    ASSERT_NE(aim, std::string::npos);
    manifest.insert(aim, "<Image id=\"Extra\" path=\"extra\"/>\n    ");
    Save("properties/resources.xml", manifest);
    ASSERT_TRUE(ReloadsWithin([&] {
        try {
            return game->resourceManager->RequireImage("imageExtra") != nullptr;
        } catch (...) {
            return false;
        }
    }));

    // The level's map: the ball moves, edit mode stays.
    game->board->editMode = true;
    Save("levels/maps/map01.txt", "hero 313 300\nball 200 150 4 2 1\n");
    ASSERT_TRUE(ReloadsWithin([&] { return !game->board->balls.empty() && game->board->balls[0]->x == 200; }));
    EXPECT_TRUE(game->board->editMode);
    EXPECT_EQ(game->GetLiveReload()->ShownProblem(), "");
}

TEST_F(LiveReloadGameTest, ABrokenFileLeavesTheOldOneAndSaysWhere) {
    const GameArt& art = Art();
    Image* background = art.imageBackGreen;
    const uint32_t before = dynamic_cast<MemoryImage*>(background)->GetPixels()[0];
    ::testing::internal::CaptureStderr();
    Save("images/back_green.png", "not a picture");
    ASSERT_TRUE(ReloadsWithin([&] { return !game->GetLiveReload()->ShownProblem().empty(); }));
    EXPECT_EQ(game->GetLiveReload()->ShownProblem(),
              "images/back_green.png:1: Failed to load image: images/back_green: "
              "images/back_green.png is damaged: Not a PNG file");
    EXPECT_EQ(dynamic_cast<MemoryImage*>(background)->GetPixels()[0], before);

    // Fixed, the line goes away.
    SavePicture("images/back_green.png", background->width, background->height, 0xFF654321);
    ASSERT_TRUE(ReloadsWithin([&] { return game->GetLiveReload()->ShownProblem().empty(); }));

    // A ball picture far beyond the layout is refused, and the limit named.
    Image* hero = art.imageBallHero;
    const int heroWidth = hero->width;
    SavePicture("images/ball_hero.png", 4097, 1, 0xFF00FF00);
    ASSERT_TRUE(ReloadsWithin([&] { return !game->GetLiveReload()->ShownProblem().empty(); }));
    EXPECT_EQ(
        game->GetLiveReload()->ShownProblem(),
        "images/ball_hero.png:1: Failed to load image: images/ball_hero: images/ball_hero.png is too large: "
        "4097 x 1 pixels, more than the 4096 x 4096 this program allows");
    EXPECT_EQ(hero->width, heroWidth);
    SavePicture("images/ball_hero.png", heroWidth, hero->height, 0xFF00FF00);
    ASSERT_TRUE(ReloadsWithin([&] { return game->GetLiveReload()->ShownProblem().empty(); }));

    // A map the checker finds fault with leaves the level as it was.
    const double x = game->board->balls.at(0)->x;
    Save("levels/maps/map01.txt", "hero 313 300\nball 200 x 4 2 1\n");
    ASSERT_TRUE(ReloadsWithin([&] { return !game->GetLiveReload()->ShownProblem().empty(); }));
    EXPECT_EQ(game->GetLiveReload()->ShownProblem().rfind("levels/maps/map01.txt:2: ", 0), 0u)
        << game->GetLiveReload()->ShownProblem();
    EXPECT_EQ(game->board->balls.at(0)->x, x);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        said.find(
            "images/back_green.png:1: Failed to load image: images/back_green: images/back_green.png is "
            "damaged: Not a PNG file\n"),
        std::string::npos)
        << said;
    EXPECT_NE(said.find("levels/maps/map01.txt:2: "), std::string::npos) << said;
}

// The loading thread fills the records and images a reload changes: what is
// saved while it runs loads once it is done, never beside it (under
// ThreadSanitizer the manifest saved during loading raced it).
TEST_F(LiveReloadGameTest, FilesSavedWhileLoadingRunsReloadOnceItIsDone) {
    game->Shutdown();
    EndGame();
    std::unique_ptr<ImageLib::Image> shipped =
        ImageLib::ReadPicture((folder / "images" / "back_green").string());
    ASSERT_NE(shipped, nullptr);
    game = new WatchingGame();
    game->holdLoading = true;
    game->SetClock(&clock);
    game->SetCommandLine(0, nullptr);
    game->Init();
    game->inMainLoop = true;
    game->LaunchLoadingThread();
    ASSERT_NE(game->GetLiveReload(), nullptr) << "the watch did not start";
    SavePicture("images/back_green.png", shipped->width, shipped->height, 0xFF123456);
    for (int i = 0; i < 200; ++i) Pass();  // far past the watch's settle time
    EXPECT_EQ(game->GetLiveReload()->reloadCount, 0);

    // The manifest changes while the loader works.
    game->holdLoading = false;
    SavePicture("images/extra.png", 3, 3, 0xFF00FF00);
    std::string manifest = Text("properties/resources.xml");
    const size_t aim = manifest.find("<Image id=\"Aim\" path=\"aim\"/>");
    ASSERT_NE(aim, std::string::npos);
    manifest.insert(aim, "<Image id=\"Extra\" path=\"extra\"/>\n    ");
    Save("properties/resources.xml", manifest);
    ASSERT_TRUE(RunUntil([&] { return game->loadingCompleted; }));
    ASSERT_TRUE(ReloadsWithin([&] { return game->GetLiveReload()->reloadCount == 3; }))
        << game->GetLiveReload()->reloadCount;
    EXPECT_EQ(dynamic_cast<MemoryImage*>(Art().imageBackGreen)->GetPixels()[0], 0xFF123456u);
    EXPECT_NE(game->resourceManager->RequireImage("imageExtra"), nullptr);
    EXPECT_EQ(game->GetLiveReload()->ShownProblem(), "");
}

TEST_F(LiveReloadGameTest, NoWatchWhileADemoRecordsOrPlays) {
    game->Shutdown();
    EndGame();
    ::testing::internal::CaptureStderr();
    WatchingGame recording;
    recording.SetClock(&clock);
    recording.SetCommandLine(0, nullptr);
    recording.recordingDemo = true;
    recording.demoPath = (folder / "watch.dmo").string();
    recording.Init();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(recording.GetLiveReload(), nullptr);
    EXPECT_NE(said.find("--watch is off while a demo is recorded or played back"), std::string::npos) << said;
    recording.Shutdown();
}

}  // namespace
}  // namespace Kesto
