// Zorbit's process entry: make the application object, start it, run it.
#include "app/KestoAppBase.h"
#include "platform/VersionBlock.h"

KESTO_PRODUCT_VERSION(ZORBIT_VERSION)

namespace {

class ZorbitApp : public Kesto::KestoAppBase {
public:
    ZorbitApp() {
        productName = "Zorbit";
        title = "Zorbit";
        width = 800;
        height = 600;
    }
};

}  // namespace

int main(int argc, char** argv) {
    auto* app = new ZorbitApp();
    app->SetCommandLine(argc, argv);
    app->Init();
    app->Start();
    delete app;
    return 0;
}
