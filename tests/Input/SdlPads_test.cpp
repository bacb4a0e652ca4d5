// Game controllers as keys, on SDL's virtual controllers: buttons, triggers and the stick's directions with
// their dead zone, and controllers plugged in and out while the game runs.
#include "Input/KeyNames.h"
#include "Input/SdlPads.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace
{
// Each test starts with the game-controller subsystem up and the pads open, and every virtual
// controller it plugs is recorded so TearDown can remove it. A test plugs a controller, calls
// pads.Update so the pads take it in, then moves controls and reads keys through Down.
class SdlPadsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The subsystem must be up before pads.Open and before any virtual controller is attached;
        // a failed assertion here ends the test before its body runs.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
        ASSERT_TRUE(pads.Open());
    }

    void TearDown() override
    {
        // Handles are closed before their devices are detached, the reverse of Plug's order.
        for (SDL_Joystick* joystick : joysticks)
            SDL_JoystickClose(joystick);
        for (int index : attached)
            SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }

    // Plugs in a virtual controller; answers its joystick, through which the test moves its controls.
    SDL_Joystick* Plug()
    {
        // One axis per controller axis and one button per controller button, so every
        // SDL_CONTROLLER_* value used below names a real control; the last argument asks for no
        // hats.
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                    SDL_CONTROLLER_BUTTON_MAX, 0);
        EXPECT_GE(index, 0) << SDL_GetError();
        // Recorded before the open, so TearDown detaches the device even if opening it fails.
        attached.push_back(index);
        SDL_Joystick* joystick = SDL_JoystickOpen(index);
        EXPECT_NE(joystick, nullptr) << SDL_GetError();
        joysticks.push_back(joystick);
        return joystick;
    }

    // The names of the keys down after SDL took in the controls' changes.
    std::vector<std::string_view> Down()
    {
        // Changes to virtual controls reach the game-controller layer only on this update; without
        // it, Read would see the previous state.
        SDL_GameControllerUpdate();
        PKeyState keys{};
        pads.Read(keys);
        std::vector<std::string_view> names;
        // Key codes are scanned in ascending order, so names come out in key-code order and the
        // expected lists must follow it.
        for (int code = 0; code < kKeyCodeCount; ++code)
            if (IsKeyDown(keys, code))
                names.push_back(GetKeyName(static_cast<uint8_t>(code)));
        return names;
    }

    CNSdlPads pads;
    // Virtual device indices in plugging order; TearDown detaches each one still listed.
    std::vector<int> attached;
    // Open handles, kept parallel to attached; TearDown closes each one still listed.
    std::vector<SDL_Joystick*> joysticks;
};

using Names = std::vector<std::string_view>;

TEST_F(SdlPadsTest, ControlsAreKeysBeyondTheirDeadZones)
{
    SDL_Joystick* pad = Plug();
    // The pads take in a newly plugged controller only on Update, and GetCount confirms they did.
    pads.Update();
    ASSERT_EQ(pads.GetCount(), 1u);
    EXPECT_EQ(Down(), Names{});

    const struct
    {
        SDL_GameControllerButton button;
        const char* name;
    } buttons[] = {
        {SDL_CONTROLLER_BUTTON_A, "Pad A"},
        {SDL_CONTROLLER_BUTTON_B, "Pad B"},
        {SDL_CONTROLLER_BUTTON_X, "Pad X"},
        {SDL_CONTROLLER_BUTTON_Y, "Pad Y"},
        {SDL_CONTROLLER_BUTTON_BACK, "Pad Back"},
        {SDL_CONTROLLER_BUTTON_START, "Pad Start"},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, "Pad LB"},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, "Pad RB"},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, "Pad Up"},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, "Pad Down"},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, "Pad Left"},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, "Pad Right"},
    };
    // Each button alone gives exactly its key, and it is released before the next so no key
    // carries over.
    for (const auto& b : buttons)
    {
        SDL_JoystickSetVirtualButton(pad, b.button, SDL_PRESSED);
        EXPECT_EQ(Down(), Names{b.name});
        SDL_JoystickSetVirtualButton(pad, b.button, SDL_RELEASED);
    }

    // A stick value at exactly the dead zone, of either sign, stays up, so only values beyond it
    // count. The right stick gives no key, and a trigger at -20000, above its rest but far from
    // full, gives none either.
    const struct
    {
        SDL_GameControllerAxis axis;
        int16_t value;
        Names down;
    } axes[] = {
        {SDL_CONTROLLER_AXIS_LEFTX, -32768, {"Pad Stick Left"}},
        {SDL_CONTROLLER_AXIS_LEFTX, 32767, {"Pad Stick Right"}},
        {SDL_CONTROLLER_AXIS_LEFTX, CNSdlPads::kStickDeadZone, {}},
        {SDL_CONTROLLER_AXIS_LEFTX, -CNSdlPads::kStickDeadZone, {}},
        {SDL_CONTROLLER_AXIS_LEFTY, -20000, {"Pad Stick Up"}},
        {SDL_CONTROLLER_AXIS_LEFTY, 20000, {"Pad Stick Down"}},
        {SDL_CONTROLLER_AXIS_RIGHTX, 32767, {}},
        {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, {"Pad LT"}},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, {"Pad RT"}},
        {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -20000, {}},
    };
    // A virtual trigger's raw range starts at -32768, which SDL reports as released.
    for (SDL_GameControllerAxis trigger : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT})
        SDL_JoystickSetVirtualAxis(pad, trigger, -32768);
    for (const auto& a : axes)
    {
        // Triggers rest at -32768 and sticks at 0, so each case puts its axis back at the right
        // rest value before the next.
        const bool trigger =
            a.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        SDL_JoystickSetVirtualAxis(pad, a.axis, a.value);
        EXPECT_EQ(Down(), a.down) << a.value;
        SDL_JoystickSetVirtualAxis(pad, a.axis, trigger ? -32768 : 0);
    }
}

TEST_F(SdlPadsTest, PluggedControllersCountAtOnceAndUnpluggedOnesReleaseTheirKeys)
{
    SDL_Joystick* first = Plug();
    pads.Update();
    SDL_JoystickSetVirtualButton(first, SDL_CONTROLLER_BUTTON_A, SDL_PRESSED);
    EXPECT_EQ(Down(), Names{"Pad A"});

    // A second controller is taken in at the next Update while the first stays plugged, and keys
    // held on both count together.
    SDL_Joystick* second = Plug();
    pads.Update();
    EXPECT_EQ(pads.GetCount(), 2u);
    SDL_JoystickSetVirtualButton(second, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED);
    EXPECT_EQ(Down(), (Names{"Pad A", "Pad B"}));

    // Unplugged in TearDown's order, close then detach, and erased from both lists so TearDown
    // does not close or detach it again.
    SDL_JoystickClose(first);
    joysticks.erase(joysticks.begin());
    ASSERT_EQ(SDL_JoystickDetachVirtual(attached.front()), 0) << SDL_GetError();
    attached.erase(attached.begin());
    // After Update, the first controller's A no longer counts even though it was never released.
    pads.Update();
    EXPECT_EQ(pads.GetCount(), 1u);
    EXPECT_EQ(Down(), Names{"Pad B"});
}
} // namespace
