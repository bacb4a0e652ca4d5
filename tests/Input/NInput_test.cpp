// The input task over a fake device: "key_action" for each press and release of a bound key, the actions
// switch, lost frames, the cursor and the pointer events, start-up failures, and recording and replay.
#include "Input/InputRecording.h"
#include "Input/KeyNames.h"
#include "Input/NInput.h"
#include "core/Clock.h"
#include "core/GameSettings.h"
#include "core/GlobalTimer.h"
#include "core/Random.h"
#include "tests/script/ScriptTestSupport.h"

#include <gmock/gmock.h>

#include <deque>

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{
// One frame of the fake device; lost reads answer false.
struct PFakeFrame
{
    std::vector<uint8_t> down; // key codes down this frame
    PMouseState mouse;
    bool keyboardLost = false;
    bool mouseLost = false;
};

class CPFakeDevice final : public IPInputDevice
{
public:
    explicit CPFakeDevice(std::deque<PFakeFrame>* frames, bool opens = true)
        : m_frames(frames), m_opens(opens)
    {
    }

    bool Open(std::string& what, std::string& error) override
    {
        what = "FakeOpen";
        error = "no such device";
        return m_opens;
    }
    void SetActive(bool) override {}
    bool ReadMouse(PMouseState& state) override
    {
        if (m_frames->empty() || m_frames->front().mouseLost)
            return false;
        state = m_frames->front().mouse;
        return true;
    }
    bool ReadKeyboard(PKeyState& keys) override
    {
        if (m_frames->empty())
            return false;
        const PFakeFrame frame = m_frames->front();
        m_frames->pop_front();
        if (frame.keyboardLost)
            return false;
        keys.fill(0);
        for (uint8_t code : frame.down)
            keys[code] = kKeyDown;
        return true;
    }

private:
    std::deque<PFakeFrame>* m_frames;
    bool m_opens;
};

class CPPointerLog final : public IPPointerListener
{
public:
    void OnPointerMove(float x, float y) override { events.push_back("move " + Point(x, y)); }
    void OnPointerPress(int32_t button, float x, float y) override
    {
        events.push_back("press " + std::to_string(button) + " " + Point(x, y));
    }
    void OnPointerRelease(int32_t button, float x, float y) override
    {
        events.push_back("release " + std::to_string(button) + " " + Point(x, y));
    }
    std::vector<std::string> events;

private:
    static std::string Point(float x, float y)
    {
        return std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
    }
};

constexpr uint8_t kSpace = 0x39;
constexpr uint8_t kUp = 0xC8;
constexpr uint8_t kW = 0x11;
constexpr uint8_t kLCtrl = 0x1D;

class InputTest : public CPScriptTest
{
protected:
    void SetUp() override
    {
        CPScriptTest::SetUp();
        if (HasFatalFailure())
            return;
        g_screenWidth = 640;
        g_screenHeight = 480;
        WriteList("listener t_system action_listener\n");
        WriteScript("listener", "while true do Update() end");
        new CPScriptManager();
        ASSERT_TRUE(g_pScriptManager->LoadScriptList());
        listener = g_pScriptManager->GetScript("listener");
        ASSERT_TRUE(kernel->AddTask(listener));
        WriteDiskFile("Actions.cfg", "fire; guns; Space\n"
                                     "up; fly; Up\n"
                                     "up; fly; W\n"
                                     "old; replaced; LCtrl\n"
                                     "rocket; rockets; LCtrl\n");
    }

    void TearDown() override
    {
        input = nullptr;
        listener = nullptr;
        CPScriptTest::TearDown();
    }

    void StartInput()
    {
        input = MakeRef<CNInput>(std::make_unique<CPFakeDevice>(&frames));
        ASSERT_TRUE(input->Start());
    }

    // Runs the input task over `down` (one entry per frame) and answers the "key_action" parameters it sent.
    std::vector<std::string> Run(const std::vector<std::vector<uint8_t>>& down)
    {
        for (const auto& codes : down)
            frames.push_back({codes, {}, false, false});
        return Drain(down.size());
    }

    std::vector<std::string> Drain(size_t updates)
    {
        for (size_t i = 0; i < updates; ++i)
            input->Update();
        std::vector<std::string> sent;
        while (listener->TakeNextCommand())
        {
            const PScriptCommand* command = listener->GetCurrentCommand();
            EXPECT_EQ(command->name, "key_action");
            std::string text;
            for (const std::string& param : command->params)
                text += (text.empty() ? "" : " ") + param;
            sent.push_back(text);
        }
        return sent;
    }

    std::deque<PFakeFrame> frames;
    RefPtr<CPLuaScript> listener;
    RefPtr<CNInput> input;
};

TEST_F(InputTest, EachPressAndReleaseOfABoundKeySendsOneAction)
{
    StartInput();
    EXPECT_THAT(Run({{}, {kSpace}, {kSpace}, {kSpace}, {kSpace}, {}, {}}), ElementsAre("fire 1", "fire 0"));
    // Two keys of one action both send it; the key bound twice sends the later action; unbound keys nothing.
    EXPECT_THAT(Run({{kUp}, {kUp, kW}, {kW}, {}, {kLCtrl, 0x10}, {}}),
                ElementsAre("up 1", "up 1", "up 0", "up 0", "rocket 1", "rocket 0"));
    // Several changes in one frame go in code order, releases and presses alike.
    EXPECT_THAT(Run({{kUp}, {kSpace}}), ElementsAre("up 1", "fire 1", "up 0"));
}

TEST_F(InputTest, WhileActionsAreOffPressesAndReleasesAreLost)
{
    StartInput();
    input->SetActionsEnabled(false);
    EXPECT_TRUE(Run({{kSpace}, {kSpace}}).empty());
    input->SetActionsEnabled(true);
    // The press happened while off: the release after switching on still sends its ",0".
    EXPECT_THAT(Run({{kSpace}, {}}), ElementsAre("fire 0"));
    EXPECT_THAT(Run({{kSpace}}), ElementsAre("fire 1"));
    input->SetActionsEnabled(false);
    EXPECT_TRUE(Run({{}}).empty());
    input->SetActionsEnabled(true);
    EXPECT_TRUE(Run({{}}).empty());
}

TEST_F(InputTest, ALostKeyboardFrameChangesNoKey)
{
    StartInput();
    frames.push_back({{kSpace}, {}, false, false});
    frames.push_back({{}, {}, true, false});
    frames.push_back({{}, {}, true, false});
    frames.push_back({{kSpace}, {}, false, false});
    frames.push_back({{}, {}, false, false});
    EXPECT_THAT(Drain(3), ElementsAre("fire 1"));
    EXPECT_THAT(Drain(2), ElementsAre("fire 0"));
}

TEST_F(InputTest, TheCursorStopsAtTheScreenEdgesAndTellsTheInterfaces)
{
    StartInput();
    CPPointerLog pointer;
    input->AddPointerListener(&pointer);
    const struct
    {
        int32_t dx, dy;
        uint8_t buttons;
        bool lost;
        int32_t x, y;
    } steps[] = {
        {-5, -5, 0, false, 0, 0},  {10, 20, 0, false, 10, 20},     {1000, 1000, 1, false, 639, 479},
        {7, 3, 1, true, 639, 479}, {-39, -79, 0, false, 600, 400}, {-5000, 0, 6, false, 0, 400},
        {0, 0, 0, false, 0, 400},
    };
    for (const auto& step : steps)
    {
        frames.push_back({{}, {step.dx, step.dy, 0, step.buttons}, false, step.lost});
        input->Update();
        int32_t x = -1;
        int32_t y = -1;
        input->GetCursorPosition(x, y);
        EXPECT_EQ(x, step.x) << step.dx;
        EXPECT_EQ(y, step.y) << step.dy;
    }
    EXPECT_THAT(pointer.events,
                ElementsAre("move 10,20", "press 0 639,479", "move 639,479", "release 0 600,400",
                            "move 600,400", "press 1 0,400", "press 2 0,400", "move 0,400", "release 1 0,400",
                            "release 2 0,400"));
    input->RemovePointerListener(&pointer);
    EXPECT_TRUE(Drain(0).empty()); // the mouse never sends "key_action"
}

TEST_F(InputTest, StartFailsWithoutBindingsOrDevices)
{
    std::filesystem::remove("Actions.cfg");
    input = MakeRef<CNInput>(std::make_unique<CPFakeDevice>(&frames));
    EXPECT_FALSE(input->Start());
    EXPECT_THAT(input->GetStartError(), HasSubstr("Actions.cfg"));

    WriteDiskFile("Actions.cfg", "fire; guns; Space\n");
    input = MakeRef<CNInput>(std::make_unique<CPFakeDevice>(&frames, false));
    EXPECT_FALSE(input->Start());
    EXPECT_THAT(Errors(), HasSubstr("DXError if Input/NInput on line"));
    EXPECT_THAT(Errors(), HasSubstr("FakeOpen\nno such device"));

    input = MakeRef<CNInput>(std::make_unique<CPFakeDevice>(&frames));
    EXPECT_TRUE(input->Start());
    EXPECT_FALSE(input->Start());
    EXPECT_EQ(input->GetClassName(), "CNInput");
    EXPECT_EQ(input->GetKind(), 3);
}

TEST_F(InputTest, AReplaySendsWhatTheRecordedRunSent)
{
    StartInput();
    input->SetRecorder(std::make_unique<CPInputRecorder>("unused.rec", 99));
    SeedRandom(5);
    g_deltaTime = 0.02f;
    std::vector<std::vector<uint8_t>> keys;
    for (int i = 0; i < 130; ++i)
        keys.push_back(i % 7 < 3 ? std::vector<uint8_t>{kSpace} : std::vector<uint8_t>{kUp, kLCtrl});
    const std::vector<std::string> recorded = Run(keys);
    ASSERT_FALSE(recorded.empty());
    const PRecording recording = input->GetRecorder()->GetRecording();
    ASSERT_EQ(recording.frames.size(), 130u);
    EXPECT_TRUE(recording.frames[59].hasHash);
    EXPECT_FALSE(recording.frames[60].hasHash);

    PRecording parsed;
    std::string error;
    ASSERT_TRUE(ParseRecording(WriteRecording(recording), parsed, error)) << error;
    EXPECT_EQ(parsed.seed, 99u);

    // The replay needs no device; with the generator as it was, no frame differs.
    input = MakeRef<CNInput>(std::make_unique<CPFakeDevice>(&frames, false));
    input->SetReplay(std::make_unique<CPInputReplay>(parsed), true);
    ASSERT_TRUE(input->Start());
    SeedRandom(5);
    g_deltaTime = 1.0f;
    EXPECT_EQ(Drain(130), recorded);
    EXPECT_FLOAT_EQ(g_deltaTime, 0.02f);
    EXPECT_EQ(input->GetFirstDifferentFrame(), 0);
    // Past the end of the recording nothing changes.
    EXPECT_TRUE(Drain(5).empty());

    // Looped, the recording starts again with every key up and sends the same again: the keys held at its end
    // (Up and LCtrl, "up" and "rocket") are let go as the first frame presses Space. The later passes play on
    // from where the first left the game and are never compared.
    input = MakeRef<CNInput>(std::make_unique<CPFakeDevice>(&frames, false));
    input->SetReplay(std::make_unique<CPInputReplay>(parsed), true, true);
    ASSERT_TRUE(input->Start());
    SeedRandom(5);
    EXPECT_EQ(Drain(130), recorded);
    std::vector<std::string> again = {"rocket 0", "fire 1", "up 0"};
    again.insert(again.end(), recorded.begin() + 1, recorded.end());
    SeedRandom(6);
    EXPECT_EQ(Drain(130), again);
    EXPECT_EQ(Drain(130), again);
    EXPECT_EQ(input->GetFirstDifferentFrame(), 0);
    EXPECT_FALSE(listener->IsStopRequested());

    // Another generator state is another game: the first hashed frame names the difference and, asked to,
    // ends the game.
    input = MakeRef<CNInput>(std::make_unique<CPFakeDevice>(&frames, false));
    input->SetReplay(std::make_unique<CPInputReplay>(parsed), true);
    ASSERT_TRUE(input->Start());
    SeedRandom(6);
    Drain(130);
    EXPECT_EQ(input->GetFirstDifferentFrame(), 60);
    EXPECT_THAT(Errors(), HasSubstr("differs from the recording at frame 60"));
    EXPECT_TRUE(listener->IsStopRequested());
}

// A replay's frame time is the whole pass's from the timer's update on: a task between the timer and the
// input (the music, which advances an audio capture) sees it in place of the fixed one. Past the recording's
// end the timer's own comes back, unless the recording loops.
TEST_F(InputTest, TheTimerGivesTheWholePassTheRecordedFrameTime)
{
    class CPStillClock final : public IPClock
    {
    public:
        bool QueryFrequency(int64_t& frequency) override
        {
            frequency = 1000;
            return true;
        }
        int64_t QueryCounter() override { return 0; }
        uint32_t TickCount() override { return 0; }
    } clock;
    PRecording recording;
    for (float seconds : {0.01f, 0.03f, 0.05f})
        recording.frames.push_back({.deltaTime = seconds});
    struct PCase
    {
        bool loop;
        std::vector<float> passes; // the delta time of each pass before the input's update
    };
    const PCase cases[] = {{false, {0.01f, 0.03f, 0.05f, 0.25f, 0.25f}},
                           {true, {0.01f, 0.03f, 0.05f, 0.01f, 0.03f}}};
    CPGlobalTimer::SetFixedDelta(0.25f);
    for (const PCase& c : cases)
    {
        input = MakeRef<CNInput>(std::make_unique<CPFakeDevice>(&frames, false));
        input->SetReplay(std::make_unique<CPInputReplay>(recording), false, c.loop);
        EXPECT_TRUE(input->Start());
        RefPtr<CPGlobalTimer> timer = MakeRef<CPGlobalTimer>(clock);
        timer->Start();
        std::vector<float> seen;
        for (size_t pass = 0; pass < c.passes.size(); ++pass)
        {
            timer->Update();
            seen.push_back(g_deltaTime);
            input->Update();
        }
        EXPECT_EQ(seen, c.passes) << (c.loop ? "looped" : "once");
    }
    CPGlobalTimer::SetFixedDelta(0.0f);
}

TEST_F(InputTest, AnActionTheEngineAnswersIsNeverTheScriptsAndNeverReplayed)
{
    constexpr uint8_t kF12 = 0x58;
    WriteDiskFile("Actions.cfg", "fire; guns; Space\n"
                                 "shot; the engine's; F12\n"
                                 "shot; the engine's; F11\n");
    StartInput();
    input->SetRecorder(std::make_unique<CPInputRecorder>("unused.rec", 1));
    int32_t shots = 0;
    input->SetEngineAction("shot", [&] { ++shots; });
    // Once per press, each of its keys, with the scripts' actions going on around it.
    EXPECT_THAT(Run({{kF12}, {kF12, kSpace}, {kSpace}, {}, {0x57}, {}}), ElementsAre("fire 1", "fire 0"));
    EXPECT_EQ(shots, 2);
    // While the scripts' actions are off (a menu), it still answers.
    input->SetActionsEnabled(false);
    EXPECT_TRUE(Run({{kF12}, {}}).empty());
    EXPECT_EQ(shots, 3);
    input->SetActionsEnabled(true);

    // A key held while its binding turns into the engine's sends the scripts' release, then nothing more.
    EXPECT_THAT(Run({{kSpace}}), ElementsAre("fire 1"));
    WriteDiskFile("Actions.cfg", "shot; the engine's; Space\n");
    EXPECT_TRUE(input->ReloadFile("Actions.cfg").used);
    EXPECT_THAT(Drain(0), ElementsAre("fire 0"));
    EXPECT_TRUE(Run({{kSpace}, {}, {kSpace}, {}}).empty());
    EXPECT_EQ(shots, 4);

    // The replay of the run presses the keys again and takes no picture.
    const PRecording recording = input->GetRecorder()->GetRecording();
    input = MakeRef<CNInput>(std::make_unique<CPFakeDevice>(&frames, false));
    input->SetReplay(std::make_unique<CPInputReplay>(recording), false);
    input->SetEngineAction("shot", [&] { ++shots; });
    WriteDiskFile("Actions.cfg", "fire; guns; Space\n"
                                 "shot; the engine's; F12\n");
    ASSERT_TRUE(input->Start());
    EXPECT_THAT(Drain(recording.frames.size()), ::testing::Contains("fire 1"));
    EXPECT_EQ(shots, 4);
}

TEST_F(InputTest, EveryKeyThatWentDownIsKeptForTheScriptsOnceInOrder)
{
    StartInput();
    // Bound or not, pad keys too, and while actions are off; a held key counts once.
    input->SetActionsEnabled(false);
    Run({{kSpace}, {kSpace, 0x10}, {}, {kPadA, kUp}});
    std::vector<uint8_t> expected = {kSpace, 0x10, kUp, kPadA};
    EXPECT_EQ(input->TakePresses(), expected);
    EXPECT_TRUE(input->TakePresses().empty());
    // Presses nobody takes do not pile up: the newest are kept.
    for (int i = 0; i < 40; ++i)
        Run({{static_cast<uint8_t>(0x10 + i % 10)}, {}});
    const std::vector<uint8_t> kept = input->TakePresses();
    ASSERT_EQ(kept.size(), CNInput::kPressesKept);
    EXPECT_EQ(kept.back(), 0x10 + 39 % 10);
    EXPECT_EQ(kept.front(), 0x10 + (40 - CNInput::kPressesKept) % 10);
}

TEST_F(InputTest, ScriptsRebindAKeyInThePlayersFileAndItWorksAtOnce)
{
    StartInput();
    Run({{kSpace}, {kSpace, 0x10}, {}, {kPadA}});
    RefPtr<CPLuaScript> script = RunScript("keys", R"lua(
names = table.concat({GetLastKeyName()}, ",")
again = select("#", GetLastKeyName())
ok = tostring(SetActionKey("fire", "Enter"))
fireKeys = table.concat({GetActionKeys("fire")}, ",")
enterAction = GetKeyAction("Enter")
spaceAction = tostring((GetKeyAction("Space")))
bad = tostring(SetActionKey("fire", "NoSuchKey"))
Update()
reloaded = tostring(ReloadActions())
upKeys = table.concat({GetActionKeys("up")}, ",")
Update()
missing = tostring(ReloadActions())
upKeysKept = table.concat({GetActionKeys("up")}, ",")
)lua");
    Pass();
    EXPECT_EQ(Global(script.Get(), "names"), "Space,Q,Pad A");
    EXPECT_EQ(Global(script.Get(), "again"), "0");
    EXPECT_EQ(Global(script.Get(), "ok"), "true");
    EXPECT_EQ(Global(script.Get(), "fireKeys"), "Enter");
    EXPECT_EQ(Global(script.Get(), "enterAction"), "fire");
    EXPECT_EQ(Global(script.Get(), "spaceAction"), "nil");
    EXPECT_EQ(Global(script.Get(), "bad"), "false");
    // The player's file has the new line where the old one stood, and no temporary file is left beside it.
    EXPECT_EQ(ReadDiskFile("Actions.cfg"), "fire; guns; Enter\n"
                                           "up; fly; Up\n"
                                           "up; fly; W\n"
                                           "old; replaced; LCtrl\n"
                                           "rocket; rockets; LCtrl\n");
    for (const auto& entry : std::filesystem::directory_iterator("."))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    // The new key sends the action from the next frame; the old one nothing.
    EXPECT_THAT(Run({{kSpace}, {}, {0x1C}, {}}), ElementsAre("fire 1", "fire 0"));

    // Changed by hand and reloaded, the file's bindings apply; a file that is gone keeps them.
    WriteDiskFile("Actions.cfg", "up; fly; Pad Up\n");
    Pass();
    EXPECT_EQ(Global(script.Get(), "reloaded"), "true");
    EXPECT_EQ(Global(script.Get(), "upKeys"), "Pad Up");
    EXPECT_THAT(Run({{kPadUp}, {}, {0x1C}}), ElementsAre("up 1", "up 0"));
    std::filesystem::remove("Actions.cfg");
    Pass();
    EXPECT_EQ(Global(script.Get(), "missing"), "false");
    EXPECT_EQ(Global(script.Get(), "upKeysKept"), "Pad Up");
}
// The player's file can't be written (here its folder is a file): the key works for this run all the same,
// the script hears why it was not saved, and the file the bindings came from is left as it was.
TEST_F(InputTest, ARebindingThatCanNotBeSavedWorksForTheRunAndSaysWhy)
{
    StartInput();
    const std::string before = ReadDiskFile("Actions.cfg");
    WriteDiskFile("config", "");
    input->SetActionsWritePath("config/Actions.cfg");
    RefPtr<CPLuaScript> script = RunScript("keys", R"lua(
ok, why = SetActionKey("fire", "Enter")
ok, why = tostring(ok), tostring(why)
bad, badWhy = SetActionKey("fire", "NoSuchKey")
bad, badWhy = tostring(bad), tostring(badWhy)
)lua");
    Pass();
    EXPECT_EQ(Global(script.Get(), "ok"), "true");
    EXPECT_EQ(Global(script.Get(), "why"), "Not a directory");
    EXPECT_EQ(Global(script.Get(), "bad"), "false");
    EXPECT_EQ(Global(script.Get(), "badWhy"), "nil");
    EXPECT_EQ(ReadDiskFile("Actions.cfg"), before);
    EXPECT_EQ(input->GetActionsPath(), "Actions.cfg");
    EXPECT_THAT(Run({{kSpace}, {}, {0x1C}, {}}), ElementsAre("fire 1", "fire 0"));
}

// A modder edits the bindings while the game runs: they apply at once, and a key held meanwhile leaves no
// action on.
TEST_F(InputTest, AChangedBindingsFileAppliesAtOnceAndReleasesHeldActions)
{
    constexpr uint8_t kEnter = 0x1C;
    StartInput();
    EXPECT_THAT(Run({{kSpace, kUp, kLCtrl}}), ElementsAre("rocket 1", "fire 1", "up 1"));
    WriteDiskFile("Actions.cfg", "bomb; bombs; Space\n"
                                 "up; fly; Up\n"
                                 "fire; guns; Enter\n");
    const PReloadResult result = input->ReloadFile("ACTIONS.cfg");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    // Space and LCtrl changed under the finger: their old actions end now; Up kept its action and goes on.
    EXPECT_THAT(Drain(0), ElementsAre("rocket 0", "fire 0"));
    EXPECT_TRUE(Run({{kSpace, kUp, kLCtrl}}).empty());
    EXPECT_THAT(Run({{}}), ElementsAre("up 0")) << "a key held over the change sends nothing when let go";
    EXPECT_THAT(Run({{kSpace}, {}, {kEnter}, {}, {kLCtrl}, {}}),
                ElementsAre("bomb 1", "bomb 0", "fire 1", "fire 0"));
}

TEST_F(InputTest, ABindingsFileThatNoLongerLoadsKeepsTheOldBindings)
{
    struct PCase
    {
        const char* what;
        const char* text; // null: the file is deleted
        const char* error;
    };
    const PCase cases[] = {
        {"empty", "", "Actions.cfg: no key is bound"},
        {"comments only", "// fire; guns; Space\n", "Actions.cfg: no key is bound"},
        {"cut in a key name", "fire; guns; Space\nup; fly; Spa",
         "Actions.cfg, line 2: no key is named \"Spa\""},
        {"a line without a key", "fire; guns; Space\nup\n", "Actions.cfg, line 2: no key is named \"\""},
        {"deleted", nullptr, "Actions.cfg: the file can't be read"},
    };
    StartInput();
    for (const PCase& c : cases)
    {
        if (c.text)
            WriteDiskFile("Actions.cfg", c.text);
        else
            std::filesystem::remove("Actions.cfg");
        const PReloadResult result = input->ReloadFile("Actions.cfg");
        EXPECT_TRUE(result.used) << c.what;
        EXPECT_EQ(result.error, c.error) << c.what;
        EXPECT_THAT(Run({{kW}, {}}), ElementsAre("up 1", "up 0")) << c.what;
    }
}

TEST_F(InputTest, OnlyTheFileTheBindingsAreReadFromIsUsed)
{
    std::filesystem::create_directories("own");
    WriteDiskFile("own/Actions.cfg", "fire; guns; W\n");
    input = MakeRef<CNInput>(std::make_unique<CPFakeDevice>(&frames));
    input->SetActionsPath("own/Actions.cfg");
    EXPECT_FALSE(input->ReloadFile("own\\Actions.cfg").used) << "not started: nothing was read";
    ASSERT_TRUE(input->Start());
    for (const char* path : {"Actions.cfg", "Data\\Actions.cfg", "own\\config.cfg"})
        EXPECT_FALSE(input->ReloadFile(path).used) << path;
    WriteDiskFile("own/Actions.cfg", "fire; guns; Space\n");
    const PReloadResult result = input->ReloadFile("own\\actions.cfg");
    EXPECT_TRUE(result.used);
    EXPECT_EQ(result.error, "");
    EXPECT_THAT(Run({{kSpace}, {}, {kW}, {}}), ElementsAre("fire 1", "fire 0"));
}
} // namespace
