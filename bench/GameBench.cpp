// The game's own costs: drawing a busy frame of the board and the panel in
// software, and a second of play (100 board updates with a draw after each).
// The reference in the same run is a plain copy of the 800 x 600 screen.
//
// Run from the repository root (it reads data/).
#include "fonts/FontHost.h"
#include "fonts/ImageFont.h"
#include "game/Board.h"
#include "game/GameArt.h"
#include "game/GameApp.h"
#include "game/Panel.h"
#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "imagelib/ImageLib.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace Kesto;

std::vector<std::unique_ptr<MemoryImage>> gImages;
std::vector<std::unique_ptr<ImageFont>> gFonts;
FontHost gHost;

Image* Load(const char* path, int cels = 1) {
    auto picture = ImageLib::ReadPicture(std::string("data/images/") + path);
    if (!picture) return nullptr;
    auto image = std::make_unique<MemoryImage>(nullptr);
    image->SetPixels(picture->bits, picture->width, picture->height);
    image->celColumns = cels;
    gImages.push_back(std::move(image));
    return gImages.back().get();
}

GameArt gLoaded;

// One application for the whole run, never destroyed: images and fonts made
// while a benchmark runs register with it and outlive every benchmark, so it
// must outlive them (a short-lived one left them a dangling registry).
GameApp& App() {
    static GameApp* app = new GameApp();
    return *app;
}

// The game object resets the shared handles when it goes, so each run sets them again.
void LoadArt() {
    if (!gImages.empty()) {
        Art() = gLoaded;
        return;
    }
    GameArt& art = Art();
    art.imageBackGreen = Load("back_green");
    art.imageBallHero = Load("ball_hero");
    art.imageBallTiny = Load("ball_tiny");
    art.imageBallNormal = Load("ball_normal");
    art.imageBallBig = Load("ball_big");
    art.imageEyes = Load("eyes", 4);
    art.imageParticleStar = Load("particle_star", 8);
    art.imageArrow = Load("arrow");
    art.imageAim = Load("aim");
    art.imagePanel = Load("panel");
    art.imagePanelBlink = Load("panel_blink", 4);
    gFonts.push_back(std::make_unique<ImageFont>(&gHost, "data/fonts/show.txt"));
    gFonts.push_back(std::make_unique<ImageFont>(&gHost, "data/fonts/nolt.txt"));
    art.fontShow = gFonts[0].get();
    art.fontNolt = gFonts[1].get();
    gLoaded = art;
}

// The game draws into the display's screen image, a 32-bit surface.
DDImage* Screen() {
    static DDInterface display(nullptr);
    if (!display.IsInitialized()) {
        display.SetScreenMode(800, 600, 32);
        display.Init(nullptr, true);
    }
    return display.GetScreenImage();
}

// A table in play: twelve balls, half of them moving, and a cloud of sparks.
std::unique_ptr<Board> BusyBoard(GameApp& app) {
    auto board = std::make_unique<Board>(&app);
    board->LoadLevel();
    for (int i = 0; i < 12; ++i) {
        auto* ball = new Ball(board.get(), 80 + (i % 6) * 90, 150 + (i / 6) * 200, 1 + i % 7, 1 + i % 3, true);
        ball->alpha = 1.0;
        if (i % 2 == 0) {
            ball->vx = 0.7f;
            ball->atRest = false;
        }
        board->balls.push_back(ball);
    }
    for (int i = 0; i < 300; ++i) board->SpawnParticle(20.0f + i * 2, 100.0f + (i % 40) * 10, 0.3f, Color(255, 200, 80, 128));
    board->SetState(STATE_PLAYING);
    board->stateTicks = 0;  // no hero contact: the table stays busy
    board->comboCount = 3;
    board->comboTimer = 1.5f;
    board->aimX = 500;
    board->aimY = 120;
    return board;
}

void BM_ScreenCopyReference(benchmark::State& state) {
    std::vector<uint32_t> from(800 * 600, 0xFF102030u), to(800 * 600);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
    }
}
BENCHMARK(BM_ScreenCopyReference)->Unit(benchmark::kMicrosecond);

void BM_BusyFrame(benchmark::State& state) {
    GameApp& app = App();
    LoadArt();
    auto board = BusyBoard(app);
    Panel panel(&app);
    DDImage& screen = *Screen();
    for (auto _ : state) {
        Graphics g(&screen);
        board->Draw(&g);
        g.Translate(626, 0);
        panel.Draw(&g);
        benchmark::DoNotOptimize(&screen);
    }
}
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMicrosecond);

// One second of play: 100 updates, each followed by a frame.
void BM_SecondOfPlay(benchmark::State& state) {
    GameApp& app = App();
    LoadArt();
    DDImage& screen = *Screen();
    for (auto _ : state) {
        state.PauseTiming();
        auto board = BusyBoard(app);
        Panel panel(&app);
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) {
            ++app.updateNumber;
            board->Update();
            panel.Update();
            Graphics g(&screen);
            board->Draw(&g);
            g.Translate(626, 0);
            panel.Draw(&g);
        }
        benchmark::DoNotOptimize(&screen);
    }
}
BENCHMARK(BM_SecondOfPlay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
