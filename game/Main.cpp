// Zorbit's process entry: make the game's application object, start it, run
// it, destroy it.
#include "game/GameApp.h"
#include "platform/SignalWatcher.h"
#include "platform/VersionBlock.h"
#include "crash/CrashReporter.h"

KESTO_PRODUCT_VERSION(ZORBIT_VERSION)

int main(int argc, char** argv) {
    // A crash reporter started by the fault handler does nothing else.
    int reporterStatus = 0;
    if (Kesto::CrashReporter::RunIfRequested(argc, argv, reporterStatus)) return reporterStatus;
    // Before anything slow: a signal that arrives while the program starts
    // must end it through the orderly path, not kill it.
    Kesto::SignalWatcher::Install();
    auto* app = new Kesto::GameApp();
    app->SetCommandLine(argc, argv);
    app->Init();
    app->Start();
    const int status = app->exitStatus;
    delete app;
    return status;
}
