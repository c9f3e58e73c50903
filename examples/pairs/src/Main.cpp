// Pairs' process entry, as every Kesto game has it: let the program be its
// own crash reporter, make termination signals end it the orderly way, then
// run the application.
#include "PairsApp.h"

#include "crash/CrashReporter.h"
#include "platform/SignalWatcher.h"

int main(int argc, char** argv) {
    int reporterStatus = 0;
    if (Kesto::CrashReporter::RunIfRequested(argc, argv, reporterStatus)) return reporterStatus;
    Kesto::SignalWatcher::Install();
    auto* app = new Pairs::PairsApp();
    app->SetCommandLine(argc, argv);
    app->Init();
    app->Start();
    const int status = app->exitStatus;
    delete app;
    return status;
}
