// Whole-program measurement: runs the real game with the real clock, the
// display and audio drivers the environment chooses (SDL_VIDEODRIVER,
// SDL_AUDIODRIVER), and plays it through clicks on the desktop's event queue:
// the title's link, each level's intro, then a shot at a ball every second and
// a half. Prints the processor time per second of wall time, the frames
// presented a second and the peak memory, for the title screen idling and
// for play, with the processor time of the sound threads (the mixer's own
// cost) measured in the same run. The game runs three times, each in a
// process of its own started from this one, and the medians are set against
// the goals: the title idle at most twice the mixer's own cost, play at most
// 4% of a core on an X server and 3% with the dummy video driver.
//
//   PlayMeasure [seconds of play, default 20] [seconds of title, default 5]
#include "MeasuredGame.h"
#include "game/Board.h"
#include "game/GameApp.h"
#include "game/TitleScreen.h"
#include "platform/EventInjector.h"
#include "widgets/HyperlinkWidget.h"

#include <algorithm>
#include <array>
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

// Processor seconds of the threads SDL runs the audio callback on (named
// "SDLAudio..."): the mixer and the music decoder, nothing else.
double MixerSeconds() {
    double total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (!std::getline(comm, name) || name.rfind("SDLAudio", 0) != 0) continue;
        std::ifstream schedstat(task.path() / "schedstat");  // nanoseconds on a processor first
        double nanoseconds = 0;
        if (schedstat >> nanoseconds) total += nanoseconds / 1e9;
    }
    return total;
}

struct Span {
    double cpu, wall, mixer;
    int frames;
};

template <typename Step>
Span Measure(MeasuredGame& game, double seconds, Step step) {
    const double cpu0 = ProcessorSeconds(), wall0 = Now(), mixer0 = MixerSeconds();
    const int frames0 = game.framesDrawn;
    while (!game.quitting && Now() - wall0 < seconds) {
        step();
        game.Pass();
    }
    return {ProcessorSeconds() - cpu0, Now() - wall0, MixerSeconds() - mixer0, game.framesDrawn - frames0};
}

void Print(const char* what, const Span& span) {
    std::printf(
        "%-14s %6.1f s wall  %6.3f s CPU  = %5.2f%% of one core (mixer %4.2f%%)  %5.1f frames presented a "
        "second\n",
        what, span.wall, span.cpu, 100.0 * span.cpu / span.wall, 100.0 * span.mixer / span.wall,
        span.frames / span.wall);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Runs the game once per process (it is started once per process) and
// prints the medians of three runs against the goals.
int RunThree(const char* playSeconds, const char* titleSeconds) {
    const std::string command = std::filesystem::read_symlink("/proc/self/exe").string() + " --one-run " +
                                playSeconds + " " + titleSeconds;
    std::vector<double> titleShare, mixerShare, playShare, frames;
    for (int run = 1; run <= 3; ++run) {
        FILE* child = popen(command.c_str(), "r");
        if (child == nullptr) return 1;
        std::array<char, 512> line{};
        while (std::fgets(line.data(), static_cast<int>(line.size()), child) != nullptr) {
            std::array<double, 7> v{};
            if (std::sscanf(line.data(), "RESULT %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3],
                            &v[4], &v[5], &v[6]) == 7) {
                titleShare.push_back(100.0 * v[0] / v[1]);
                mixerShare.push_back(100.0 * v[2] / v[1]);
                playShare.push_back(100.0 * v[3] / v[4]);
                frames.push_back(v[6] / v[4]);
            } else {
                std::printf("run %d: %s", run, line.data());
            }
        }
        if (pclose(child) != 0 || titleShare.size() != static_cast<size_t>(run)) {
            std::printf("run %d failed\n", run);
            return 1;
        }
    }
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const bool dummy = driver != nullptr && std::string(driver) == "dummy";
    const double title = Median(titleShare), mixer = Median(mixerShare), playing = Median(playShare);
    const double playGoal = dummy ? 3.0 : 4.0;
    std::printf("\nmedians of 3 runs, video driver %s:\n", driver != nullptr ? driver : "(SDL's choice)");
    std::printf(
        "title, idle: %.2f%% of one core; the mixer's own threads %.2f%%: %.2fx the mixer (goal 2x): %s\n",
        title, mixer, mixer > 0 ? title / mixer : 0.0, mixer > 0 && title <= 2 * mixer ? "met" : "missed");
    std::printf("play: %.2f%% of one core (goal %.0f%%): %s; %.1f frames presented a second\n", playing,
                playGoal, playing <= playGoal ? "met" : "missed", Median(frames));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool oneRun = argc > 1 && std::string(argv[1]) == "--one-run";
    if (!oneRun) return RunThree(argc > 1 ? argv[1] : "20", argc > 2 ? argv[2] : "5");
    const double playSeconds = argc > 2 ? std::atof(argv[2]) : 20.0;
    const double titleSeconds = argc > 3 ? std::atof(argv[3]) : 5.0;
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
    std::printf("RESULT %f %f %f %f %f %f %d\n", title.cpu, title.wall, title.mixer, play.cpu, play.wall,
                play.mixer, play.frames);
    std::fflush(stdout);
    delete game;
    return 0;
}
