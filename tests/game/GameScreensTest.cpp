// The game's application binding its resources, the title screen's progress
// bar and the side panel's blink.
#include "GameTestSupport.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/OptionsDialog.h"
#include "game/Panel.h"
#include "game/TitleScreen.h"
#include "graphics/Graphics.h"
#include "imagelib/ImageLib.h"
#include "resources/ResourceManager.h"

namespace Kesto {
namespace {

class GameScreensTest : public GameTest {};

TEST_F(GameScreensTest, PanelBlinksForwardAndBackOneCelEveryFiveUpdates) {
    GameApp app;
    Panel panel(&app);
    std::unique_ptr<MemoryImage> blink;
    Art().imagePanelBlink = Make(blink, 160, 40, 4);
    std::vector<int> shown;
    for (int t = 0; t <= 40; ++t) {
        app.updateNumber = t;
        panel.Update();
        if (t % 5 == 0) shown.push_back(panel.blinkFrame);
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 3, 2, 1, 0, 0, 0}));
    EXPECT_GE(panel.nextBlinkTime, 2000);
    EXPECT_LT(panel.nextBlinkTime, 4000);
}

// The panel shows the level's rules as they stand: the colours still due in
// order with the next one ringed, or each colour with its edge.
TEST_F(GameScreensTest, PanelShowsTheRulesAsBallsLeave) {
    GameApp app;
    Panel panel(&app);
    panel.Resize(0, 0, 174, 600);
    Board board(nullptr);
    app.board = &board;
    MemoryImage screen(nullptr);
    screen.Create(174, 600);
    Graphics g(&screen);
    auto pixel = [&](int x, int y) { return screen.GetPixels()[y * 174 + x]; };
    const int row = Panel::kRulesY + 18;

    board.colorSequence = {1, 4, 4};
    panel.Draw(&g);
    EXPECT_EQ(pixel(68, row), 0xFFFF2020u);       // red due first, ringed
    EXPECT_EQ(pixel(58, row - 10), 0xFFFFFFFFu);  // the ring
    EXPECT_EQ(pixel(87, row), 0xFF20FF20u);
    EXPECT_EQ(pixel(106, row), 0xFF20FF20u);

    board.colorSequence.pop_front();  // the reds are out: green is due
    screen.Clear();
    panel.Draw(&g);
    EXPECT_EQ(pixel(78, row), 0xFF20FF20u);
    EXPECT_EQ(pixel(68, row - 10), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(106, row), 0u);

    // With ball symbols each dot carries its colour's shape: the plain red
    // square's hollow middle stays red, its rim turns black.
    board.ballSymbols = true;
    screen.Clear();
    panel.Draw(&g);
    EXPECT_EQ(pixel(78, row), 0xFF000000u);  // green: a filled disc
    board.colorSequence = {1};
    screen.Clear();
    panel.Draw(&g);
    EXPECT_EQ(pixel(87, row), 0xFFFF2020u);
    EXPECT_EQ(pixel(87 - 3, row - 3), 0xFF000000u);
    board.ballSymbols = false;

    board.colorSequence.clear();
    board.exitSides = {{2, 'l'}, {5, '\0'}, {6, 'd'}};  // 5 has no edge: it must stay
    screen.Clear();
    panel.Draw(&g);
    EXPECT_EQ(pixel(40, row), 0xFFFF8020u);
    EXPECT_EQ(pixel(40, row + 20), 0xFF2020FFu);
    EXPECT_EQ(pixel(40, row + 40), 0u);
    app.board = nullptr;
}

TEST_F(GameScreensTest, PanelClickStartsTheBlinkOnlyInsideItsBand) {
    GameApp app;
    Panel panel(&app);
    for (const auto& [y, expected] : std::vector<std::pair<int, int>>{{142, 500}, {218, 500}, {180, 0}}) {
        panel.nextBlinkTime = 500;
        panel.MouseDown(100, y, 1);
        EXPECT_EQ(panel.nextBlinkTime, expected) << y;
    }
    panel.nextBlinkTime = 500;
    panel.MouseDown(100, 180, -1);  // only a single left click
    EXPECT_EQ(panel.nextBlinkTime, 500);
}

TEST_F(GameScreensTest, ProgressBarIsTruncatedToWholePixels) {
    GameApp app;
    std::unique_ptr<MemoryImage> bar;
    Art().imageLoaderBar = Make(bar, 300, 10, 1);
    uint32_t* bits = bar->GetPixels();
    std::fill(bits, bits + 300 * 10, 0xFF00FF00u);
    bar->PixelsChanged();
    TitleScreen title(&app);
    title.Resize(0, 0, 800, 600);
    MemoryImage screen(nullptr);
    screen.Create(800, 600);
    Graphics g(&screen);

    title.Draw(&g);  // loading not started: no bar
    EXPECT_EQ(screen.GetPixels()[370 * 800 + 260], 0xFF000000u);

    app.loaderStarted = true;
    app.totalLoadingTasks = 2;
    app.completedLoadingTasks = 1;
    title.Draw(&g);
    const uint32_t* out = screen.GetPixels();
    auto green = [&](int x) { return (out[370 * 800 + x] >> 8) & 0xFF; };
    EXPECT_GE(green(250), 254u);  // the renderer's blend of an opaque pixel
    EXPECT_GE(green(250 + 149), 254u);
    EXPECT_EQ(green(250 + 150), 0u);
    EXPECT_EQ(green(249), 0u);
    app.loaderStarted = false;
}

TEST_F(GameScreensTest, MissingGameResourceFailsTheBindingAfterTheOthers) {
    std::filesystem::create_directories("images");
    ImageLib::Image pixel(2, 2);
    ASSERT_TRUE(ImageLib::WritePng("images/p.png", pixel));
    const char* ids[] = {"Aim", "Arrow", "BackGreen", "BallBig", "BallHero", "BallNormal", "BallTiny", "BonusForce",
                         "BtnOptionsDown", "BtnOptionsNormal", "BtnOptionsOver", "Checkbox", "Dialog", "DialogBtn",
                         "Eyes", "InfoBalls", "InfoBigBalls", "InfoTinyBalls", "LevelIntro", "Panel", "PanelBlink",
                         "ParticleStar", "SliderThumb"};  // no SliderTrack
    std::string manifest = "<ResourceManifest><Resources id=\"Game\"><SetDefaults path=\"images\" idprefix=\"image\"/>";
    for (const char* id : ids) manifest += std::string("<Image id=\"") + id + "\" path=\"p\"/>";
    manifest += "</Resources></ResourceManifest>";
    Write("manifest.xml", manifest);

    GameApp app;
    ResourceManager manager(&app, nullptr);
    ASSERT_TRUE(manager.ReadManifest("manifest.xml")) << manager.ErrorMessage();
    ASSERT_TRUE(manager.LoadGroup("Game")) << manager.ErrorMessage();
    EXPECT_EQ(manager.CountGroupResources("Game"), 23);
    Art() = GameArt();
    EXPECT_FALSE(app.BindGameResources(&manager));
    EXPECT_NE(Art().imageAim, nullptr);
    EXPECT_NE(Art().imageSliderThumb, nullptr);
    EXPECT_EQ(Art().imageSliderTrack, nullptr);
    EXPECT_NE(manager.ErrorMessage().find("imageSliderTrack"), std::string::npos) << manager.ErrorMessage();
    manager.UnloadGroup("Game");
    Art() = GameArt();
}

TEST_F(GameScreensTest, TheOptionsBoxHidesWhatLiesBehindIt) {
    const char* source = std::getenv("KESTO_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "KESTO_SOURCE_DIR must name the source tree (ctest sets it)";
    const auto picture = ImageLib::ReadPicture(std::string(source) + "/data/images/dialog");
    ASSERT_NE(picture, nullptr);
    std::unique_ptr<MemoryImage> frame;
    Art().imageDialog = Make(frame, picture->width, picture->height, 1);
    std::copy(picture->bits, picture->bits + picture->width * picture->height, frame->GetPixels());
    frame->PixelsChanged();
    OptionsDialog dialog(nullptr);
    // The same box over black and over white (bright text behind it): inside
    // its frame no pixel may differ by more than the renderer's rounding of
    // an opaque blend (one step).
    std::vector<uint32_t> seen[2];
    for (int i = 0; i < 2; ++i) {
        MemoryImage screen(nullptr);
        screen.Create(dialog.width, dialog.height);
        std::fill(screen.GetPixels(), screen.GetPixels() + dialog.width * dialog.height,
                  i == 0 ? 0xFF000000u : 0xFFFFFFFFu);
        screen.PixelsChanged();
        Graphics g(&screen);
        dialog.Draw(&g);
        for (int y = 8; y < dialog.height - 8; ++y) {
            for (int x = 8; x < dialog.width - 8; ++x) seen[i].push_back(screen.GetPixels()[y * dialog.width + x]);
        }
    }
    int worst = 0;
    for (size_t i = 0; i < seen[0].size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const int a = static_cast<int>((seen[0][i] >> shift) & 0xFF), b = static_cast<int>((seen[1][i] >> shift) & 0xFF);
            worst = std::max(worst, std::abs(a - b));
        }
    }
    EXPECT_LE(worst, 1);
}

TEST_F(GameScreensTest, WindowTitleNamesTheProductAndVersion) {
    GameApp app;
    EXPECT_EQ(app.title, "Zorbit v0.2 by Quillon (powered by Vantor Games Framework)");
    EXPECT_EQ(app.width, 800);
    EXPECT_TRUE(app.autoMuteWhenInactive);  // silent while the player is away
}

}  // namespace
}  // namespace Kesto
