// Whole-program measurement: runs the real game with the real clock, the
// display and audio drivers the environment chooses (SDL_VIDEODRIVER,
// SDL_AUDIODRIVER), and plays it through clicks on the desktop's event queue:
// the title's link, each level's intro, then a shot at a ball every second and
// a half. Prints the processor time per second of wall time, the frames
// presented a second and the peak memory, for the title screen idling and
// for play.
//
//   PlayMeasure [seconds of play, default 20] [seconds of title, default 5]
#include "MeasuredGame.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/TitleScreen.h"
#include "platform/EventInjector.h"
#include "widgets/HyperlinkWidget.h"


#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace Kesto;
using namespace Kesto::Bench;

struct Span {
    double cpu, wall;
    int frames;
};

template <typename Step>
Span Measure(MeasuredGame& game, double seconds, Step step) {
    const double cpu0 = ProcessorSeconds(), wall0 = Now();
    const int frames0 = game.framesDrawn;
    while (!game.quitting && Now() - wall0 < seconds) {
        step();
        game.Pass();
    }
    return {ProcessorSeconds() - cpu0, Now() - wall0, game.framesDrawn - frames0};
}

void Print(const char* what, const Span& span) {
    std::printf("%-14s %6.1f s wall  %6.3f s CPU  = %5.1f%% of one core  %6.1f frames presented a second\n", what,
                span.wall, span.cpu, 100.0 * span.cpu / span.wall, span.frames / span.wall);
}

}  // namespace

int main(int argc, char** argv) {
    const double playSeconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const double titleSeconds = argc > 2 ? std::atof(argv[2]) : 5.0;
    auto* game = new MeasuredGame();
    game->StartToTitle(argv);

    // The title screen, loaded and waiting for the click.
    const Span title = Measure(*game, titleSeconds, [] {});
    if (game->titleScreen != nullptr && game->titleScreen->continueLink != nullptr) {
        HyperlinkWidget* link = game->titleScreen->continueLink;
        game->Click(link->x + link->width / 2, link->y + link->height / 2);
    }

    double nextAction = Now() + 0.5;
    unsigned pick = 0;
    const Span play = Measure(*game, playSeconds, [&] {
        if (Now() < nextAction || game->board == nullptr) return;
        Board* board = game->board;
        if (board->state == STATE_PLAYING && !board->balls.empty() && board->hero != nullptr && board->hero->atRest) {
            const Ball* target = board->balls[pick++ % board->balls.size()];
            game->Click(static_cast<int>(target->x), static_cast<int>(target->y));
            nextAction = Now() + 1.5;
        } else if (board->state != STATE_PLAYING) {
            game->Click(313, 300);  // past the intro, or on after the outcome
            nextAction = Now() + 1.0;
        }
    });
    const int level = game->board != nullptr ? game->board->levelNumber : 0;
    const int out = game->board != nullptr ? game->board->ballsOutTotal : 0;
    game->Shutdown();
    game->AwaitLoadingThread();

    const char* driver = std::getenv("SDL_VIDEODRIVER");
    std::printf("video driver: %s\n", driver != nullptr ? driver : "(SDL's choice)");
    Print("title, idle", title);
    Print("play", play);
    std::printf("reached level %d, %d balls knocked out; peak memory %ld KiB\n", level, out, PeakKilobytes());
    delete game;
    return 0;
}
