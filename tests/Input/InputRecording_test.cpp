// The recording file: what is written reads back the same, and files that are not recordings, come from
// another version, are cut short or corrupt are refused with a one-line reason.
#include "Input/InputRecording.h"
#include "tests/TestSupport.h"

#include <gmock/gmock.h>

using ::testing::HasSubstr;

namespace
{
// Three frame shapes: one with mouse and keys read, one where neither was read, and one carrying a
// hash. A negative dx and a dy of 40000 check that values outside a small range come back
// unchanged.
PRecording SampleRecording()
{
    PRecording recording;
    recording.seed = 0xDEADBEEF;
    PRecordedFrame moved;
    moved.deltaTime = 0.02f;
    moved.mouseRead = true;
    moved.mouse = {-3, 40000, 1, 5};
    moved.keyboardRead = true;
    moved.toggledKeys = {0x01, 0x39, 0xE0};
    PRecordedFrame lost;
    lost.deltaTime = 0.5f;
    PRecordedFrame hashed;
    hashed.mouseRead = true;
    hashed.keyboardRead = true;
    hashed.hasHash = true;
    hashed.hash = 0x0123456789ABCDEFull;
    recording.frames = {moved, lost, hashed};
    return recording;
}

// Copies each character of the text into a byte vector, so text and other foreign data can go to
// ParseRecording.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// deltaTime is compared with exact equality: a round trip must give back the same float values,
// not close ones.
TEST(InputRecording, WhatIsWrittenReadsBackTheSame)
{
    const PRecording recording = SampleRecording();
    PRecording read;
    std::string error;
    ASSERT_TRUE(ParseRecording(WriteRecording(recording), read, error)) << error;
    EXPECT_EQ(read.seed, recording.seed);
    ASSERT_EQ(read.frames.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const PRecordedFrame& a = recording.frames[i];
        const PRecordedFrame& b = read.frames[i];
        EXPECT_EQ(a.deltaTime, b.deltaTime);
        EXPECT_EQ(a.mouseRead, b.mouseRead);
        EXPECT_EQ(a.mouse.dx, b.mouse.dx);
        EXPECT_EQ(a.mouse.dy, b.mouse.dy);
        EXPECT_EQ(a.mouse.wheel, b.mouse.wheel);
        EXPECT_EQ(a.mouse.buttons, b.mouse.buttons);
        EXPECT_EQ(a.keyboardRead, b.keyboardRead);
        EXPECT_EQ(a.toggledKeys, b.toggledKeys);
        EXPECT_EQ(a.hasHash, b.hasHash);
        EXPECT_EQ(a.hash, b.hash);
    }
}

// Every prefix from 8 bytes up to one byte short must be called truncated. From 8 bytes on, the
// data has to be recognized as a recording and not as another file. The message must also stay on
// one line.
TEST(InputRecording, EveryCutIsTruncatedNotAnotherFile)
{
    const std::vector<uint8_t> whole = WriteRecording(SampleRecording());
    for (size_t size = 8; size < whole.size(); ++size)
    {
        PRecording read;
        std::string error;
        EXPECT_FALSE(ParseRecording(std::span(whole.data(), size), read, error)) << size;
        EXPECT_THAT(error, HasSubstr("is truncated")) << size;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// Each case is one changed copy of a good file with its expected reason. Offsets count from
// `firstFrame`, byte 16, where the tests expect the first frame to start. Byte 8 is the one whose
// change to 2 gives the version message.
TEST(InputRecording, ForeignAndCorruptFilesAreRefusedWithTheirReason)
{
    const std::vector<uint8_t> good = WriteRecording(SampleRecording());
    auto changed = [&](size_t at, uint8_t value)
    {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // A single extra zero byte after a complete recording still makes the whole file corrupt.
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    // Sets the fourth byte from the end, which the case calls the frame count, to 9, a value that
    // does not match the three frames that follow.
    std::vector<uint8_t> wrongCount = good;
    wrongCount[wrongCount.size() - 4] = 9;
    const size_t firstFrame = 16;
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "is not an input recording"},
        {"text", Bytes("fire; guns; Space\n"), "is not an input recording"},
        {"png", Bytes("\x89PNG\r\n\x1A\n\0\0\0\0"), "is not an input recording"},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 10), "is truncated in its header"},
        {"version 2", changed(8, 2), "has format version 2; this program reads version 1"},
        {"unknown record", changed(firstFrame, 'X'), "is corrupt at byte 16 (frame 1)"},
        {"unknown flags", changed(firstFrame + 5, 0x30), "is corrupt at byte 16"},
        {"negative time", changed(firstFrame + 4, 0xBF), "is corrupt at byte 16"},
        {"bytes after the end", longer, "is corrupt"},
        {"frame count", wrongCount, "is corrupt"},
    };
    for (const auto& c : cases)
    {
        PRecording read;
        std::string error;
        EXPECT_FALSE(ParseRecording(c.bytes, read, error)) << c.what;
        EXPECT_THAT(error, HasSubstr(c.reason)) << c.what;
    }
}

// A frame keeps only the keys whose down state changed since the last frame that read the
// keyboard. 0x80 and 0xFF both count as down, so frame 2 toggles nothing. Frame 3 read no keys, so
// frame 4 is compared with frame 2: 0x39 goes up and 0xC8 goes down.
TEST(InputRecording, TheRecorderKeepsOnlyKeyChanges)
{
    CPInputRecorder recorder("x.rec", 1);
    PKeyState keys{};
    keys[0x39] = 0x80;
    recorder.AddFrame(0.1f, false, {}, true, keys, false, 0);
    keys[0x39] = 0xFF; // still down: other bits don't count
    recorder.AddFrame(0.1f, false, {}, true, keys, false, 0);
    recorder.AddFrame(0.1f, false, {}, false, PKeyState{}, false, 0); // lost: nothing changes
    keys[0x39] = 0;
    keys[0xC8] = 0x80;
    recorder.AddFrame(0.1f, false, {}, true, keys, false, 0);
    const auto& frames = recorder.GetRecording().frames;
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].toggledKeys, std::vector<uint8_t>{0x39});
    EXPECT_TRUE(frames[1].toggledKeys.empty());
    EXPECT_TRUE(frames[2].toggledKeys.empty());
    EXPECT_EQ(frames[3].toggledKeys, (std::vector<uint8_t>{0x39, 0xC8}));

    // Replay gives exactly the four frames and then nullptr. Its key state after the toggles is
    // 0x39 up and 0xC8 down.
    CPInputReplay replay(recorder.GetRecording());
    for (int i = 0; i < 4; ++i)
        ASSERT_NE(replay.NextFrame(), nullptr);
    EXPECT_EQ(replay.NextFrame(), nullptr);
    EXPECT_FALSE(IsKeyDown(replay.GetKeys(), 0x39));
    EXPECT_TRUE(IsKeyDown(replay.GetKeys(), 0xC8));
}

class InputRecordingFileTest : public CPScratchDirTest
{
};

// Save and then LoadRecording must give back the seed and the frame. The message for a missing
// file and for a file that is not a recording both name the file.
TEST_F(InputRecordingFileTest, SavedFilesLoadAndMissingOnesAreSaid)
{
    CPInputRecorder recorder("run.rec", 7);
    recorder.AddFrame(0.02f, true, {1, 2, 0, 1}, true, PKeyState{}, false, 0);
    ASSERT_TRUE(recorder.Save());
    PRecording read;
    std::string error;
    ASSERT_TRUE(LoadRecording("run.rec", read, error)) << error;
    EXPECT_EQ(read.seed, 7u);
    EXPECT_EQ(read.frames.size(), 1u);

    EXPECT_FALSE(LoadRecording("missing.rec", read, error));
    EXPECT_THAT(error, HasSubstr("cannot read the input recording 'missing.rec'"));
    WriteDiskFile("notes.txt", "hello");
    EXPECT_FALSE(LoadRecording("notes.txt", read, error));
    EXPECT_EQ(error, "'notes.txt' is not an input recording");
}
} // namespace
