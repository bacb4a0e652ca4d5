#include "Render/Device/DeviceError.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace
{
using DeviceErrorTest = CPScratchDirTest;

// This file's place in the repository; what __FILE__ holds before it is the build's own folder.
constexpr std::string_view kThisFile = "tests/Render/DeviceError_test.cpp";

std::string BuildRoot()
{
    const std::string_view file = __FILE__;
    return std::string(file.substr(0, file.size() - kThisFile.size()));
}

// Log lines name a source as the repository does, never by the folder the build ran in.
TEST_F(DeviceErrorTest, SourcesAreNamedRelativeToTheRepository)
{
    const std::string root = BuildRoot();
    const struct
    {
        std::string file;
        const char* name;
    } cases[] = {
        {root + "Render/Texture.cpp", "Render/Texture"},
        {root + "Render/Device/GlDevice.cpp", "Render/Device/GlDevice"},
        {"Render/Effect.cpp", "Render/Effect"},          // already relative
        {root + "Render/v1.2/Mesh", "Render/v1.2/Mesh"}, // a dot in a folder is no extension
        {"/elsewhere/Other.cpp", "/elsewhere/Other"},    // outside the repository: only the extension goes
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SourceName(c.file), c.name) << c.file;

    LogDeviceError(__FILE__, 12, P_FAIL);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].substr(0, errors[0].find('\n')),
              "DXError if tests/Render/DeviceError_test on line 12");
}
} // namespace
