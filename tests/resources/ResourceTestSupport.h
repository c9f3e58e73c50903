// What the resource tests share: a scratch folder with files made on the
// spot, a sound manager that only notes what it is asked, and a host that
// keeps its error boxes.
#pragma once

#include "imagelib/ImageLib.h"
#include "platform/FileSystem.h"
#include "resources/ResourceHost.h"
#include "sound/SoundManager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace Kesto {

// Owns a directory named after the process id, so test processes running side by side do not share
// files. Two Folder objects alive in one process would share it, and the first one destroyed would
// delete the other's files.
class Folder {
public:
    Folder() {
        root = (std::filesystem::temp_directory_path() / ("kesto_res_" + std::to_string(getpid()))).string();
        // Clears what an earlier process with the same id may have left behind, for example after
        // a crash.
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    ~Folder() { std::filesystem::remove_all(root); }
    std::string Path(const std::string& name) const { return root + "/" + name; }
    void Text(const std::string& name, const std::string& text) const {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        // ASSERT_TRUE returns from this helper only. The test is marked as failed, but its caller
        // goes on.
        ASSERT_TRUE(FileSystem::WriteFileAtomically(Path(name), text.data(), text.size()));
    }
    // A w x h PNG whose pixel i is fill + i.
    void Picture(const std::string& name, int w, int h, uint32_t fill) const {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        ImageLib::Image picture(w, h);
        // Each pixel differs from its neighbours, so a misplaced row or a short read shows up. A
        // fill of 0xFF102030 at 4 x 2 ends with 0xFF102037; the alpha stays as given while the sum
        // does not carry out of the low 24 bits.
        for (int i = 0; i < w * h; ++i) picture.bits[i] = fill + static_cast<uint32_t>(i);
        ASSERT_TRUE(ImageLib::WritePng(Path(name), picture));
    }

    std::string root;
};

// Stands in for the sound manager without making any sound: loads, volumes and pans are noted in
// the order they arrive, and the remaining calls do nothing or return a fixed value.
class FakeSounds : public SoundManager {
public:
    bool Initialized() override { return true; }
    bool LoadSound(unsigned id, const std::string& name) override {
        // Noted before the result is decided, so refused loads are in the list too. A name
        // containing "missing" is how a test asks for a failure.
        loads.push_back({id, name});
        return name.find("missing") == std::string::npos;
    }
    void FreeSound(unsigned) override {}
    void SetVolume(double) override {}
    bool SetDefaultVolume(unsigned id, double volume) override {
        volumes.push_back({id, volume});
        return true;
    }
    bool SetDefaultPan(unsigned id, int pan) override {
        pans.push_back({id, pan});
        return true;
    }
    SoundInstance* CreateInstance(unsigned) override { return nullptr; }
    void FreeAllSounds() override {}
    void FreeAllInstances() override {}
    double GetMasterVolume() override { return 1; }
    void SetMasterVolume(double) override {}
    void Flush() override {}
    void AttachToWindow(PlatformWindow*, bool) override {}
    void StopAllSounds() override {}

    std::vector<std::pair<unsigned, std::string>> loads;
    std::vector<std::pair<unsigned, double>> volumes;
    std::vector<std::pair<unsigned, int>> pans;
};

// Collects the texts instead of showing a box, so a test can check that a problem did not reach
// the user as one.
class QuietHost : public ResourceHost {
public:
    void FatalErrorBox(const std::string& text) override { errors.push_back(text); }
    std::vector<std::string> errors;
};

inline std::string Manifest(const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<ResourceManifest>\n" + body + "</ResourceManifest>\n";
}

}  // namespace Kesto
