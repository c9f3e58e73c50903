// Feeds arbitrary bytes to the level and map readers as a level file and a
// map file (split at the first zero byte), then runs one update and one draw
// of the board: loading, moving and drawing whatever was read must never
// crash, hang, overflow or read out of bounds.
#include "game/Board.h"
#include "game/GameArt.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::unique_ptr<Kesto::MemoryImage> MakeImage(int w, int h, int cels) {
    auto image = std::make_unique<Kesto::MemoryImage>(nullptr);
    image->Create(w, h);
    image->celColumns = cels;
    return image;
}

struct Scene {
    Scene() {
        folder = std::filesystem::temp_directory_path() / ("kesto_fuzz_level_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder / "levels" / "maps");
        Kesto::GameArt& art = Kesto::Art();
        art.imageBallHero = (hero = MakeImage(40, 40, 1)).get();
        art.imageBallTiny = (tiny = MakeImage(20, 20, 1)).get();
        art.imageBallNormal = (normal = MakeImage(32, 32, 1)).get();
        art.imageBallBig = (big = MakeImage(48, 48, 1)).get();
        art.imageEyes = (eyes = MakeImage(48, 22, 4)).get();
        art.imageParticleStar = (star = MakeImage(128, 16, 8)).get();
        screen = MakeImage(64, 64, 1);
    }
    std::filesystem::path folder;
    std::unique_ptr<Kesto::MemoryImage> hero, tiny, normal, big, eyes, star, screen;
};

// The board reads its files below the working folder, which is the scratch
// folder only while one input runs: between inputs libFuzzer writes to a
// corpus folder that may be given relative to where it was started.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder) : previous(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(previous); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path previous;
};

void WriteFile(const char* name, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) return;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scene scene;
    const InFolder inFolder(scene.folder);
    size_t split = 0;
    while (split < size && data[split] != 0) ++split;
    WriteFile("levels/lev01.txt", data, split);
    const size_t mapStart = split < size ? split + 1 : size;
    WriteFile("levels/maps/map01.txt", data + mapStart, size - mapStart);

    Kesto::Board board(nullptr);
    board.levelNumber = 1;
    board.LoadLevel();
    board.SetState(Kesto::STATE_PLAYING);
    board.Update();
    Kesto::Graphics g(scene.screen.get());
    board.Draw(&g);
    return 0;
}
