// What RequireImage() gives is an Image* to a game that includes the
// manager's header alone: this file includes nothing else of the framework's
// images, as a game's source may not.
#include "resources/ResourceManager.h"

#include <gtest/gtest.h>

namespace {

Kesto::Image* AsImage(Kesto::ResourceManager& manager, const std::string& id) {
    return manager.RequireImage(id);
}

TEST(RequireImageTypeTest, TheImageAGameRequiresIsAnImageWithTheManagersHeaderAlone) {
    Kesto::ResourceManager manager(nullptr, nullptr);
    EXPECT_THROW(AsImage(manager, "imageNone"), Kesto::ResourceManagerException);
    EXPECT_EQ(manager.ErrorMessage(), "Image resource not found: imageNone");
}

}  // namespace
