// Whole-program measurement of live reloading: runs the real game with
// --watch on a scratch copy of the data (real clock, the display the
// environment gives), enters level 1, then saves its map ten times through a
// temporary renamed into place, each time moving a ball, and times from the
// rename to the first frame presented after the reload. Prints each time and
// the median, then the processor time per second of the title screen idling
// with the watch on and off.
//
//   ReloadMeasure DATA_FOLDER [saves, default 10] [seconds of idle, default 5]
#include "MeasuredGame.h"
#include "app/LiveReload.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/TitleScreen.h"
#include "platform/EventInjector.h"
#include "widgets/HyperlinkWidget.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace Kesto;
using namespace Kesto::Bench;

MeasuredGame* Start(bool watch, char** argv) {
    auto* game = new MeasuredGame();
    game->watchRequested = watch;
    game->keepWorkingDirectory = true;
    game->StartToTitle(argv);
    return game;
}

void Stop(MeasuredGame* game) {
    game->Shutdown();
    game->AwaitLoadingThread();
    delete game;
}

// Processor time per wall second over `seconds` of the title screen.
double IdleLoad(bool watch, double seconds, char** argv) {
    MeasuredGame* game = Start(watch, argv);
    game->RunFor(0.5);
    const double cpu = ProcessorSeconds(), wall = Now();
    game->RunFor(seconds);
    const double load = (ProcessorSeconds() - cpu) / (Now() - wall);
    Stop(game);
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: ReloadMeasure DATA_FOLDER [saves] [idle seconds]\n");
        return 2;
    }
    const std::filesystem::path source = argv[1];
    const int saves = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const double idleSeconds = argc > 3 ? std::atof(argv[3]) : 5.0;
    // A scratch copy: the measurement writes maps.
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("kesto_reload_measure_" + std::to_string(getpid()));
    std::filesystem::remove_all(scratch);
    std::filesystem::copy(source, scratch, std::filesystem::copy_options::recursive);
    std::filesystem::current_path(scratch);
    std::ofstream("levels/maps/map01.txt") << "hero 313 300\nball 313 60 4 2 1\n";

    MeasuredGame* game = Start(true, argv);
    if (game->GetLiveReload() == nullptr) {
        std::fprintf(stderr, "the watch did not start\n");
        return 1;
    }
    if (game->titleScreen != nullptr && game->titleScreen->continueLink != nullptr) {
        HyperlinkWidget* link = game->titleScreen->continueLink;
        game->Click(link->x + link->width / 2, link->y + link->height / 2);
    }
    game->RunFor(1.0);
    std::vector<double> latencies;
    for (int i = 0; i < saves && game->board != nullptr; ++i) {
        {
            std::ofstream("levels/maps/map01.txt.saving")
                << "hero 313 300\nball " << 100 + 20 * i << " 150 4 2 1\n";
        }
        const double renamed = game->GetClock().GetPreciseMs();
        std::filesystem::rename("levels/maps/map01.txt.saving", "levels/maps/map01.txt");
        while (!game->quitting && game->GetLiveReload()->presentedAfterReloadMs < renamed &&
               game->GetClock().GetPreciseMs() - renamed < 2000)
            game->Pass();
        const double latency = game->GetLiveReload()->presentedAfterReloadMs - renamed;
        latencies.push_back(latency);
        std::printf("save %2d: ball at %d, presented %.1f ms after the rename\n", i + 1,
                    game->board->balls.empty() ? -1 : static_cast<int>(game->board->balls[0]->x), latency);
        game->RunFor(0.3);
    }
    Stop(game);
    std::sort(latencies.begin(), latencies.end());
    const double median = latencies.empty() ? -1 : latencies[latencies.size() / 2];

    const double watched = IdleLoad(true, idleSeconds, argv);
    const double unwatched = IdleLoad(false, idleSeconds, argv);
    std::filesystem::current_path(source);
    std::filesystem::remove_all(scratch);

    const char* driver = std::getenv("SDL_VIDEODRIVER");
    std::printf("video driver: %s\n", driver != nullptr ? driver : "(SDL's choice)");
    std::printf("rename to presented frame, median of %zu: %.1f ms (goal 200 ms)\n", latencies.size(), median);
    std::printf("title screen idle: %.2f%% of a core watching, %.2f%% not watching\n", watched * 100,
                unwatched * 100);
    return median >= 0 && median <= 200 ? 0 : 1;
}
