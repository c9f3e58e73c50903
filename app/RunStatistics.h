// The figures of a run a developer may ask for: which display path it took,
// how long loading took, and at the end the updates, frames and time spent.
// Printed to stderr only on request (the --statistics switch or
// KESTO_STATISTICS=1), so a game's console stays quiet.
#pragma once

#include <cstdint>
#include <string>

namespace Kesto {

/// The figures of a run a developer may ask for, printed to stderr only on
/// request (--statistics or KESTO_STATISTICS=1): the display path, the
/// loading time and, at the end, the updates, frames and time spent.
class RunStatistics {
public:
    /// A whole run's counts.
    struct Totals {
        /// Wall-clock seconds in the main loop.
        double seconds = 0;
        /// Sleeps, updates and frames drawn.
        ///@{
        int sleeps = 0;
        int updates = 0;
        int frames = 0;
        ///@}
        /// Milliseconds spent drawing and presenting frames.
        ///@{
        int drawMs = 0;
        int presentMs = 0;
        ///@}
    };

    /// KESTO_STATISTICS is set to something other than "" or "0".
    static bool RequestedByEnvironment();
    /// "Display: software\n" or "Display: hardware acceleration\n".
    static std::string DisplayLine(bool hardware);
    /// "Resource Loading Time: <ms> ms\n".
    static std::string LoadingLine(uint32_t milliseconds);
    /// The end-of-run lines, each ending in "\n"; the average frame rate is
    /// the frames drawn per second of the run (none for a run of no time).
    static std::string Format(const Totals& totals);
};

}  // namespace Kesto
