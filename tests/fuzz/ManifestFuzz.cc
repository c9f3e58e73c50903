// Feeds arbitrary bytes to the resource manager as a manifest: it must end
// with its records or an error text, never with a crash or a hang. Nothing
// is loaded (the paths would name arbitrary files).
#include "resources/ResourceManager.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/kesto_fuzz_manifest_" + std::to_string(getpid()) + ".xml";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    Kesto::ResourceManager manager(nullptr, nullptr);
    (void)manager.ReadManifest(path);
    (void)manager.CountGroupResources("");
    (void)manager.CountGroupResources("Init");
    try {
        manager.RequireImage("ball");
    } catch (const Kesto::ResourceManagerException&) {
    }
    return 0;
}
