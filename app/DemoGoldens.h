// Recorded demos as tests of a whole game. With "--goldens=DIR" a replay runs
// headless as fast as it can (or at its own pace with --golden-realtime),
// and at each update named by a picture "DIR/<update>.png" the screen is
// repainted and compared with it pixel for pixel. The run fails (exit status
// 1) on a mismatch, a desynchronised state, a damaged demo, a frame the demo
// never reaches, or a replay that did not end at the recording's own end.
// With --update-goldens the pictures are written instead. The CMake function
// kesto_add_demo_test and the kesto-demo script drive it. Owned by the
// application; everything runs on the main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace ImageLib {
class Image;
}

namespace Kesto {

class KestoAppBase;

/// Recorded demos as tests of a whole game: the replay's screen at chosen
/// updates is compared with golden pictures "<update>.png" in a folder (or
/// written there), and a desynchronised state, a damaged demo or a frame the
/// replay never reaches fails the run.
class DemoGoldens {
public:
    /// What the command line asked for.
    struct Options {
        /// The folder of the pictures "<update>.png".
        std::string folder;
        /// Write the pictures instead of comparing them.
        bool update = false;
        /// The updates to write (update mode); empty: the pictures already in
        /// the folder, or with none, a quarter, half, three quarters and the end.
        std::vector<int> frames;
        /// Replay at the recording's pace instead of as fast as possible.
        bool realTime = false;
        /// Where a frame that differs is written for a look; empty: nowhere.
        std::string failureFolder;
        /// After every update also paint the screen as a frame is painted
        /// (only what changed) and check it equals the whole screen painted
        /// anew: a widget that repaints only its changes must never leave
        /// anything behind.
        bool checkRepaint = false;
    };

    /// Works for `app`, which outlives it.
    DemoGoldens(KestoAppBase& app, Options options);
    ~DemoGoldens();
    DemoGoldens(const DemoGoldens&) = delete;
    DemoGoldens& operator=(const DemoGoldens&) = delete;

    /// Parses "--golden-frames=" text: updates separated by commas, each
    /// above 0. False (and `frames` untouched) on anything else.
    [[nodiscard]] static bool ParseFrames(const std::string& text, std::vector<int>& frames);
    /// The updates named by the pictures "<update>.png" in `folder`, in order.
    static std::vector<int> FramesInFolder(const std::string& folder);

    /// After the demo is open: chooses the frames and starts the replay
    /// towards the first. False (said on stderr) when there is nothing to
    /// compare with.
    bool Begin();
    /// After every update: compares (or writes) the frame due at this update.
    void AfterUpdate();
    /// At the end of the run: says what was checked on stdout and what failed
    /// on stderr; the exit status, 1 on any failure, else `status`.
    int Finish(int status);

    /// Frames compared or written so far; frames that differed.
    ///@{
    int FramesChecked() const { return checked; }
    int FramesFailed() const { return failed; }
    ///@}

private:
    bool CheckFrame(int update);
    bool CheckRepaint(int update);
    void AimAtNextFrame();
    void Fail(const std::string& text);

    KestoAppBase& app;
    Options options;
    std::vector<int> frames;
    size_t next = 0;
    int checked = 0, failed = 0;
    int repaintsChecked = 0;
    bool repaintFailed = false;
    bool begun = false;
    std::vector<std::string> problems;
};

}  // namespace Kesto
