#include "app/RunStatistics.h"

#include "base/StringUtil.h"

#include <cstdlib>
#include <cstring>

namespace Kesto {

bool RunStatistics::RequestedByEnvironment() {
    const char* value = std::getenv("KESTO_STATISTICS");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

std::string RunStatistics::DisplayLine(bool hardware) {
    return std::string("Display: ") + (hardware ? "hardware acceleration" : "software") + "\n";
}

std::string RunStatistics::LoadingLine(uint32_t milliseconds) {
    return FormatText("Resource Loading Time: %u ms\n", milliseconds);
}

std::string RunStatistics::Format(const Totals& totals) {
    std::string text = FormatText("Seconds       = %.3f\n", totals.seconds);
    text += FormatText("Sleep Count   = %d\n", totals.sleeps);
    text += FormatText("Update Count  = %d\n", totals.updates);
    text += FormatText("Draw Count    = %d\n", totals.frames);
    text += FormatText("Draw Time     = %d ms\n", totals.drawMs);
    text += FormatText("Screen Blt    = %d ms\n", totals.presentMs);
    // Frames per second of the run: the time spent drawing alone would give
    // the rate the drawing could reach, not the one the player saw.
    if (totals.seconds > 0) text += FormatText("Avg FPS       = %.1f\n", totals.frames / totals.seconds);
    return text;
}

}  // namespace Kesto
