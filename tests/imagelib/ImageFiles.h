// Builders for small image files used as test fixtures: a scratch folder,
// Targa files and GIF files with our own LZW encoder (a plain textbook
// encoder, written independently of the reader).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace TestImages {

// A fresh empty folder below the system's temp folder, removed at the end.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name);
    ~ScratchDir();
    std::string Path(const std::string& name) const { return (root / name).string(); }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::filesystem::path root;
};

struct TargaOptions {
    int idLength = 0;
    int colourMapType = 0;
    int colourMapLength = 0;
    int colourMapEntryBits = 0;
    int imageType = 2;
    int depth = 32;
    int descriptor = 0x28;
};
std::vector<uint8_t> MakeTarga(int width, int height, const std::vector<uint32_t>& pixels,
                               const TargaOptions& options = {});

struct GifOptions {
    std::vector<uint32_t> globalTable;  // 0x00RRGGBB entries, power of two count (or empty)
    std::vector<uint32_t> localTable;
    bool interlaced = false;
    int transparentIndex = -1;  // written in a graphic control block when >= 0
    bool commentBlock = false;
    bool clearWhenFull = true;  // false: keep coding with a full table
    int minimumCodeSize = 2;
};
// Encodes `indices` (row by row, top first) as the file's only image.
// `codeEnds`, when given, receives the count of pixels covered after each
// data code (clear and end codes excluded).
std::vector<uint8_t> MakeGif(int width, int height, const std::vector<uint8_t>& indices, const GifOptions& options,
                             std::vector<size_t>* codeEnds = nullptr);

void PutWord(std::vector<uint8_t>& out, int value);

}  // namespace TestImages
