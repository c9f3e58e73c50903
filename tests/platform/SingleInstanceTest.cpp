// One running copy per product: a second holder is refused and its notify
// message reaches the first.
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Kesto {
namespace {

TEST(SingleInstanceTest, SecondCopyNotifiesTheFirst) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    SingleInstance first;
    ASSERT_EQ(first.Acquire("KestoTest Product", "NotifyKestoTest Product", folder), SingleInstance::Result::First);
    EXPECT_FALSE(first.TakeNotification());

    SingleInstance second;
    EXPECT_EQ(second.Acquire("KestoTest Product", "NotifyKestoTest Product", folder),
              SingleInstance::Result::AlreadyRunning);
    EXPECT_TRUE(first.TakeNotification());
    EXPECT_FALSE(first.TakeNotification());  // once per message

    SingleInstance other;
    EXPECT_EQ(other.Acquire("OtherProduct", "NotifyOtherProduct", folder), SingleInstance::Result::First);

    first.Release();
    SingleInstance third;
    EXPECT_EQ(third.Acquire("KestoTest Product", "NotifyKestoTest Product", folder), SingleInstance::Result::First);
}

TEST(SingleInstanceTest, ProductNamesCannotEscapeTheFolder) {
    EXPECT_EQ(SingleInstance::SafeName("../../etc/passwd"), "_.._.._etc_passwd");
    EXPECT_EQ(SingleInstance::SafeName("Zorbit"), "Zorbit");
    EXPECT_EQ(SingleInstance::SafeName(""), "_");
}

}  // namespace
}  // namespace Kesto
