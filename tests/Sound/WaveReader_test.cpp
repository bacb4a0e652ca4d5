/*
 * Checks that WaveReader opens RIFF/WAVE images only when they carry both a usable format record
 * and a data chunk, and that it reports a data size clipped to whole frames and to the bytes
 * actually present. A table of crafted files, some with lying sizes, drives one parameterised test
 * through OpenMemory, GetDataSize, GetFormat and Read. Further tests cover keeping the format's
 * extra bytes, reading in pieces with a rewind through ResetFile, and opening a disk file by a
 * game path whose letter case and separators differ.
 */
#include "Sound/WaveReader.h"

#include "tests/Sound/WaveTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// PCM stereo at 16 bits, so the block align is 2 * 16 / 8 = 4 and the eight sample bytes below
// make two frames.
const std::vector<uint8_t> kPcm = FormatBody(1, 2, 22050, 16);
const std::vector<uint8_t> kSamples = {1, 2, 3, 4, 5, 6, 7, 8};

// A 32-bit mono format record (block align 4) followed by an extra-size field of 2 and those two
// bytes, 20 bytes in all.
std::vector<uint8_t> FloatFormatWithExtra()
{
    std::vector<uint8_t> body = FormatBody(3, 1, 44100, 32);
    PutLittle(body, 2, 2);
    body.push_back(0xAB);
    body.push_back(0xCD);
    return body;
}

struct PWaveCase
{
    const char* name;
    std::vector<uint8_t> file;
    bool opens;
    // The size GetDataSize must report and Read must return in one call; 0 for files that must not
    // open.
    uint32_t dataSize;
};

std::vector<PWaveCase> WaveCases()
{
    // The chunk claims 1000 bytes but holds 8; a claimed size also stops MakeRiff from adding a
    // pad byte.
    std::vector<uint8_t> truncatedData = MakeRiff({{"fmt ", kPcm}, {"data", kSamples, 1000}});
    return {
        {"Plain", MakeRiff({{"fmt ", kPcm}, {"data", kSamples}}), true, 8},
        {"DataBeforeFormat", MakeRiff({{"data", kSamples}, {"fmt ", kPcm}}), true, 8},
        {"OddUnknownChunkIsPadded", MakeRiff({{"LIST", {1, 2, 3}}, {"fmt ", kPcm}, {"data", kSamples}}), true,
         8},
        {"DataLongerThanTheFile", truncatedData, true, 8},
        {"DataSizeAllBitsSet", MakeRiff({{"fmt ", kPcm}, {"data", kSamples, 0xFFFFFFFF}}), true, 8},
        {"DataSizeTwoGigabytes", MakeRiff({{"fmt ", kPcm}, {"data", kSamples, 0x7FFFFFFF}}), true, 8},
        {"RiffSizeAllBitsSet", MakeRiff({{"fmt ", kPcm}, {"data", kSamples}}, 0xFFFFFFFF), true, 8},
        {"PartialFrameDropped", MakeRiff({{"fmt ", kPcm}, {"data", {1, 2, 3, 4, 5, 6}}}), true, 4},
        {"FloatWithExtraBytes", MakeRiff({{"fmt ", FloatFormatWithExtra()}, {"data", kSamples}}), true, 8},
        {"NoData", MakeRiff({{"fmt ", kPcm}}), false, 0},
        {"NoFormat", MakeRiff({{"data", kSamples}}), false, 0},
        {"ShortFormat",
         MakeRiff({{"fmt ", std::vector<uint8_t>(kPcm.begin(), kPcm.begin() + 14)}, {"data", kSamples}}),
         false, 0},
        {"ExtraLongerThanFormat",
         MakeRiff({{"fmt ",
                    []
                    {
                        // Block align works out to 1 * 4 / 8 = 0 here, and the record then claims
                        // 40 extra bytes with none following.
                        auto b = FormatBody(2, 1, 8000, 4);
                        PutLittle(b, 40, 2);
                        return b;
                    }()},
                   {"data", kSamples}}),
         false, 0},
        {"ZeroChannels", MakeRiff({{"fmt ", FormatBody(1, 0, 22050, 16, 2)}, {"data", kSamples}}), false, 0},
        {"ZeroRate", MakeRiff({{"fmt ", FormatBody(1, 1, 0, 16)}, {"data", kSamples}}), false, 0},
        {"ZeroBlockAlign", MakeRiff({{"fmt ", FormatBody(1, 1, 22050, 16, 0)}, {"data", kSamples}}), false,
         0},
        {"NotWave", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, false, 0},
        {"Empty", {}, false, 0},
    };
}

class WaveReaderCases : public ::testing::TestWithParam<PWaveCase>
{
};

// The 64-byte buffer is larger than any data chunk, so one Read must stop at the data size; a
// reader that failed to open must read nothing.
TEST_P(WaveReaderCases, OpensOnlyUsableWavesAndNeverReadsPastTheFile)
{
    const PWaveCase& wave = GetParam();
    WaveReader reader;
    EXPECT_EQ(Succeeded(reader.OpenMemory(wave.file.data(), wave.file.size())), wave.opens);
    EXPECT_EQ(reader.GetDataSize(), wave.dataSize);
    EXPECT_EQ(reader.GetFormat() != nullptr, wave.opens);
    std::vector<uint8_t> data(64, 0xEE);
    uint32_t read = 0;
    reader.Read(data.data(), static_cast<uint32_t>(data.size()), read);
    EXPECT_EQ(read, wave.dataSize);
    if (wave.opens)
        EXPECT_TRUE(std::equal(data.begin(), data.begin() + read, kSamples.begin()));
}

// Each case is named after its name field, so a failure shows which file broke.
INSTANTIATE_TEST_SUITE_P(Waves, WaveReaderCases, ::testing::ValuesIn(WaveCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveReader, KeepsTheFormatAndItsExtraBytes)
{
    const std::vector<uint8_t> file = MakeRiff({{"fmt ", FloatFormatWithExtra()}, {"data", kSamples}});
    WaveReader reader;
    ASSERT_TRUE(Succeeded(reader.OpenMemory(file.data(), file.size())));
    const PWaveFormat& format = *reader.GetFormat();
    EXPECT_EQ(format.formatTag, 3);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.samplesPerSec, 44100u);
    EXPECT_EQ(format.bitsPerSample, 32);
    EXPECT_EQ(format.blockAlign, 4);
    EXPECT_EQ(format.extra, (std::vector<uint8_t>{0xAB, 0xCD}));
}

// Eight bytes read five at a time give 5, then 3 starting at the sixth byte (value 6), then 0 at
// the end; ResetFile must bring the first byte back.
TEST(WaveReader, ReadsInPiecesAndRewinds)
{
    const std::vector<uint8_t> file = MakeRiff({{"fmt ", kPcm}, {"data", kSamples}});
    WaveReader reader;
    ASSERT_TRUE(Succeeded(reader.OpenMemory(file.data(), file.size())));
    uint8_t piece[5] = {};
    uint32_t read = 0;
    ASSERT_TRUE(Succeeded(reader.Read(piece, 5, read)));
    EXPECT_EQ(read, 5u);
    ASSERT_TRUE(Succeeded(reader.Read(piece, 5, read)));
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(piece[0], 6);
    ASSERT_TRUE(Succeeded(reader.Read(piece, 5, read)));
    EXPECT_EQ(read, 0u);
    ASSERT_TRUE(Succeeded(reader.ResetFile()));
    ASSERT_TRUE(Succeeded(reader.Read(piece, 5, read)));
    EXPECT_EQ(piece[0], 1);
}

class WaveReaderDisk : public CPScratchDirTest
{
};

// The file is written with mixed letter case and forward slashes, and is then opened through a
// lower-case, backslash path relative to the scratch folder.
TEST_F(WaveReaderDisk, FindsTheFileByGamePathWithoutLetterCase)
{
    std::filesystem::create_directories("Data/Sounds");
    WriteDiskFile("Data/Sounds/Shot.WAV", MakeRiff({{"fmt ", kPcm}, {"data", kSamples}}));
    WaveReader reader;
    ASSERT_TRUE(Succeeded(reader.Open("data\\sounds\\shot.wav")));
    EXPECT_EQ(reader.GetDataSize(), 8u);
    uint8_t data[8] = {};
    uint32_t read = 0;
    ASSERT_TRUE(Succeeded(reader.Read(data, 8, read)));
    EXPECT_EQ(data[7], 8);
    EXPECT_TRUE(Failed(WaveReader().Open("Data\\Sounds\\missing.wav")));
}
} // namespace
