// The message pump is the one reader of SDL's events: window events become window messages in the order
// they came, input events go to the input reader (never to the window procedure), and the pump and the reader
// agree on which Enter is the window's Alt+Enter.

#include "platform/MessagePump.h"

#include "platform/MainWindow.h"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

namespace
{
// Fixture that starts video, empties SDL's queue and installs an input reader that records each
// event it is handed as text, so each test can compare what the pump turned into messages against
// what it passed to the reader.
class MessagePumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown shuts video down only when this fixture started it, so a video system that was
        // already running is left up.
        m_startedHere = !IsVideoStarted();
        std::string error;
        // When video cannot start, the test is skipped with the reported error rather than failed.
        if (!InitVideo(true, &error))
            GTEST_SKIP() << "no headless video: " << error;
        // Emptying the queue drops events left by earlier tests or by starting video, so each test
        // sees only the events it pushes.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // The reader keeps events in arrival order and marks those the pump flags as belonging to
        // the window with " (window's)"; the Alt+Enter test depends on that mark.
        SetInputEventReader([this](const SDL_Event& event, bool forWindow)
                            { m_read.push_back(Describe(event) + (forWindow ? " (window's)" : "")); });
    }

    void TearDown() override
    {
        // The installed lambda captures this fixture, so it is removed before the fixture goes
        // away.
        SetInputEventReader(nullptr);
        if (m_startedHere)
            ShutdownVideo();
    }

    // Only the scancode and the repeat flag of key events are described; any type not listed
    // becomes "other".
    static std::string Describe(const SDL_Event& event)
    {
        switch (event.type)
        {
        case SDL_KEYDOWN:
            return std::string("down ") + SDL_GetScancodeName(event.key.keysym.scancode) +
                   (event.key.repeat ? " repeat" : "");
        case SDL_KEYUP:
            return std::string("up ") + SDL_GetScancodeName(event.key.keysym.scancode);
        case SDL_MOUSEBUTTONDOWN:
            return "mouse button";
        case SDL_CONTROLLERBUTTONDOWN:
            return "pad button";
        default:
            return "other";
        }
    }

    // Builds a zeroed key event and sets only its type, scancode, modifiers and repeat flag before
    // pushing it.
    static void PushKey(uint32_t type, SDL_Scancode scancode, uint16_t modifiers, bool repeat = false)
    {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = modifiers;
        event.key.repeat = repeat ? 1 : 0;
        SDL_PushEvent(&event);
    }

    // Pushes a zeroed window event with only its subtype set.
    static void PushWindowEvent(uint8_t what)
    {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        SDL_PushEvent(&event);
    }

    // Every message the pump gives, one per peek as the kernel takes them.
    static std::vector<std::string> TakeMessages(CPMessagePump& pump)
    {
        std::vector<std::string> messages;
        PWindowMessage message;
        // Peeks until the pump reports nothing left; an Activate with a nonzero param counts as
        // "activate", and a zero param as "deactivate".
        while (pump.PeekMessage(message))
        {
            switch (message.type)
            {
            case PMessageType::Close:
                messages.push_back("close");
                break;
            case PMessageType::Activate:
                messages.push_back(message.param ? "activate" : "deactivate");
                break;
            case PMessageType::ToggleFullScreen:
                messages.push_back("toggle full screen");
                break;
            default:
                messages.push_back("other");
                break;
            }
        }
        return messages;
    }

    bool m_startedHere = false;
    std::vector<std::string> m_read;
};

// Events are pushed in the order focus, key down, mouse button, key up, close. Only the two window
// events come back as messages, in that order, and the other three reach the reader in the order
// they were pushed.
TEST_F(MessagePumpTest, WindowEventsAreMessagesAndInputEventsGoToTheReaderInTheOrderTheyCame)
{
    CPMessagePump pump(nullptr);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NONE);
    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_LEFT;
    SDL_PushEvent(&button);
    PushKey(SDL_KEYUP, SDL_SCANCODE_A, KMOD_NONE);
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);

    EXPECT_EQ(TakeMessages(pump), (std::vector<std::string>{"activate", "close"}));
    EXPECT_EQ(m_read, (std::vector<std::string>{"down A", "mouse button", "up A"}));
    // Nothing is left behind in SDL's queue for anyone else to find.
    EXPECT_FALSE(SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT));
}

// Left Alt+Return, its repeat and right Alt+Keypad Enter are all marked as the window's, yet only
// two toggles come out, so the repeat is not toggled again. The key-up, a Return without Alt and
// Alt+Space reach the reader unmarked.
TEST_F(MessagePumpTest, AltEnterIsTheWindowsOnceAndTheReaderHearsWhichEnterItWas)
{
    CPMessagePump pump(nullptr);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT, true);
    PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_LALT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER, KMOD_RALT);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_NONE);
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_SPACE, KMOD_LALT);

    EXPECT_EQ(TakeMessages(pump), (std::vector<std::string>{"toggle full screen", "toggle full screen"}));
    EXPECT_EQ(m_read, (std::vector<std::string>{"down Return (window's)", "down Return repeat (window's)",
                                                "up Return", "down Keypad Enter (window's)", "down Return",
                                                "down Space"}));
}

// With no reader installed, the 100 key-downs disappear and the queue ends empty, so the close is
// the only thing the peeks see.
TEST_F(MessagePumpTest, WithoutAReaderInputEventsAreDroppedNotQueued)
{
    // Removes the reader that SetUp installed.
    SetInputEventReader(nullptr);
    CPMessagePump pump(nullptr);
    for (int i = 0; i < 100; ++i)
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NONE);
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);

    EXPECT_EQ(TakeMessages(pump), (std::vector<std::string>{"close"}));
    EXPECT_FALSE(SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT));
}
} // namespace
