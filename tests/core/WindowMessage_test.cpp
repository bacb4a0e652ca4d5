/*
 * Drives the window state machine. NextWindowState folds each message into a PWindowState, and
 * IsWindowActive reads the result. Visibility, from Size messages, and focus, from Activate
 * messages, are kept apart. So restoring a window does not give back focus, and gaining focus does
 * not restore a minimised window. SetCursor and ToggleFullScreen leave the state as it is, and a
 * default-constructed state counts as active.
 */
#include "core/WindowMessage.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A Size message carries one of the kSize codes as its parameter. An Activate message carries 1
// for gaining focus and 0 for losing it.
constexpr PWindowMessage kMinimise{PMessageType::Size, kSizeMinimized};
constexpr PWindowMessage kHide{PMessageType::Size, kSizeHidden};
constexpr PWindowMessage kRestore{PMessageType::Size, kSizeRestored};
constexpr PWindowMessage kMaximise{PMessageType::Size, kSizeMaximized};
constexpr PWindowMessage kFocus{PMessageType::Activate, 1};
constexpr PWindowMessage kBlur{PMessageType::Activate, 0};
constexpr PWindowMessage kPointer{PMessageType::SetCursor, 0};
constexpr PWindowMessage kFullScreen{PMessageType::ToggleFullScreen, 0};

// The game plays only while its window is both shown and focused, whatever order the window system tells
// the two in.
TEST(WindowMessageTest, TheGamePlaysOnlyWhileTheWindowIsShownAndFocused)
{
    const struct
    {
        const char* name;
        std::vector<PWindowMessage> messages;
        bool active;
    } cases[] = {
        {"a new window", {}, true},
        {"minimised", {kMinimise}, false},
        {"hidden", {kHide}, false},
        {"unfocused", {kBlur}, false},
        {"minimised and back", {kMinimise, kRestore}, true},
        {"hidden and maximised", {kHide, kMaximise}, true},
        {"unfocused and focused", {kBlur, kFocus}, true},
        {"focus lost, then minimised, then restored: still unfocused", {kBlur, kMinimise, kRestore}, false},
        {"minimised, then given the focus: still minimised", {kMinimise, kFocus}, false},
        {"minimised and unfocused, then both back", {kBlur, kMinimise, kRestore, kFocus}, true},
        {"both back in the other order", {kMinimise, kBlur, kFocus, kRestore}, true},
        {"the pointer and Alt+Enter change nothing", {kBlur, kPointer, kFullScreen}, false},
        {"nor do they on an active window", {kPointer, kFullScreen}, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh state, so messages from one case do not carry into the
        // next.
        PWindowState state;
        for (const PWindowMessage& message : c.messages)
            state = NextWindowState(state, message);
        // Only the state after the last message is checked. An order such as blur, minimise,
        // restore passes through several states that are not checked.
        EXPECT_EQ(IsWindowActive(state), c.active);
    }
}
} // namespace
