// Feeds arbitrary bytes to the application as a demo file: opening it must
// end with the file accepted or one of its error texts, and playing the first
// few thousand updates must neither crash, nor hang, nor allocate by a length
// the file claims.
#include "app/KestoAppBase.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

class Target : public Kesto::Widget {
public:
    bool AcceptsFocus() override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/kesto_fuzz_demo_" + std::to_string(getpid()) + ".dmo";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    Kesto::KestoAppBase app;
    // The game's version, so its recorded fixtures are valid seeds.
    app.productVersion = "0.2";
    app.registryKey = "KestoFuzz";  // settings come from the demo, never from disk
    app.playingDemo = true;
    app.demoPath = path;
    app.widgetManager = new Kesto::WidgetManager();
    app.widgetManager->SetSize(800, 600);
    Target target;
    target.Resize(0, 0, 800, 600);
    app.widgetManager->AddWidget(&target);
    app.widgetManager->SetFocus(&target);

    std::string error;
    if (app.OpenDemoFile(error)) {
        app.ReadSettings();
        for (int pass = 0; pass < 4000 && !app.quitting; ++pass) {
            app.ProcessDemoEvents();
            if (app.quitting) break;
            app.TryUpdate();
            // A replay takes file contents and routed data as the program asks for them.
            if (pass % 97 == 0) {
                Kesto::Buffer content;
                (void)app.ReadFileThroughDemo("levels/lev01.txt", content, false);
                (void)app.RouteStringThroughDemo("x");
            }
        }
    } else if (error != "Invalid demo file." && error.rfind("This demo file appears to be for '", 0) != 0 &&
               error.rfind("This demo file was recorded by '", 0) != 0 &&
               error.rfind("Demo file not found: ", 0) != 0) {
        __builtin_trap();
    }
    app.widgetManager->RemoveWidget(&target);
    return 0;
}
