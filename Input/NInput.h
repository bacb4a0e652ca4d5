#pragma once
// Input: the keyboard, the mouse and game controllers, read once per frame by the input task. Keys are not
// handled by code: "Actions.cfg" binds key names to action names, and every press and release of a bound
// key goes to the scripts of the category "action_listener" as "key_action" with the action name and "1" or
// "0". The mouse moves a cursor in screen pixels and sends pointer events to the interfaces.
//
// Also here: the key names (Input/KeyNames.h), the reader of "Actions.cfg" (Input/ActionsFile.h), the SDL
// devices (Input/SdlInput.h, Input/SdlPads.h, Input/SdlKeyMap.h) and the recording and replay of a run's
// input (Input/InputRecording.h).

#include "core/FramePhases.h"
#include "core/Reload.h"
#include "core/Task.h"
#include "Input/ActionsFile.h"
#include "Input/InputDevice.h"
#include "Input/KeyNames.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CPInputRecorder;
class CPInputReplay;
struct PRecordedFrame;

// What the interfaces take from the mouse; x and y are the cursor's position in screen pixels.
class IPPointerListener
{
public:
    virtual void OnPointerMove(float x, float y) = 0;
    virtual void OnPointerPress(int32_t button, float x, float y) = 0;
    virtual void OnPointerRelease(int32_t button, float x, float y) = 0;

protected:
    ~IPPointerListener() = default;
};

class CNInput : public CPTask
{
public:
    static constexpr const char* kActionsPath = "Actions.cfg";
    static constexpr int32_t kPriority = kPhaseInput;
    static constexpr const char* kListenerCategory = "action_listener";

    // Reads its state from `device`; a task that replays a recording needs none (null).
    explicit CNInput(std::unique_ptr<IPInputDevice> device);
    ~CNInput() override;

    uint32_t GetSize() const override { return sizeof(*this); }
    std::string GetClassName() const override { return "CNInput"; }
    // Reads "Actions.cfg" and opens the devices. False when the file can't be opened, a device can't be
    // opened (both logged on channel 0) or the task runs already.
    bool Start() override;
    // Reads the bindings from `path` instead of "Actions.cfg" of the game directory (a player's own file).
    void SetActionsPath(std::string path) { m_actionsPath = std::move(path); }
    const std::string& GetActionsPath() const { return m_actionsPath; }
    // Where a rebinding writes the player's own Actions.cfg (the read path until set).
    void SetActionsWritePath(std::string path) { m_actionsWritePath = std::move(path); }
    const std::string& GetActionsWritePath() const
    {
        return m_actionsWritePath.empty() ? m_actionsPath : m_actionsWritePath;
    }
    // Why Start answered false, in one line.
    const std::string& GetStartError() const { return m_startError; }
    void OnSuspend() override {}
    // One frame: the cursor and the pointer events, then "key_action" for each bound key that went down or
    // up since the last frame.
    void Update() override;
    void OnResume() override {}
    int32_t GetKind() const override { return kTaskSystem; }

    // Gives the mouse back to the desktop at once (the window lost the focus or was minimised); the next
    // frame that runs takes the devices again and changes no key.
    void ReleaseDevices();
    // The cursor's position in screen pixels, within [0, width - 1] x [0, height - 1] of the screen.
    void GetCursorPosition(int32_t& x, int32_t& y) const;
    // While clear, no "key_action" is sent (the key states are still followed).
    void SetActionsEnabled(bool enabled) { m_actionsEnabled = enabled; }
    bool AreActionsEnabled() const { return m_actionsEnabled; }
    const PKeyBinding& GetBinding(uint8_t code) const { return m_bindings[code]; }
    // Makes `action` one the engine answers itself: a press of a key bound to it calls `onPress` (whether or
    // not actions are on, but never in a replay, whose keys were the recorded player's), and neither its
    // presses nor its releases go to the scripts.
    void SetEngineAction(const std::string& action, std::function<void()> onPress);
    // Reads "Actions.cfg" again and uses its bindings from the next frame on. False (logged) when the file
    // can't be read; the bindings then stay as they were.
    bool ReloadBindings();
    // Uses the bindings of an "Actions.cfg" text from the next frame on, whatever the file holds (a binding
    // that could not be saved still holds for this run).
    void UseBindings(std::string_view text);
    // When `path` is the file the bindings are read from, reads it again and binds its keys at once. A key
    // held down whose action changes sends the old action's release now and nothing more until it is pressed
    // again, so no action stays on. A file that can't be read, binds no key or has a line naming no key (a
    // line cut short by a save still being written) leaves the bindings as they were.
    PReloadResult ReloadFile(const std::string& path);

    // The codes of the keys and controller keys that went down since the last call, oldest first, bound or
    // not and whether or not actions are on. At most kPressesKept are kept: older ones are forgotten.
    static constexpr size_t kPressesKept = 32;
    std::vector<uint8_t> TakePresses();

    // The interfaces get the pointer events in the order they were added; a listener removes itself before
    // it is destroyed.
    void AddPointerListener(IPPointerListener* listener);
    void RemovePointerListener(IPPointerListener* listener);

    // Every frame's device state goes to `recorder` too.
    void SetRecorder(std::unique_ptr<CPInputRecorder> recorder);
    CPInputRecorder* GetRecorder() const { return m_recorder.get(); }
    // Device state and frame times come from `replay` instead of the device. With `stopAtDifference`, the
    // first frame whose game state differs from the recording ends the game. With `loop`, the recording
    // starts again from its first frame each time it ends; the game is not reset, so only the first pass is
    // compared with the recording.
    void SetReplay(std::unique_ptr<CPInputReplay> replay, bool stopAtDifference, bool loop = false);
    // The frame time of the recorded frame the next update replays; false when none is left (or no replay).
    bool PeekReplayDelta(float& seconds) const;
    // The first frame (from 1) whose game state differed from the recording; 0 while none did.
    int32_t GetFirstDifferentFrame() const { return m_firstDifferentFrame; }

private:
    bool ReadMouse(PMouseState& state);
    bool ReadKeyboard(PKeyState& keys);
    void UpdateMouse(const PMouseState& mouse);
    void UpdateKeys();
    // The handler of an action the engine answers; null for the scripts' actions.
    const std::function<void()>* FindEngineAction(const std::string& action) const;

    std::unique_ptr<IPInputDevice> m_device;
    std::unique_ptr<CPInputRecorder> m_recorder;
    std::unique_ptr<CPInputReplay> m_replay;
    const PRecordedFrame* m_replayFrame = nullptr; // this frame's record; null after the recording's end
    std::string m_startError;
    std::string m_actionsPath = kActionsPath;
    std::string m_actionsWritePath;
    bool m_stopAtDifference = false;
    bool m_loopReplay = false;
    int32_t m_replayPass = 0; // how many times a looped recording has started again
    int32_t m_firstDifferentFrame = 0;
    int32_t m_frameNumber = 0;

    PKeyBindings m_bindings;
    // Keys held down when the bindings changed under them: their release sends nothing.
    std::array<bool, kKeyCodeCount> m_heldOverReload{};
    PKeyState m_keys{};
    PKeyState m_previousKeys{};
    int32_t m_cursorX = 0;
    int32_t m_cursorY = 0;
    bool m_buttonDown[kMouseButtonCount] = {};
    bool m_actionsEnabled = true;
    std::vector<IPPointerListener*> m_pointerListeners;
    std::vector<std::pair<std::string, std::function<void()>>> m_engineActions;
    std::vector<uint8_t> m_presses; // not taken yet, oldest first
};

extern CNInput* g_pInput;
