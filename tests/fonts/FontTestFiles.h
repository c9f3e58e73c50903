// Shared helpers for the font tests: a scratch folder for descriptor files
// and images, and a host that records error boxes and image loads.
#pragma once

#include "fonts/FontHost.h"
#include "graphics/MemoryImage.h"
#include "imagelib/ImageLib.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace FontTest {

// Owns a directory for the lifetime of one test object: made empty on construction, deleted with
// its contents on destruction.
class Folder {
public:
    explicit Folder(const std::string& name) {
        // The process id keeps test programs running at the same time out of each other's folders.
        root = (std::filesystem::temp_directory_path() / ("kesto_" + name + "_" + std::to_string(getpid()))).string();
        // An earlier run that crashed may have left files under a reused id.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    ~Folder() { std::filesystem::remove_all(root); }
    std::string Path(const std::string& name) const { return root + "/" + name; }
    std::string Text(const std::string& name, const std::string& text) const {
        // Names may contain subfolders, such as "fonts/font.txt", which have to exist before the
        // write.
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        EXPECT_TRUE(Kesto::FileSystem::WriteFileAtomically(Path(name), text.data(), text.size()));
        return Path(name);
    }
    // A PNG filled with one colour.
    void Picture(const std::string& name, int w, int h, uint32_t colour) const {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        ImageLib::Image picture(w, h);
        for (int i = 0; i < w * h; ++i) picture.bits[i] = colour;
        // ASSERT_TRUE works only in a function returning void. On failure it leaves Picture, but
        // the calling test goes on.
        ASSERT_TRUE(ImageLib::WritePng(Path(name), picture));
    }

    std::string root;
};

class RecordingHost : public Kesto::FontHost {
public:
    Kesto::MemoryImage* LoadImageFile(const std::string& path) override {
        // Recorded before the real load, so failed attempts are counted too.
        loads.push_back(path);
        return FontHost::LoadImageFile(path);
    }
    // The base class is not called, so an error is stored and the test carries on.
    void FatalErrorBox(const std::string& text) override { errors.push_back(text); }

    std::vector<std::string> loads;
    std::vector<std::string> errors;
};

}  // namespace FontTest
