// The smallest Kesto program: a window whose colour follows the mouse, closed
// by a click, a key or, with --smoke, by itself after a second of updates.
#include "app/KestoAppBase.h"
#include "base/Version.h"
#include "crash/CrashReporter.h"
#include "graphics/Graphics.h"
#include "platform/SignalWatcher.h"
#include "widgets/Widget.h"
#include "widgets/WidgetManager.h"

#include <cstdio>
#include <cstring>

namespace {

// Fills a window with a colour taken from the mouse position, using one application class and one
// widget. main hands over the command line and calls Init, which gives the canvas to the widget
// manager, then Start. Mouse moves store the position and mark the canvas dirty, and Draw turns
// the position into the colour. A click, a key or the smoke limit ends the run through
// app.Shutdown.
class Canvas : public Kesto::Widget {
public:
    explicit Canvas(Kesto::KestoAppBase& app) : app(app) {}
    void Draw(Kesto::Graphics* g) override {
        // Scales the position to 0..255: at a width of 640, mouseX 320 gives 127.
        g->SetColor(Kesto::Color(mouseX * 255 / width, mouseY * 255 / height, 160));
        g->FillRect(0, 0, width, height);
    }
    void MouseMove(int mx, int my) override {
        mouseX = mx, mouseY = my;
        dirty = true;
    }
    void MouseDown(int, int, int) override { app.Shutdown(); }
    void KeyDown(int) override { app.Shutdown(); }
    bool AcceptsFocus() override { return true; }
    void Update() override {
        Widget::Update();
        if (smoke && updateNumber >= 100) app.Shutdown();  // a second at 100 updates a second
    }
    bool smoke = false;

private:
    Kesto::KestoAppBase& app;
    int mouseX = 0, mouseY = 0;
};

class Hello : public Kesto::KestoAppBase {
public:
    Hello() {
        productName = "Kesto Hello";
        title = "Hello, Kesto";
        registryKey = "";  // nothing to remember
        singleInstance = false;
    }
    void Init() override {
        KestoAppBase::Init();
        if (quitting) return;
        canvas.Resize(0, 0, width, height);
        canvas.smoke = smoke;
        widgetManager->AddWidget(&canvas);
        widgetManager->SetFocus(&canvas);
    }
    ~Hello() override {
        // The canvas is a member, destroyed before the base class, so the manager has to let go of
        // it here.
        if (widgetManager != nullptr) widgetManager->RemoveWidget(&canvas);
    }
    bool smoke = false;

private:
    Canvas canvas{*this};
};

}  // namespace

int main(int argc, char** argv) {
    int reporterStatus = 0;
    if (Kesto::CrashReporter::RunIfRequested(argc, argv, reporterStatus)) return reporterStatus;
    Kesto::SignalWatcher::Install();
    auto* app = new Hello();
    // Has to precede Init, which copies the flag to the canvas. The switch counts only as the last
    // argument, so that SetCommandLine can drop it by passing argc - 1.
    app->smoke = argc > 1 && std::strcmp(argv[argc - 1], "--smoke") == 0;
    app->SetCommandLine(app->smoke ? argc - 1 : argc, argv);
    app->Init();
    app->Start();
    const int status = app->exitStatus;
    delete app;
    std::printf("Kesto %s: hello, and goodbye\n", Kesto::Version());
    return status;
}
