/*
 * Runs the input task: each frame it reads the mouse and keyboard from the device or from a
 * replayed recording, records them when a recorder is set, moves a clamped cursor, tells pointer
 * listeners of button and motion changes, and turns key changes into engine callbacks or
 * "key_action" commands for scripts. Bindings come from the actions file through ReadActions, and
 * ReloadFile swaps them in while the game runs, marking keys held across a changed binding so
 * their later release sends nothing. During a replay the recorded delta times replace the timer's,
 * and every kHashInterval-th frame the game state's hash is compared with the recorded one. The
 * constructor makes the object the global g_pInput, through which the script functions and the
 * timer's delta source reach it.
 */
#include "Input/NInput.h"

#include "core/GameSettings.h" // Required for: g_screenWidth, g_screenHeight
#include "core/GlobalTimer.h"
#include "core/Kernel.h"
#include "core/Log.h"
#include "files/FileReader.h"
#include "Input/InputRecording.h"
#include "Input/KeyNames.h"
#include "script/ScriptManager.h"

#include <algorithm>

// Set by the constructor; the destructor clears it only while it still points at that object.
CNInput* g_pInput = nullptr;

namespace
{
// One axis of the cursor: moving toward 0 stops at 0, moving away stops at the last pixel.
int32_t MoveCursor(int32_t position, int32_t delta, int32_t extent)
{
    // Summed in 64 bits so position plus delta can't overflow: MoveCursor(5, -10, 640) gives 0,
    // MoveCursor(630, 20, 640) gives 639, and an extent of 0 pins the axis at 0.
    const int64_t moved = static_cast<int64_t>(position) + delta;
    if (delta <= 0)
        return static_cast<int32_t>(std::max<int64_t>(moved, 0));
    return static_cast<int32_t>(std::min<int64_t>(moved, std::max(extent, 1) - 1));
}
} // namespace

CNInput::CNInput(std::unique_ptr<IPInputDevice> device) : m_device(std::move(device))
{
    g_pInput = this;
}

CNInput::~CNInput()
{
    if (m_device)
        m_device->SetActive(false);
    if (g_pInput == this)
        g_pInput = nullptr;
}

bool CNInput::Start()
{
    // Bindings load first; when they can't, the task does not start and m_startError names the
    // file.
    if (!ReloadBindings())
    {
        m_startError = m_actionsPath + " can't be read";
        return false;
    }
    // A replay supplies every read, so no device needs to open.
    if (!m_replay)
    {
        std::string what = "CNInput";
        std::string error = "no input device";
        if (!m_device || !m_device->Open(what, error))
        {
            LogMessage(kLogError, "DXError if %s on line %d\n%s\n%s\n", "Input/NInput", __LINE__,
                       what.c_str(), error.c_str());
            m_startError = "the input devices can't be opened: " + error;
            return false;
        }
    }
    if (!CPTask::Start())
    {
        m_startError = "the input task runs already";
        return false;
    }
    return true;
}

void CNInput::Update()
{
    // Counted before anything else, so the first frame is 1 and frames 60, 120, ... are hash
    // frames.
    ++m_frameNumber;
    const bool hashFrame = m_frameNumber % kHashInterval == 0;
    uint64_t hash = 0;
    // Hashed before this frame's input is applied, the same point in both a recording and its
    // replay, so the two hashes compare like with like.
    if (hashFrame && (m_recorder || m_replay))
        hash = HashGameState();

    if (m_replay)
    {
        // At the end of a looped replay the pass counter grows and the replay restarts; hashes are
        // compared only on the first pass.
        const PRecordedFrame* frame = m_replay->NextFrame();
        if (!frame && m_loopReplay && m_replay->GetFrameCount() > 0)
        {
            ++m_replayPass;
            LogMessage(kLogProgress, "The recording starts again at frame %d (pass %d)\n", m_frameNumber,
                       m_replayPass + 1);
            m_replay->Rewind();
            frame = m_replay->NextFrame();
        }
        if (frame)
        {
            // The run being replayed had these frame times; the rest of the pass sees them too.
            g_totalTime += static_cast<double>(frame->deltaTime) - static_cast<double>(g_deltaTime);
            g_deltaTime = frame->deltaTime;
            // Only the first difference is logged and, when asked, stops every task.
            if (frame->hasHash && frame->hash != hash && m_firstDifferentFrame == 0 && m_replayPass == 0)
            {
                m_firstDifferentFrame = m_frameNumber;
                LogMessage(kLogError, "The replay differs from the recording at frame %d\n", m_frameNumber);
                if (m_stopAtDifference && g_pKernel)
                    g_pKernel->KillAllTasks();
            }
        }
        else if (static_cast<size_t>(m_frameNumber) == m_replay->GetFrameCount() + 1)
            LogMessage(kLogProgress, "The recording ends after frame %d; no more input\n", m_frameNumber - 1);
        // Null after the recording's end; ReadMouse and ReadKeyboard look at it to choose their
        // answer.
        m_replayFrame = frame;
    }
    else if (m_device)
        m_device->SetActive(g_appActive);

    PMouseState mouse;
    const bool mouseRead = ReadMouse(mouse);
    if (mouseRead)
        UpdateMouse(mouse);
    // Keys of a lost frame stay as they were: no key changes this frame.
    m_previousKeys = m_keys;
    const bool keyboardRead = ReadKeyboard(m_keys);
    // The full key state is passed; AddFrame reduces it to the codes that changed.
    if (m_recorder)
        m_recorder->AddFrame(g_deltaTime, mouseRead, mouse, keyboardRead, m_keys, hashFrame, hash);
    UpdateKeys();
}

bool CNInput::ReadMouse(PMouseState& state)
{
    if (!m_replay)
        return m_device && m_device->ReadMouse(state);
    // Zero motion with the buttons as they were, so nothing moves or is pressed or released.
    if (!m_replayFrame)
    {
        // After the recording's end the mouse rests with its buttons as they were.
        state = PMouseState{};
        for (int32_t button = 0; button < kMouseButtonCount; ++button)
            state.buttons |= m_buttonDown[button] ? static_cast<uint8_t>(1 << button) : 0;
        return true;
    }
    // On a recorded lost mouse read `state` is left untouched and false answered, as a device
    // would.
    if (m_replayFrame->mouseRead)
        state = m_replayFrame->mouse;
    return m_replayFrame->mouseRead;
}

bool CNInput::ReadKeyboard(PKeyState& keys)
{
    if (!m_replay)
        return m_device && m_device->ReadKeyboard(keys);
    // After the recording's end the key state the replay built stays down as it was.
    if (m_replayFrame && !m_replayFrame->keyboardRead)
        return false;
    keys = m_replay->GetKeys();
    return true;
}

void CNInput::UpdateMouse(const PMouseState& mouse)
{
    const int32_t oldX = m_cursorX;
    const int32_t oldY = m_cursorY;
    m_cursorX = MoveCursor(m_cursorX, mouse.dx, g_screenWidth);
    m_cursorY = MoveCursor(m_cursorY, mouse.dy, g_screenHeight);
    const float x = static_cast<float>(m_cursorX);
    const float y = static_cast<float>(m_cursorY);

    // Buttons are reported before the motion, both at the cursor's new, clamped position.
    for (int32_t button = 0; button < kMouseButtonCount; ++button)
    {
        const bool down = (mouse.buttons & (1 << button)) != 0;
        if (down == m_buttonDown[button])
            continue;
        m_buttonDown[button] = down;
        // A listener may remove itself (or another) from the list while it is told.
        const std::vector<IPPointerListener*> listeners = m_pointerListeners;
        for (IPPointerListener* listener : listeners)
            if (down)
                listener->OnPointerPress(button, x, y);
            else
                listener->OnPointerRelease(button, x, y);
    }
    // Motion is reported only when the clamped position changed, so pushing against an edge sends
    // nothing.
    if (m_cursorX != oldX || m_cursorY != oldY)
    {
        const std::vector<IPPointerListener*> listeners = m_pointerListeners;
        for (IPPointerListener* listener : listeners)
            listener->OnPointerMove(x, y);
    }
}

void CNInput::UpdateKeys()
{
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
    {
        const bool was = IsKeyDown(m_previousKeys, code);
        const bool now = IsKeyDown(m_keys, code);
        if (was == now)
            continue;
        // A key held while its binding changed: its release was sent at the reload, so this one is
        // swallowed.
        if (!now && m_heldOverReload[static_cast<size_t>(code)])
        {
            m_heldOverReload[static_cast<size_t>(code)] = false;
            continue;
        }
        if (now)
        {
            // Presses are capped at kPressesKept; once full the oldest is dropped.
            if (m_presses.size() >= kPressesKept)
                m_presses.erase(m_presses.begin());
            m_presses.push_back(static_cast<uint8_t>(code));
        }
        const PKeyBinding& binding = m_bindings[static_cast<size_t>(code)];
        if (!binding.bound)
            continue;
        // An engine action takes the binding from the scripts; it runs on the press only and never
        // during a replay.
        if (const std::function<void()>* onPress = FindEngineAction(binding.action))
        {
            if (now && !m_replay)
                (*onPress)();
            continue;
        }
        // Scripts get "action,1" on press and "action,0" on release, only while actions are on.
        if (!m_actionsEnabled || !g_pScriptManager)
            continue;
        g_pScriptManager->SendCommandByCategory(kListenerCategory, "key_action",
                                                binding.action + (now ? ",1" : ",0"));
    }
}

bool CNInput::ReloadBindings()
{
    CPFileReader file(m_actionsPath);
    if (file.Load() != P_OK)
        return false;
    UseBindings(file.GetText());
    return true;
}

void CNInput::UseBindings(std::string_view text)
{
    PKeyBindings bindings;
    // A fresh array, so codes no longer named in the text end up unbound.
    ReadActions(text, bindings);
    m_bindings = std::move(bindings);
    LogMessage(kLogProgress, "Actions.cfg: %d keys bound\n",
               static_cast<int>(std::count_if(m_bindings.begin(), m_bindings.end(),
                                              [](const PKeyBinding& binding) { return binding.bound; })));
}

PReloadResult CNInput::ReloadFile(const std::string& path)
{
    PReloadResult result;
    // Other paths, or a task not running, leave `used` false for the caller.
    if (!IsRunning() || !IsSameGamePath(path, m_actionsPath))
        return result;
    result.used = true;
    CPFileReader file(m_actionsPath);
    if (file.Load() != P_OK)
    {
        result.error = m_actionsPath + ": the file can't be read";
        return result;
    }
    PKeyBindings bindings;
    std::string problem;
    // Any bad line rejects the whole file and the old bindings stay; a file binding nothing is
    // rejected too.
    if (ReadActions(file.GetText(), bindings, &problem) == 0 && problem.empty())
        problem = "no key is bound";
    if (!problem.empty())
    {
        result.error = m_actionsPath + (problem.rfind("line ", 0) == 0 ? ", " : ": ") + problem;
        return result;
    }
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
    {
        const PKeyBinding& was = m_bindings[static_cast<size_t>(code)];
        const PKeyBinding& now = bindings[static_cast<size_t>(code)];
        // Only a key held now whose binding changed is handled, and only once while it stays held.
        if (!IsKeyDown(m_keys, code) || m_heldOverReload[static_cast<size_t>(code)] ||
            (was.bound == now.bound && was.action == now.action))
            continue;
        m_heldOverReload[static_cast<size_t>(code)] = true;
        // The old script action is released now, since the key's later release will be swallowed.
        if (was.bound && m_actionsEnabled && g_pScriptManager && !FindEngineAction(was.action))
            g_pScriptManager->SendCommandByCategory(kListenerCategory, "key_action", was.action + ",0");
    }
    m_bindings = std::move(bindings);
    return result;
}

void CNInput::SetEngineAction(const std::string& action, std::function<void()> onPress)
{
    // Appended without a check: with duplicates FindEngineAction answers the first, so a later one
    // of the same name never runs.
    m_engineActions.emplace_back(action, std::move(onPress));
}

const std::function<void()>* CNInput::FindEngineAction(const std::string& action) const
{
    for (const auto& [name, onPress] : m_engineActions)
        if (name == action)
            return &onPress;
    return nullptr;
}

std::vector<uint8_t> CNInput::TakePresses()
{
    std::vector<uint8_t> presses;
    // Swapping empties the list, so each press is handed out once.
    presses.swap(m_presses);
    return presses;
}

void CNInput::ReleaseDevices()
{
    if (m_device)
        m_device->SetActive(false);
}

void CNInput::GetCursorPosition(int32_t& x, int32_t& y) const
{
    x = m_cursorX;
    y = m_cursorY;
}

void CNInput::AddPointerListener(IPPointerListener* listener)
{
    // Null and listeners already in the list are ignored, so each is told once per event.
    if (listener &&
        std::find(m_pointerListeners.begin(), m_pointerListeners.end(), listener) == m_pointerListeners.end())
        m_pointerListeners.push_back(listener);
}

void CNInput::RemovePointerListener(IPPointerListener* listener)
{
    std::erase(m_pointerListeners, listener);
}

void CNInput::SetRecorder(std::unique_ptr<CPInputRecorder> recorder)
{
    m_recorder = std::move(recorder);
}

void CNInput::SetReplay(std::unique_ptr<CPInputReplay> replay, bool stopAtDifference, bool loop)
{
    m_replay = std::move(replay);
    m_stopAtDifference = stopAtDifference;
    m_loopReplay = loop;
    // The pass plays the recorded frame time from the timer on, so the tasks that run before the input (the
    // music, which advances an audio capture) keep the same clock as the rest of the game.
    if (m_replay)
        CPGlobalTimer::SetDeltaSource([](float& seconds)
                                      { return g_pInput && g_pInput->PeekReplayDelta(seconds); });
}

bool CNInput::PeekReplayDelta(float& seconds) const
{
    // With a looped replay, the frame after the last one is the first, matching what Update will
    // hand out.
    const PRecordedFrame* frame = m_replay ? m_replay->PeekFrame(m_loopReplay) : nullptr;
    if (frame)
        seconds = frame->deltaTime;
    return frame != nullptr;
}
