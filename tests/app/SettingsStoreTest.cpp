// The settings file: its text format, exact round trips of every byte, damage
// that is skipped and kept aside, and writes that fail without losing anything.
#include "app/SettingsStore.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace Kesto {
namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() /
                 ("kesto_settings_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        path = (folder / "settings.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    static std::string Read(const std::string& name) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(FileSystem::ReadFile(name, bytes)) << name;
        return std::string(bytes.begin(), bytes.end());
    }
    static void Write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(FileSystem::WriteFileAtomically(name, text.data(), text.size()));
    }
    static SettingsStore::Value Int(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        return {SettingsStore::TYPE_INTEGER,
                {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
                 static_cast<uint8_t>(u >> 24)}};
    }
    static SettingsStore::Value Str(const std::string& s) {
        return {SettingsStore::TYPE_STRING, std::vector<uint8_t>(s.begin(), s.end())};
    }
    std::filesystem::path folder;
    std::string path;
};

TEST_F(SettingsStoreTest, FileTextIsExact) {
    SettingsStore store(path);
    ASSERT_TRUE(store.Write("", "MusicVolume", Int(85)));
    ASSERT_TRUE(store.Write("", "PreferredX", Int(-1)));
    ASSERT_TRUE(store.Write("", "DemoJumpTime", Str("1:30 \"a\" 100%\n")));
    ASSERT_TRUE(store.Write("Test3D", "RuntimeError", Str("no")));
    ASSERT_TRUE(store.Write("Test3D", "Odd Name=", {3, {0x00, 0xAB}}));
    ASSERT_TRUE(store.Write("", "Short", {SettingsStore::TYPE_INTEGER, {1, 2}}));
    EXPECT_EQ(Read(path),
              "# Settings, written by the program on every change. One value per line:\n"
              "#   Name = int:<number> | string:\"<text>\" | hex(<type>):<bytes>\n"
              "# [] holds the product key, [Sub\\Key] its sub-keys; %XX stands for a byte.\n"
              "[]\n"
              "DemoJumpTime = string:\"1:30 %22a%22 100%25%0a\"\n"
              "MusicVolume = int:85\n"
              "PreferredX = int:-1\n"
              "Short = hex(4):0102\n"
              "[Test3D]\n"
              "Odd%20Name%3d = hex(3):00ab\n"
              "RuntimeError = string:\"no\"\n");
}

TEST_F(SettingsStoreTest, EveryByteAndEveryIntegerRoundTrips) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    const SettingsStore::Value values[] = {Str(all), Str(""), Int(INT32_MIN),          Int(INT32_MAX),
                                           Int(0),   {7, {}}, {0xFFFFFFFFu, {1, 2, 3}}};
    {
        SettingsStore store(path);
        for (size_t i = 0; i < std::size(values); ++i) {
            ASSERT_TRUE(store.Write("A\\B" + all.substr(1, 40), "v" + std::to_string(i) + all.substr(200),
                                    values[i]));
        }
    }
    SettingsStore reread(path);
    for (size_t i = 0; i < std::size(values); ++i) {
        SettingsStore::Value got;
        ASSERT_TRUE(reread.Read("A\\B" + all.substr(1, 40), "v" + std::to_string(i) + all.substr(200), got))
            << i;
        EXPECT_EQ(got, values[i]) << i;
    }
}

TEST_F(SettingsStoreTest, DamageInTheMiddleIsSkippedKeptAsideAndReplaced) {
    const std::string damaged =
        "[]\n"
        "MusicVolume = int:40\n"
        "SfxVolume = int:12x\n"  // not a number
        "garbage without equals\n"
        "Name = string:\"unterminated\n"
        "[Bad%zz]\n"      // a key that cannot be named...
        "Lost = int:1\n"  // ...so its values are not guessed into another
        "[]\n"
        "ScreenMode = int:1\n"
        "Big = int:4294967296\n";  // beyond 32 bits
    Write(path, damaged);
    SettingsStore store(path);
    SettingsStore::Value got;
    ASSERT_TRUE(store.Read("", "MusicVolume", got));
    EXPECT_EQ(got, Int(40));
    ASSERT_TRUE(store.Read("", "ScreenMode", got));
    EXPECT_EQ(got, Int(1));
    EXPECT_FALSE(store.Read("", "SfxVolume", got));
    EXPECT_FALSE(store.Read("", "Lost", got));
    EXPECT_FALSE(store.Read("", "Big", got));
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));

    ASSERT_TRUE(store.Write("", "PreferredX", Int(7)));
    EXPECT_EQ(Read(path + ".damaged"), damaged);
    SettingsStore reread(path);
    ASSERT_TRUE(reread.Read("", "MusicVolume", got));
    EXPECT_EQ(got, Int(40));
    ASSERT_TRUE(reread.Read("", "ScreenMode", got));
    ASSERT_TRUE(reread.Read("", "PreferredX", got));
    EXPECT_EQ(got, Int(7));

    std::vector<std::string> problems;
    SettingsStore::Parse(damaged, problems);
    EXPECT_EQ(problems, (std::vector<std::string>{"line 3: integer expected", "line 4: '=' expected",
                                                  "line 5: quoted string expected", "line 6: bad key name",
                                                  "line 7: value under an unreadable key",
                                                  "line 10: integer expected"}));
}

TEST_F(SettingsStoreTest, FailedWriteLeavesFileAndValuesAsTheyWere) {
    {
        SettingsStore store(path);
        ASSERT_TRUE(store.Write("", "MusicVolume", Int(50)));
    }
    const std::string before = Read(path);
    // The temporary file cannot be made (a folder holds its name): the write
    // fails at its first step whatever the process may do.
    std::filesystem::create_directory(path + ".tmp" + std::to_string(::getpid()));
    SettingsStore store(path);
    EXPECT_FALSE(store.Write("", "MusicVolume", Int(10)));
    EXPECT_FALSE(store.Write("", "Other", Int(1)));
    EXPECT_EQ(Read(path), before);
    SettingsStore::Value got;
    ASSERT_TRUE(store.Read("", "MusicVolume", got));
    EXPECT_EQ(got, Int(50));
    EXPECT_FALSE(store.Read("", "Other", got));
}

TEST_F(SettingsStoreTest, AFileThatCannotBeReadIsNeverOverwritten) {
    std::filesystem::create_directory(path);  // a folder where the file should be
    SettingsStore store(path);
    EXPECT_FALSE(store.Write("", "MusicVolume", Int(10)));
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

}  // namespace
}  // namespace Kesto
