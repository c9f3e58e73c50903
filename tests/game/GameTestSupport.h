// A scratch working folder with level files, and stand-in art of known sizes,
// for the game's tests.
#pragma once

#include "game/GameArt.h"
#include "graphics/MemoryImage.h"
#include "imagelib/ImageLib.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace Kesto {

class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = std::filesystem::current_path();
        folder = std::filesystem::temp_directory_path() /
                 (std::string("zorbit_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "levels" / "maps");
        std::filesystem::current_path(folder);
        savedArt = Art();
        Art().imageBallHero = Make(hero, 40, 40, 1);
        Art().imageBallTiny = Make(tiny, 20, 20, 1);
        Art().imageBallNormal = Make(normal, 32, 32, 1);
        Art().imageBallBig = Make(big, 48, 48, 1);
        // The width covers all cels side by side: 4 cels of 12 pixels make 48.
        Art().imageEyes = Make(eyes, 12 * 4, 22, 4);
        Art().imageParticleStar = Make(star, 16 * 8, 16, 8);
        Art().imageBackGreen = Make(back, 626, 600, 1);
    }
    void TearDown() override {
        Art() = savedArt;
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    // Assigning the new image destroys the one the pointer held, so the Art() slot that pointed to
    // it has to take the returned pointer.
    static Image* Make(std::unique_ptr<MemoryImage>& image, int w, int h, int cels) {
        image = std::make_unique<MemoryImage>(nullptr);
        image->Create(w, h);
        image->celColumns = cels;
        return image.get();
    }
    // Ball images of the shipped sizes (the radii follow the pictures), read
    // from data/ in the current folder.
    void UseShippedBallArt() {
        const std::pair<const char*, Image* GameArt::*> balls[4] = {{"images/ball_hero", &GameArt::imageBallHero},
                                                                      {"images/ball_tiny", &GameArt::imageBallTiny},
                                                                      {"images/ball_normal", &GameArt::imageBallNormal},
                                                                      {"images/ball_big", &GameArt::imageBallBig}};
        for (int i = 0; i < 4; ++i) {
            const auto picture = ImageLib::ReadPicture(balls[i].first);
            ASSERT_NE(picture, nullptr) << balls[i].first;
            // Only the width and height are taken from the file; the pixels are not copied.
            Art().*balls[i].second = Make(shipped[i], picture->width, picture->height, 1);
        }
    }

    // gtest's ASSERT macros need a function returning void, and a failure here ends Write, not the
    // calling test. Read returns a string and so has to use EXPECT.
    static void Write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(FileSystem::WriteFileAtomically(name, text.data(), text.size()));
    }
    static std::string Read(const std::string& name) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(FileSystem::ReadFile(name, bytes));
        return std::string(bytes.begin(), bytes.end());
    }

    std::filesystem::path previous;
    std::filesystem::path folder;
    GameArt savedArt;
    std::unique_ptr<MemoryImage> hero, tiny, normal, big, eyes, star, back;
    std::unique_ptr<MemoryImage> shipped[4];
};

}  // namespace Kesto
