// Zorbit's process entry: make the game's application object, start it, run
// it, destroy it.
#include "game/GameApp.h"
#include "platform/VersionBlock.h"

KESTO_PRODUCT_VERSION(ZORBIT_VERSION)

int main(int argc, char** argv) {
    auto* app = new Kesto::GameApp();
    app->SetCommandLine(argc, argv);
    app->Init();
    app->Start();
    delete app;
    return 0;
}
