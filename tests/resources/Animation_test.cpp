// Animation files and the track player.

#include "resources/Animation.h"

#include "files/FileReader.h"
#include "files/FileWriter.h"
#include "tests/scene/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace scenetest;

namespace
{
// Fixture on top of the scene test support that binds a counting target to a track, steps the
// track with a fixed frame time and reads the target's x translation.
class AnimationTest : public CPSceneTest
{
protected:
    // A target for `track`, moved and counted.
    RefPtr<CPCountingObject> Bind(const RefPtr<CPPartAnimation>& track)
    {
        // The caller keeps the returned reference; the track is given only the raw pointer.
        RefPtr<CPCountingObject> target = MakeRef<CPCountingObject>("target");
        track->SetTarget(target.Get());
        return target;
    }
    // Runs the track's update `n` times with `seconds` each, as the kernel would while it runs.
    static void Step(const RefPtr<CPPartAnimation>& track, float seconds, int n = 1)
    {
        // The frame time is global and stays set after Step returns, so a later update without
        // Step reuses it.
        g_deltaTime = seconds;
        for (int i = 0; i < n; ++i)
            track->Update();
    }
    // The x translation is read from row 3, column 0, where the translation matrices place it.
    static float X(const CPRenderObject& o) { return o.GetLocalMatrix().m[3][0]; }
};

// The expected x grows by 10 per second. Steps add up to 0.5, 1.5, 2.0 and 2.5 s, and on the last
// one the track ends once and stops at 25, short of the last key.
TEST_F(AnimationTest, NonLoopingTrackEndsBetweenItsLastTwoKeys)
{
    RefPtr<CPPartAnimation> track = MakeTrack({1, 1, 1, 0});
    RefPtr<CPCountingObject> target = Bind(track);
    track->Start();
    const struct
    {
        float step;
        float x;
        int ends;
        bool running;
    } frames[] = {
        {0.5f, 5.0f, 0, true},
        {1.0f, 15.0f, 0, true},
        {0.5f, 20.0f, 0, true},
        {0.5f, 25.0f, 1, false}, // 2.5 s: ends and stays between keys 2 and 3
    };
    for (const auto& f : frames)
    {
        Step(track, f.step);
        EXPECT_NEAR(X(*target), f.x, 1e-4f) << "after a step of " << f.step;
        EXPECT_EQ(target->ends, f.ends);
        EXPECT_EQ(track->IsRunning(), f.running);
    }
    // The target's transform is expected to have been set by the updates.
    EXPECT_TRUE(target->IsTransformSet());
}

// A single 5 s step without Start runs past every segment; the target is expected on the last key,
// x 30, and told of the end once.
TEST_F(AnimationTest, EndFrameLongerThanTheLastSegmentStopsOnTheLastKey)
{
    RefPtr<CPPartAnimation> track = MakeTrack({1, 1, 1, 0});
    RefPtr<CPCountingObject> target = Bind(track);
    Step(track, 5.0f);
    EXPECT_NEAR(X(*target), 30.0f, 1e-4f);
    EXPECT_EQ(target->ends, 1);
}

// After 2.5 s the looping track has wrapped once and sits 0.5 s into segment 0, which gives x 5.
// Two more seconds wrap it again, and it keeps running.
TEST_F(AnimationTest, LoopingTrackWrapsToItsFirstKeyAndTellsTheTarget)
{
    RefPtr<CPPartAnimation> track = MakeTrack({1, 1, 1, 0});
    track->SetLoop(true);
    RefPtr<CPCountingObject> target = Bind(track);
    track->Start();
    Step(track, 2.5f);
    EXPECT_EQ(target->ends, 1);
    EXPECT_EQ(track->GetSegment(), 0);
    EXPECT_NEAR(X(*target), 5.0f, 1e-4f);
    Step(track, 2.0f);
    EXPECT_EQ(target->ends, 2);
    EXPECT_TRUE(track->IsRunning());
}

// After 1.7 s, Seek(0) and an update with zero frame time must give the exact identity
// translation. Seek(1.5) lands 0.5 s into segment 1 because the first segment lasts 1 s.
TEST_F(AnimationTest, SeekToZeroPutsTheTargetExactlyOnTheFirstKey)
{
    RefPtr<CPPartAnimation> track = MakeTrack({1, 1, 1, 0});
    RefPtr<CPCountingObject> target = Bind(track);
    Step(track, 1.7f);
    track->Seek(0.0f);
    Step(track, 0.0f);
    EXPECT_EQ(target->GetLocalMatrix(), MatrixTranslation(0, 0, 0));

    track->Seek(1.5f);
    EXPECT_EQ(track->GetSegment(), 1);
    EXPECT_FLOAT_EQ(track->GetSegmentTime(), 0.5f);
}

// For 0, 1 or 2 keys, looping or not, each of the three updates reports an end and the track
// stops. With any keys, y is set to the first key's 0; with none, the 99 set beforehand stays.
TEST_F(AnimationTest, TracksWithFewerThanThreeKeysHoldTheFirstAndEndAtOnce)
{
    for (size_t keys = 0; keys < 3; ++keys)
        for (bool loop : {false, true})
        {
            std::vector<float> durations(keys, 1.0f);
            RefPtr<CPPartAnimation> track = MakeTrack(durations);
            track->SetLoop(loop);
            RefPtr<CPCountingObject> target = Bind(track);
            target->SetLocalMatrix(MatrixTranslation(0, 99, 0));
            track->Start();
            Step(track, 0.7f, 3);
            EXPECT_EQ(target->ends, 3) << keys << " keys, loop " << loop; // each update ends it again
            EXPECT_FALSE(track->IsRunning());
            EXPECT_EQ(target->GetLocalMatrix().m[3][1], keys ? 0.0f : 99.0f) << keys << " keys";
        }
}

// With every duration zero, a looping track reports exactly one end per step and shows x 0 instead
// of spinning forever.
TEST_F(AnimationTest, LoopThatTakesNoTimeDoesNotHang)
{
    RefPtr<CPPartAnimation> track = MakeTrack({0, 0, 0, 0});
    track->SetLoop(true);
    RefPtr<CPCountingObject> target = Bind(track);
    Step(track, 0.1f);
    EXPECT_EQ(target->ends, 1);
    EXPECT_EQ(X(*target), 0.0f);
}

// Durations of 0.001 s against a 1e30 s or infinite step would mean enormous wrap counts, so each
// update is expected to stop at kMaxWrapsPerStep wraps and leave a finite x.
TEST_F(AnimationTest, FrameSpanningManyLoopsIsBounded)
{
    RefPtr<CPPartAnimation> track = MakeTrack({0.001f, 0.001f, 0.001f});
    track->SetLoop(true);
    RefPtr<CPCountingObject> target = Bind(track);
    Step(track, 1e30f);
    EXPECT_EQ(target->ends, CPPartAnimation::kMaxWrapsPerStep);
    Step(track, INFINITY);
    EXPECT_EQ(target->ends, 2 * CPPartAnimation::kMaxWrapsPerStep);
    EXPECT_TRUE(std::isfinite(X(*target)));
}

// The copy has equal keys and durations but starts over: loop off, no target, segment 0, time 0,
// regardless of the original's Seek(1.5). Stepping the copy by 0.5 s moves only its own target.
TEST_F(AnimationTest, CopyKeysGivesATrackAtItsStartWithoutLoopOrTarget)
{
    RefPtr<CPPartAnimation> track = MakeTrack({1, 1, 1, 0});
    track->SetLoop(true);
    RefPtr<CPCountingObject> first = Bind(track);
    track->Seek(1.5f);
    RefPtr<CPPartAnimation> copy = track->CopyKeys();
    EXPECT_EQ(copy->GetMatrices(), track->GetMatrices());
    EXPECT_EQ(copy->GetDurations(), track->GetDurations());
    EXPECT_FALSE(copy->IsLooping());
    EXPECT_EQ(copy->GetTarget(), nullptr);
    EXPECT_EQ(copy->GetSegment(), 0);
    EXPECT_EQ(copy->GetSegmentTime(), 0.0f);

    RefPtr<CPCountingObject> second = Bind(copy);
    Step(copy, 0.5f);
    EXPECT_NEAR(X(*second), 5.0f, 1e-4f);
    EXPECT_EQ(first->ends, 0);
}

// Three matrices come with four durations: the extra duration is dropped, NaN and -4 become 0 and
// 1 stays. The key with a NaN element is expected to equal the key before it.
TEST_F(AnimationTest, BadKeysAreMadeHarmless)
{
    std::vector<PMatrix> matrices = {MatrixTranslation(1, 0, 0), MatrixTranslation(2, 0, 0),
                                     MatrixTranslation(3, 0, 0)};
    matrices[1].m[2][2] = NAN;
    RefPtr<CPPartAnimation> track = MakeRef<CPPartAnimation>();
    track->SetKeys(matrices, {NAN, -4.0f, 1.0f, 7.0f}); // one duration too many
    EXPECT_EQ(track->GetKeyCount(), 3);
    EXPECT_EQ(track->GetDurations(), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(track->GetMatrices()[1], MatrixTranslation(1, 0, 0));
    RefPtr<CPCountingObject> target = Bind(track);
    Step(track, 0.0f); // a zero-length first segment at time 0 shows its first key, not 0 / 0
    EXPECT_EQ(X(*target), 1.0f);
}

// Builds three tracks named "Body", "gun" and "body", each with keys of 0.5, 1.0 and 1.5 s at x 0,
// 1 and 2.
PAnimationFile SampleFile()
{
    PAnimationFile file;
    for (const char* name : {"Body", "gun", "body"})
    {
        PAnimationTrack track;
        track.name = name;
        for (int k = 0; k < 3; ++k)
        {
            PAnimationKey key;
            key.duration = 0.5f * static_cast<float>(k + 1);
            MatrixToFileColumns(MatrixTranslation(static_cast<float>(k), 0, 0), key.values);
            track.keys.push_back(key);
        }
        file.tracks.push_back(track);
    }
    // The 9 s first key marks the third track, so the read table shows which of the two "body"
    // spellings won.
    file.tracks[2].keys[0].duration = 9.0f;
    return file;
}

std::vector<uint8_t> Bytes(const PAnimationFile& file)
{
    CPFileWriter writer("x");
    WriteAnimationFile(file, writer);
    return writer.GetBuffer();
}

// Parses an animation table from the given bytes held in memory.
PAnimationTable TableOf(const std::vector<uint8_t>& bytes)
{
    CPFileReader reader("x");
    reader.LoadFromMemory(bytes.data(), bytes.size());
    return ReadAnimationTable(reader);
}

// "Body" and "body" fold to one name and the later track wins, as its 9 s first key shows; each
// name gets its own track object.
TEST_F(AnimationTest, FileRoundTripLowerCasesNamesAndKeepsTheLastOfEachName)
{
    const PAnimationTable table = TableOf(Bytes(SampleFile()));
    ASSERT_EQ(table.size(), 2u);
    const RefPtr<CPPartAnimation>& body = table.at("body");
    EXPECT_EQ(body->GetDurations(), (std::vector<float>{9.0f, 1.0f, 1.5f}));
    EXPECT_EQ(body->GetMatrices()[2], MatrixTranslation(2, 0, 0));
    EXPECT_FALSE(body->IsLooping());
    EXPECT_EQ(body->GetTarget(), nullptr);
    EXPECT_NE(table.at("gun").Get(), body.Get());
}

// Each case overwrites one 4-byte count with a native-endian int32 or cuts the data. Tracks read
// before the bad count are kept: a huge track count still gives both names, and a bad second name
// length keeps "body".
TEST_F(AnimationTest, CountsThatAreNotPositiveOrTooLargeStopTheReading)
{
    const std::vector<uint8_t> good = Bytes(SampleFile());
    auto withInt = [&](size_t offset, int32_t value)
    {
        std::vector<uint8_t> bytes = good;
        std::memcpy(&bytes[offset], &value, 4);
        return bytes;
    };
    const size_t firstKeyCount = 4 + 4 + 4; // track count, name length, "Body"
    // The second track starts after the first key count and that track's three keys.
    const size_t secondTrack = firstKeyCount + 4 + 3 * kAnimationKeySize;
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<std::string> tracks;
    } cases[] = {
        {"no tracks", withInt(0, 0), {}},
        {"negative track count", withInt(0, -3), {}},
        {"huge track count", withInt(0, INT32_MAX), {"body", "gun"}},
        {"negative key count", withInt(firstKeyCount, -1), {}},
        {"key count beyond the data", withInt(firstKeyCount, 1 << 28), {}},
        {"lying name length", withInt(secondTrack, 1 << 30), {"body"}},
        {"cut in the middle of a key",
         std::vector<uint8_t>(good.begin(), good.begin() + secondTrack + 30),
         {"body"}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases)
    {
        const PAnimationTable table = TableOf(c.bytes);
        std::vector<std::string> names;
        for (const auto& [name, track] : table)
            names.push_back(name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.tracks) << c.what;
    }
}

// A file that cannot be opened yields an empty table.
TEST_F(AnimationTest, MissingFileGivesAnEmptyTable)
{
    EXPECT_TRUE(LoadAnimationFile("no such file.anm").empty());
}

// A rotation followed by a translation must give back the position exactly and the angles within
// 1e-4. The pitch-π/2 case still decomposes, while a scaling and a mirror are rejected.
TEST(AnimationMath, DecomposeRigidMatrixRecoversPositionAndAngles)
{
    const struct
    {
        PVector3 position, ypr;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{1, -2, 3}, {0.5f, 0.25f, -1.0f}},
        {{0, 0, 5}, {3.0f, -1.2f, 2.5f}},
    };
    for (const auto& c : cases)
    {
        const PMatrix m = MatrixRotationYawPitchRoll(c.ypr.x, c.ypr.y, c.ypr.z) *
                          MatrixTranslation(c.position.x, c.position.y, c.position.z);
        PVector3 position, ypr;
        ASSERT_TRUE(DecomposeRigidMatrix(m, position, ypr));
        EXPECT_EQ(position, c.position);
        EXPECT_NEAR(ypr.x, c.ypr.x, 1e-4f);
        EXPECT_NEAR(ypr.y, c.ypr.y, 1e-4f);
        EXPECT_NEAR(ypr.z, c.ypr.z, 1e-4f);
    }
    PVector3 position, ypr;
    EXPECT_TRUE(DecomposeRigidMatrix(MatrixRotationX(kPi / 2) * MatrixRotationY(0.3f), position, ypr));
    EXPECT_FALSE(DecomposeRigidMatrix(MatrixScaling(2, 1, 1), position, ypr));
    EXPECT_FALSE(DecomposeRigidMatrix(MatrixScaling(-1, 1, 1), position, ypr));
}
} // namespace
