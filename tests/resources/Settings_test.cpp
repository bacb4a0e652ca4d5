/*
 * Tests the settings registry: how single lines are parsed into the variables it binds, how files
 * are loaded, and how those variables are written back as text. Each test gets a fresh CPConfig
 * whose registry binds the global setting variables; the fixture holds references to those globals
 * so tests can set and read them directly. Files go through Load, which writes a per-test
 * temporary file and hands it to LoadSettings. Written() compares the result against the exact
 * text the game produces. TearDown restores the defaults and deletes the file so the next test
 * starts clean.
 */
#include "resources/Settings.h"

#include "app/Config.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace
{
// The twelve settings of the configuration file with their defaults, bound by the game's own CPConfig, whose
// registry the tests drive; the file is written back as the game writes it.
class SettingsTest : public ::testing::Test
{
protected:
    // The config is destroyed before the temporary default CPConfig is built, so the two never
    // exist at the same time.
    void TearDown() override
    {
        config.reset();
        CPConfig{}; // leaves the settings at their defaults for the tests that follow
        // The error_code overload of remove keeps a test that never wrote its file from throwing
        // here.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        DestroyAllObjects(false);
    }

    // Writes `contents` byte for byte to this test's own file and loads it.
    bool Load(const std::string& contents)
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before LoadSettings opens it. Binary mode keeps the \r and \0 bytes some tests
        // depend on.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
        return registry.LoadSettings(path);
    }

    // The file as the game writes it back from the variables.
    static std::string Written() { return FormatConfig(); }

    // config must stay declared before registry: members are initialised in declaration order, and
    // registry binds to config's registry.
    std::unique_ptr<CPConfig> config = std::make_unique<CPConfig>();
    CPSettingsRegistry& registry = config->GetRegistry();
    // These alias the globals the registry writes to, so a test can preset a value and check
    // whether a line changed it.
    int32_t &screenWidth = g_screenWidth, &screenHeight = g_screenHeight, &screenBPP = g_screenBPP,
            &fullScreen = g_fullScreen, &statistic = g_statistic, &bboxes = g_bboxes, &channels = g_channels,
            &frequency = g_frequency, &bitrate = g_bitrate;
    float &soundVolume = g_soundVolume, &musicVolume = g_musicVolume;
    // The process id and test name make the file unique to this run and this test, so concurrent
    // runs or tests cannot overwrite each other's file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("korvane_settings_" + std::to_string(getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".cfg"))
                                 .string();
};

// The exact text written for the default values: integers bare, a blank line after bboxes, and
// floats with two decimals.
const char kDefaultFile[] = "screenWidth = 640\nscreenHeight = 480\nscreenBPP = 16\nfullScreen = 0\n"
                            "statistic = 0\nbboxes = 0\n\nchannels = 2\nfrequency = 22050\nbitrate = 8\n"
                            "soundVolume = 0.50\nmusicVolume = 0.50\n";

// One line to apply, paired with the value fullScreen must hold afterwards.
struct LineCase
{
    const char* line;
    int32_t fullScreen;
};

// Grammar shown by the cases: spaces around the name and '=' and a trailing \r are dropped.
// "+name" sets 1, while "-name" or a bare name sets 0. An explicit value overrides the sign. Only
// the field after the first '=' is read, and trailing text after the number is ignored. Names are
// case-sensitive, and a space before the sign defeats it.
TEST_F(SettingsTest, ApplyLineFollowsTheGrammar)
{
    const LineCase cases[] = {
        {"fullScreen=1", 1},
        {"  fullScreen  =  1 ", 1},
        {"fullScreen = 1\r", 1},
        {"+fullScreen", 1},
        {"+fullScreen\r", 1},
        {"-fullScreen", 0},
        {"fullScreen", 0},
        {"+fullScreen = 5", 5},
        {"-fullScreen = 5", 5},
        {"fullScreen = 2 = 3", 2},
        {"fullScreen = 7 // comment", 7},
        // Left unchanged (the variable starts at 9): not the name, or not a number.
        {"", 9},
        {"=5", 9},
        {"fullscreen = 1", 9},
        {"full Screen = 1", 9},
        {" +fullScreen", 9},
        {"++fullScreen", 9},
        {"//fullScreen = 1", 9},
        {"fullScreen =", 9},
        {"fullScreen = on", 9},
        {"fullScreen = 99999999999999", 9},
    };
    for (const LineCase& c : cases)
    {
        // Starting from 9, which no case writes, makes an ignored line distinguishable from one
        // that set 0 or 1.
        fullScreen = 9;
        registry.ApplyLine(c.line);
        // PrintToString escapes characters such as \r, so a failing case is readable in the test
        // output.
        EXPECT_EQ(fullScreen, c.fullScreen) << ::testing::PrintToString(std::string(c.line));
    }
}

TEST_F(SettingsTest, ApplyLineSetsFloats)
{
    registry.ApplyLine("soundVolume = 0.25");
    EXPECT_FLOAT_EQ(soundVolume, 0.25f);
    // ToString produces "0.25", not a fixed two-decimal form; the two-decimal form appears only in
    // the written file.
    EXPECT_EQ(registry.Find("soundVolume")->ToString(), "0.25");
    registry.ApplyLine("+musicVolume");
    EXPECT_FLOAT_EQ(musicVolume, 1.0f);
    // "nan" is rejected, so the 1.0 set by "+musicVolume" survives.
    registry.ApplyLine("musicVolume = nan");
    EXPECT_FLOAT_EQ(musicVolume, 1.0f);
}

// The registry holds its own reference to each registered dator; re-registering a name,
// registering nullptr or calling Clear releases it.
TEST_F(SettingsTest, RegisterReplacesAndReleases)
{
    int32_t other = 0;
    RefPtr<CPDator> first = MakeRef<CPIntDator>(&other);
    registry.Register("extra", first);
    // A count of 2 is the local RefPtr plus the registry's reference.
    EXPECT_EQ(first->GetRefCount(), 2);
    EXPECT_EQ(registry.Find("extra"), first.Get());

    RefPtr<CPDator> second = MakeRef<CPIntDator>(&other);
    registry.Register("extra", second);
    // Registering a second dator under the same name drops the registry's reference to the first.
    EXPECT_EQ(first->GetRefCount(), 1);
    EXPECT_EQ(registry.Find("extra"), second.Get());
    registry.ApplyLine("extra = 3");
    EXPECT_EQ(other, 3);

    // Registering nullptr removes the entry, so later lines naming it are ignored, as the
    // unchanged 3 shows.
    registry.Register("extra", nullptr);
    EXPECT_EQ(registry.Find("extra"), nullptr);
    EXPECT_EQ(second->GetRefCount(), 1);
    registry.ApplyLine("extra = 4");
    EXPECT_EQ(other, 3);

    registry.Register("extra", second);
    registry.Clear();
    EXPECT_EQ(second->GetRefCount(), 1);
    // Clear drops the built-in settings too, not only the ones the test added.
    EXPECT_EQ(registry.Find("screenWidth"), nullptr);
}

TEST_F(SettingsTest, WrittenFileReadsBackUnchanged)
{
    // Start away from the defaults so that every value has to come from the file.
    screenWidth = screenHeight = screenBPP = fullScreen = statistic = bboxes = channels = frequency =
        bitrate = 1;
    soundVolume = musicVolume = 0.0f;
    // Every variable was set away from its default, so matching kDefaultFile proves each one was
    // read from the file.
    ASSERT_TRUE(Load(kDefaultFile));
    EXPECT_EQ(Written(), kDefaultFile);

    screenWidth = 1024;
    screenHeight = 768;
    screenBPP = 32;
    fullScreen = 1;
    soundVolume = 0.333f;
    musicVolume = 1.0f;
    const std::string changed = Written();
    screenWidth = screenHeight = screenBPP = fullScreen = 0;
    soundVolume = musicVolume = 0.0f;
    ASSERT_TRUE(Load(changed));
    EXPECT_EQ(Written(), changed);
    // 0.333 is written with two decimals as 0.33, so the round trip reads back 0.33, not 0.333.
    EXPECT_FLOAT_EQ(soundVolume, 0.33f);
}

// windowed and vsync are appended after the standard lines when they are non-zero and left out
// when they are zero.
TEST_F(SettingsTest, OurOwnSwitchesAreWrittenOnlyWhenSet)
{
    const struct
    {
        const char* line;
        int32_t* variable;
    } cases[] = {
        {"windowed = 1\n", &g_windowed},
        {"vsync = 1\n", &g_vsync},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(Load(std::string(kDefaultFile) + c.line));
        EXPECT_EQ(*c.variable, 1);
        EXPECT_EQ(Written(), std::string(kDefaultFile) + c.line);
        *c.variable = 0;
        // With the variable reset to zero its line disappears, so the next case starts from the
        // default text.
        EXPECT_EQ(Written(), kDefaultFile);
    }
}

// Loads through CPConfig::Load rather than the registry alone. Scaling accepts only the names fit,
// integer and stretch, as 0, 1 and 2, in any letter case.
TEST_F(SettingsTest, ScalingIsANameWrittenOnlyWhenNotFitAndABadOneIsRepaired)
{
    std::vector<std::pair<int, std::string>> log;
    LogSetObserver([&](int channel, const std::string& message) { log.emplace_back(channel, message); });
    struct PCase
    {
        const char* line;
        int32_t value;
        const char* written; // the scaling line written back, or "" for none
        bool logged;
    };
    // Any value other than those names, including a bare number or a sign form, leaves 0 and
    // produces one format log naming the setting and the accepted names. Fit, the value 0, is
    // never written.
    const PCase cases[] = {
        {"scaling = integer", 1, "scaling = integer\n", false},
        {"scaling = Stretch\r", 2, "scaling = stretch\n", false},
        {"scaling = fit", 0, "", false},
        {"scaling = banana", 0, "", true},
        {"scaling = 2", 0, "", true}, // the names only, never their numbers
        {"scaling =", 0, "", true},
        {"+scaling", 0, "", true},
    };
    for (const PCase& c : cases)
    {
        SCOPED_TRACE(c.line);
        log.clear();
        g_scaling = 0;
        // The scaling line is appended after the full default file, so Written() differs from
        // kDefaultFile only by the scaling line.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << kDefaultFile << c.line << "\n";
        config->Load(path);
        EXPECT_EQ(g_scaling, c.value);
        EXPECT_EQ(Written(), std::string(kDefaultFile) + c.written);
        ASSERT_EQ(log.size(), c.logged ? 1u : 0u);
        if (c.logged)
        {
            EXPECT_EQ(log[0].first, kLogFormat);
            EXPECT_NE(log[0].second.find("scaling"), std::string::npos) << log[0].second;
            EXPECT_NE(log[0].second.find("fit, integer, stretch"), std::string::npos) << log[0].second;
        }
    }
    // A value out of range put in the variable by other means is not written as a number.
    g_scaling = 7;
    // 7 maps to no name, so nothing is written for it.
    EXPECT_EQ(Written(), kDefaultFile);
    g_scaling = 0;
    // The observer captures the local log vector by reference, so it is removed before that vector
    // goes out of scope.
    LogSetObserver(nullptr);
}

// Each \r before \n is stripped, so names and values parse as with plain line feeds.
TEST_F(SettingsTest, CrLfFileReads)
{
    ASSERT_TRUE(Load("screenWidth = 800\r\n+fullScreen\r\nsoundVolume = 0.75\r\n"));
    EXPECT_EQ(screenWidth, 800);
    EXPECT_EQ(fullScreen, 1);
    EXPECT_FLOAT_EQ(soundVolume, 0.75f);
}

TEST_F(SettingsTest, LastLineWithoutLineFeedApplies)
{
    ASSERT_TRUE(Load("screenWidth = 800\nscreenHeight = 600"));
    EXPECT_EQ(screenHeight, 600);
}

// The file stays the full length of the literal, but a line's text ends at its first NUL byte.
TEST_F(SettingsTest, ByteZeroEndsTheLineText)
{
    using namespace std::string_literals;
    // "8\0" and "00" are separate literals so that the escape is a single \0 rather than an octal
    // \000. The s suffix keeps the embedded NULs in the string. screenWidth reads 8, and "screen"
    // is no known name, so screenHeight keeps 480.
    ASSERT_TRUE(Load("screenWidth = 8\0"
                     "00\nscreen\0Height = 1\nscreenBPP = 32\n"s));
    EXPECT_EQ(screenWidth, 8);
    EXPECT_EQ(screenHeight, 480);
    EXPECT_EQ(screenBPP, 32);
}

TEST_F(SettingsTest, OverlongLineIsSkippedWhole)
{
    // The tail of an over-long line must not be read as a line of its own.
    const std::string padding(CPSettingsRegistry::kMaxLineLength, ' ');
    // The padded line is longer than kMaxLineLength, so it is dropped whole and screenHeight stays
    // 480. The 5000-character line is dropped the same way, and reading resumes at screenBPP.
    ASSERT_TRUE(Load("screenWidth = 800\n" + padding + "screenHeight = 1\n" + std::string(5000, 'x') +
                     "\nscreenBPP = 32\n"));
    EXPECT_EQ(screenWidth, 800);
    EXPECT_EQ(screenHeight, 480);
    EXPECT_EQ(screenBPP, 32);

    // The longest line that is still read.
    ASSERT_TRUE(Load(std::string(CPSettingsRegistry::kMaxLineLength - 12, ' ') + "bitrate = 16"));
    // kMaxLineLength - 12 spaces plus the 12 characters of "bitrate = 16" give exactly
    // kMaxLineLength, so the limit includes that length.
    EXPECT_EQ(bitrate, 16);
}

TEST_F(SettingsTest, MalformedFilesKeepSaneValues)
{
    std::string garbage;
    // 131 is odd, so over 4096 steps each of the 256 byte values appears 16 times, including line
    // feeds and NULs.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 131 + 7) % 256);
    // The length 17 keeps the leading NULs, which the const char* constructor would stop at.
    // "1e999" overflows a float and is rejected like "-".
    const std::string files[] = {
        garbage,
        std::string(5000, 'a'),
        "screenWidth =\nscreenHeight = \r\nscreenBPP = wide\nfullScreen\nsoundVolume = -\nmusicVolume = "
        "1e999\n",
        std::string("\0\0\0\n\xff\xfe=\n=\n==\n+\n-\n", 17),
    };
    for (const std::string& contents : files)
    {
        screenWidth = 640;
        screenHeight = 480;
        screenBPP = 16;
        soundVolume = musicVolume = 0.5f;
        ASSERT_TRUE(Load(contents));
        EXPECT_EQ(screenWidth, 640);
        EXPECT_EQ(screenHeight, 480);
        EXPECT_EQ(screenBPP, 16);
        EXPECT_FLOAT_EQ(soundVolume, 0.5f);
        EXPECT_FLOAT_EQ(musicVolume, 0.5f);
    }
    // fullScreen is not reset in the loop; the bare "fullScreen" line sets it to 0, which matches
    // its default.
    EXPECT_EQ(fullScreen, 0);
}

TEST_F(SettingsTest, MissingOrUnreadableFileChangesNothing)
{
    // A missing file, a directory and an empty path all make LoadSettings return false, and the
    // defaults are still what gets written.
    EXPECT_FALSE(registry.LoadSettings(path + ".missing"));
    EXPECT_FALSE(registry.LoadSettings(std::filesystem::temp_directory_path().string()));
    EXPECT_FALSE(registry.LoadSettings(""));
    EXPECT_EQ(Written(), kDefaultFile);
}
} // namespace
