// The product version travels inside the executable and is found again in
// the file on disk; files without one (or not ELF at all) give "".
#include "platform/VersionBlock.h"

#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>

KESTO_PRODUCT_VERSION("9.8.7-test")

namespace Kesto {
namespace {

TEST(VersionBlockTest, ReadsTheVersionEmbeddedInThisProgram) {
    EXPECT_EQ(VersionBlock::ReadProductVersion(FileSystem::ExecutablePath()), "9.8.7-test");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FileSystem::ReadFile(FileSystem::ExecutablePath(), bytes));
    EXPECT_EQ(VersionBlock::ParseProductVersion(bytes.data(), bytes.size()), "9.8.7-test");
}

TEST(VersionBlockTest, FilesWithoutAVersionGiveEmptyText) {
    const auto folder = std::filesystem::temp_directory_path();
    const std::string text = (folder / "kesto_version_text.txt").string();
    ASSERT_TRUE(FileSystem::WriteFileAtomically(text, "hello", 5));
    EXPECT_EQ(VersionBlock::ReadProductVersion(text), "");
    EXPECT_EQ(VersionBlock::ReadProductVersion((folder / "no-such-file").string()), "");
    std::filesystem::remove(text);

    // An ELF program built without the block.
    if (std::filesystem::exists("/bin/true")) {
        EXPECT_EQ(VersionBlock::ReadProductVersion("/bin/true"), "");
    }
}

TEST(VersionBlockTest, TruncatedExecutablesNeverReadOutOfBounds) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(FileSystem::ReadFile(FileSystem::ExecutablePath(), bytes));
    for (size_t length : {size_t{0}, size_t{4}, size_t{16}, size_t{64}, size_t{4096}, bytes.size() / 2,
                          bytes.size() - 1}) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(length));
        EXPECT_EQ(VersionBlock::ParseProductVersion(cut.data(), cut.size()), "") << length;
    }
}

}  // namespace
}  // namespace Kesto
