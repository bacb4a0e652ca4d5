-- The demo game's start-up script: the flow of the game from the title to the table of the ten best. The
-- engine runs it as a task from the first frame; each call of Update() hands the frame back.
--
-- The title shows the main menu over the first level, which plays itself behind it (the ship's script keeps
-- its autopilot while no key action reaches it). "New game" plays the levels of LEVELS in order, "Continue"
-- starts at the last level a game reached. A level tells main "end_level" when its boss is gone: the next
-- level follows, and after the last one the game is won. "game_over" (no lives left) ends the game lost.
-- Either way the final score, when it makes the table of ten, asks for the player's name (typed on the
-- keyboard, or picked letter by letter with a pad or the mouse) and the table shows it. Esc pauses a game.
-- The Controls screen shows the keys of every action and binds a new one in the player's Actions.cfg.
--
-- Input: in a game the bound keys reach main (and the ship) as "key_action"; on the menu screens the
-- actions are switched off, so the ship hears nothing, and main reads the keys pressed itself
-- (GetLastKeyName) and what each is bound to (GetKeyAction). The mouse presses the buttons (their script
-- menu_ui passes them on as "ui_button"). Screens change through a short fade to black.

io.write("main: the demo game is running; close the window to end it\n")

local LEVELS = {"level1.lev", "level2.lev", "level3.lev"}
local ACTIONS = {"up", "down", "left", "right", "fire", "rocket", "menu"}
local FADE = 0.25        -- seconds to black and back
local BANNER = 2.5       -- seconds the level's banner stays
local NAME_LENGTH = 10
local ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-. "

local frames = 0
local seconds = 0
local turns = 0
local null = StringToPointer("0")

-- The bonus definition is looked over once: its gem hangs on its frame. The level brings its own bonuses.
local bonus = LoadRenderObject("bonus.rdf", 10)
if bonus == null then
    io.write("main: bonus.rdf gave no object\n")
else
    io.write("main: loaded bonus.rdf: the gem hangs on ", PointerToString(GetParentObject(GetChildObject(bonus,
             "gem"))) == PointerToString(GetChildObject(bonus, "frame")) and "the frame" or "something else", "\n")
    Release(bonus)
end

-- Bonuses are told from their gems by their frames.
local function Name(text)
    local object = StringToPointer(text or "0")
    if object ~= null and GetChildObject(object, "frame") ~= null then return "the bonus" end
    if object ~= null and GetChildObject(object, "gem") == object then return "its gem" end
    return "object " .. tostring(text)
end

-- --- Music and sounds ---

local music = nil
local function Music(name)
    if music ~= name then
        music = name
        PlayMusic(name .. ".wav")
    end
end

local function Sound(name)
    PlaySpecialSound(name)
end

-- --- The screens ---

-- Each menu screen: its interface (one layout per screen width) and the buttons the marker walks through.
local screens = {
    menu = {entries = {"new_game", "continue", "scores", "controls", "settings", "exit"}},
    pause = {entries = {"resume", "to_menu"}},
    settings = {entries = {"sound_down", "sound_up", "music_down", "music_up", "vsync", "back"}},
    scores = {entries = {"back"}},
    controls = {entries = {"bind_up", "bind_down", "bind_left", "bind_right", "bind_fire", "bind_rocket",
                           "bind_menu", "back"}},
    entry = {entries = {}},
    over = {entries = {"next"}},
}
-- Created in a fixed order: the mouse reaches the interfaces in the order they were made.
local ORDER = {"menu", "pause", "settings", "scores", "controls", "entry", "over"}
for _, name in ipairs(ORDER) do
    screens[name].ui = CreateInterface(name)
    -- The background comes first in the element table, for drawing and for the pointer focus: locked, it
    -- leaves the focus to the buttons.
    LockButton(screens[name].ui, "panel7")
end
local hud = CreateInterface("hud")

local screen = nil   -- the name of the screen shown, or "game"
local back = "menu"  -- where "back" leads from the settings, the controls and the score table
local selected = 1
local disabled = {}  -- entries that can't be chosen now

-- The game.
local game = nil     -- while a game runs: {level = n, score position, won}
local held = {}      -- the actions held in the game, released for the ship after a pause
local later = nil    -- {at = seconds, run = function}: something to do after a while
local fade = nil     -- {phase = "out" or "in", t = seconds, run = function at black}

-- The name entry.
local entry = {chars = {}, cursor = 1, position = -1, score = 0}
-- The Controls screen: the action waiting for its new key, and why the keys could not be saved.
local waiting = nil
local unsaved = nil

local function ShowMarker()
    local s = screens[screen]
    if not s then return end
    for i, name in ipairs(s.entries) do
        SetWindowVisible(s.ui, "mark_" .. name, i == selected)
    end
end

local function ShowSettings()
    local ui = screens.settings.ui
    SetText(ui, "sound_value", string.format("%d", math.floor(GetSoundVolume() * 100 + 0.5)))
    SetText(ui, "music_value", string.format("%d", math.floor(GetMusicVolume() * 100 + 0.5)))
    local vsync = GetVerticalSync()
    SetWindowVisible(ui, "vsync_on", vsync)
    SetWindowVisible(ui, "vsync_off", not vsync)
end

local function ShowScores(lit)
    local ui = screens.scores.ui
    local rows = {}
    for i = 0, 9 do
        local name, score = GetTScore(i)
        name = (name ~= nil and name ~= "") and name or "-"
        SetText(ui, "name" .. i, name)
        SetText(ui, "score" .. i, string.format("%d", score or 0))
        SetWindowVisible(ui, "hl" .. i, i == lit)
        table.insert(rows, string.format("%d. %s %d", i + 1, name, score or 0))
    end
    io.write("main: the table: ", table.concat(rows, ", "), "\n")
end

-- The keys of an action as the Controls screen lists them: keyboard keys, then pad buttons.
local function ShowBindings()
    local ui = screens.controls.ui
    for _, action in ipairs(ACTIONS) do
        local keys, pads = {}, {}
        for _, key in ipairs({GetActionKeys(action)}) do
            local pad = string.match(key, "^Pad (.*)$")
            if pad then table.insert(pads, pad) else table.insert(keys, key) end
        end
        SetText(ui, "k_" .. action, #keys > 0 and table.concat(keys, ", ") or "-")
        SetText(ui, "p_" .. action, #pads > 0 and table.concat(pads, ", ") or "-")
    end
    if unsaved then SetText(ui, "unsaved", "Can't save the keys: " .. unsaved) end
    SetWindowVisible(ui, "hint", waiting == nil and unsaved == nil)
    SetWindowVisible(ui, "unsaved", waiting == nil and unsaved ~= nil)
    SetWindowVisible(ui, "waiting", waiting ~= nil)
end

local function ShowName()
    local ui = screens.entry.ui
    for i = 1, NAME_LENGTH do
        SetText(ui, "c" .. i, entry.chars[i] or " ")
        SetWindowVisible(ui, "cur" .. i, i == entry.cursor)
    end
end

local function ShowContinue()
    local ui = screens.menu.ui
    local can = GetLastLevel() >= 1
    SetWindowVisible(ui, "continue", can)
    SetWindowVisible(ui, "continue_off", not can)
    disabled.continue = not can
end

local function ShowLevel(n, banner)
    for i = 1, 3 do
        SetWindowVisible(hud, "level" .. i, i == n)
        SetWindowVisible(hud, "banner" .. i, banner and i == n)
    end
    SetWindowVisible(hud, "clear", false)
end

local function Show(name)
    if screen == "game" then DeactivateInterface(hud)
    elseif screen then DeactivateInterface(screens[screen].ui) end
    screen = name
    selected = 1
    GetLastKeyName() -- keys pressed before belong to the screen before
    if name == "game" then
        -- The ship hears the keys again.
        SetActions(true)
        ActivateInterface(hud)
        SetScore(GetScore()) -- the display hears "update_game_interface"
    else
        SetActions(false)
        local ui = screens[name].ui
        if name == "settings" then ShowSettings()
        elseif name == "controls" then ShowBindings()
        elseif name == "menu" then ShowContinue()
        elseif name == "entry" then ShowName() end
        while disabled[screens[name].entries[selected]] do selected = selected + 1 end
        ActivateInterface(ui)
        ShowMarker()
    end
    io.write("main: screen ", name, "\n")
end

-- Runs `run` at black between a fade out and a fade in; input waits meanwhile.
local function Go(run)
    if fade and fade.phase == "out" then return end
    fade = {phase = "out", t = 0, run = run}
end

local clock = 0 -- seconds of play; stands still while the game is paused
local function After(delay, run)
    later = {at = clock + delay, run = run}
end

-- --- Levels ---

local function StartLevelFile(n)
    StopLevel()
    InitLevel(LEVELS[n])
    StartLevel()
end

-- The title: the first level plays itself behind the menu.
local function Attract()
    game = nil
    later = nil
    SendCommandByName("player", "new_game", "")
    StartLevelFile(1)
    Music("title")
end

local function PlayLevel(n)
    game.level = n
    if n > GetLastLevel() then SetLastLevel(n) end
    StartLevelFile(n)
    Music("level" .. n)
    ShowLevel(n, true)
    After(BANNER, function() ShowLevel(n, false) end)
    io.write("main: level ", n, " (", LEVELS[n], ") started\n")
end

local function NewGame(first)
    game = {level = first}
    held = {}
    SetScore(0)
    -- The ship's script gives the next ship three lives, full armour and the first weapon, and hands it to
    -- the player (no autopilot in a game).
    SendCommandByName("player", "new_game", "player")
    PlayLevel(first)
    Show("game")
end

local function ToMenu()
    Attract()
    Show("menu")
end

-- The game is over, won or lost: the end screen with the final score.
local function EndGame(won)
    game.won = won
    later = nil
    io.write("main: ", won and "victory" or "game over", " with ", GetScore(), " points\n")
    Go(function()
        local ui = screens.over.ui
        SetWindowVisible(ui, "t_over", not won)
        SetWindowVisible(ui, "t_victory", won)
        SetText(ui, "score", string.format("%06d", GetScore()))
        Show("over")
    end)
end

-- After the end screen: the name when the score makes the table, else the table.
local function AfterEnd()
    local score = GetScore()
    local position = GetScorePos(score)
    back = "menu"
    Go(function()
        if position >= 0 then
            entry = {chars = {}, cursor = 1, position = position, score = score}
            SetText(screens.entry.ui, "score", string.format("%06d", score))
            Show("entry")
        else
            ShowScores(-1)
            Show("scores")
        end
    end)
end

local function KeepName()
    local name = string.gsub(string.gsub(table.concat(entry.chars), "^%s+", ""), "%s+$", "")
    if name == "" then name = "PILOT" end
    MoveScores(entry.position)
    SetTScore(entry.position, name, entry.score)
    io.write("main: ", name, " enters the table at ", entry.position + 1, " with ", entry.score, "\n")
    Sound("menu_select")
    local lit = entry.position
    back = "menu"
    Go(function()
        ShowScores(lit)
        Show("scores")
    end)
end

-- --- The name entry ---

local function Type(char)
    entry.chars[entry.cursor] = char
    if entry.cursor < NAME_LENGTH then entry.cursor = entry.cursor + 1 end
    Sound("key_type")
    ShowName()
end

local function Erase()
    local i = entry.cursor > table.getn(entry.chars) and entry.cursor - 1 or entry.cursor
    if i >= 1 then
        table.remove(entry.chars, i)
        entry.cursor = i
        Sound("key_type")
        ShowName()
    end
end

-- The letter picker: the letter under the cursor moves through the alphabet.
local function Pick(step)
    local current = entry.chars[entry.cursor]
    local index = current and string.find(ALPHABET, current, 1, true) or 0
    if index == 0 and step < 0 then index = 1 end
    index = math.mod(index - 1 + step + string.len(ALPHABET), string.len(ALPHABET)) + 1
    entry.chars[entry.cursor] = string.sub(ALPHABET, index, index)
    Sound("menu_move")
    ShowName()
end

local function MoveCursor(step)
    local last = math.min(NAME_LENGTH, table.getn(entry.chars) + 1)
    local cursor = math.max(1, math.min(last, entry.cursor + step))
    if cursor ~= entry.cursor then
        entry.cursor = cursor
        Sound("menu_move")
        ShowName()
    end
end

-- One key pressed on the name entry: letters and digits type, Backspace erases, Enter keeps the name; other
-- keys (and every pad button) act by their action: up and down pick the letter, left and right move, fire
-- keeps the name.
local function EntryKey(key)
    if string.find(key, "^%w$") then Type(key)
    elseif key == "Space" then Type(" ")
    elseif key == "Backspace" then Erase()
    elseif key == "Enter" or key == "NumPad Enter" then KeepName()
    else
        local action = GetKeyAction(key)
        if action == "up" then Pick(1)
        elseif action == "down" then Pick(-1)
        elseif action == "left" then MoveCursor(-1)
        elseif action == "right" then MoveCursor(1)
        elseif action == "fire" then KeepName() end
    end
end

-- --- Choices ---

local function Volume(get, set, step)
    set(math.max(0, math.min(1, get() + step)))
    ShowSettings()
end

local function Choose(name)
    io.write("main: chose ", tostring(name), "\n")
    if disabled[name] then return end
    local action = name and string.match(name, "^bind_(.*)$")
    if screen == "entry" then
        if name == "ok" then KeepName()
        elseif name == "letter_up" then Pick(1)
        elseif name == "letter_down" then Pick(-1)
        elseif name == "slot_left" then MoveCursor(-1)
        elseif name == "slot_right" then MoveCursor(1) end
        return
    end
    if name == "back" then Sound("menu_back") else Sound("menu_select") end
    if name == "new_game" then
        Go(function() NewGame(1) end)
    elseif name == "continue" then
        Go(function() NewGame(math.max(1, math.min(table.getn(LEVELS), GetLastLevel()))) end)
    elseif name == "scores" then
        back = screen
        Go(function() ShowScores(-1) Show("scores") end)
    elseif name == "settings" or name == "controls" then
        back = screen
        Go(function() Show(name) end)
    elseif name == "exit" then
        KillAllTasks()
    elseif name == "resume" then
        -- Keys let go during the pause never reached the ship.
        for held_action in pairs(held) do SendCommandByName("player", "key_action", held_action .. ",0") end
        held = {}
        Show("game")
    elseif name == "to_menu" then
        Go(ToMenu)
    elseif name == "next" then
        AfterEnd()
    elseif name == "back" then
        local to = back
        back = "menu"
        -- After a game the title's level starts again behind the menu.
        if to == "menu" and game then Go(ToMenu) else Go(function() Show(to) end) end
    elseif action then
        waiting = action
        GetLastKeyName()
        ShowBindings()
    elseif name == "sound_down" then Volume(GetSoundVolume, SetSoundVolume, -0.1)
    elseif name == "sound_up" then Volume(GetSoundVolume, SetSoundVolume, 0.1)
    elseif name == "music_down" then Volume(GetMusicVolume, SetMusicVolume, -0.1)
    elseif name == "music_up" then Volume(GetMusicVolume, SetMusicVolume, 0.1)
    elseif name == "vsync" then
        SetVerticalSync(not GetVerticalSync())
        io.write("main: vertical sync ", GetVerticalSync() and "on" or "off", "\n")
        ShowSettings()
    end
end

-- The Controls screen waits for the key of `waiting`: Esc cancels (unless it is the key wanted for the
-- menu), any other key or pad button is bound.
local function BindKey(key)
    local action = waiting
    waiting = nil
    if key == "Esc" and action ~= "menu" then
        Sound("menu_back")
        return ShowBindings()
    end
    -- A key the file can't keep is bound for this run all the same; the screen says why.
    local bound, problem = SetActionKey(action, key)
    if bound then
        io.write("main: bound ", action, " to ", key, "\n")
        if problem then io.write("main: can't save the keys: ", problem, "\n") end
        unsaved = problem
        Sound("menu_select")
    else
        io.write("main: could not bind ", action, " to ", key, "\n")
        Sound("menu_back")
    end
    ShowBindings()
end

-- What a key does on a menu screen: Enter chooses and Esc goes back whatever they are bound to; other keys
-- by their action (a pad's B button, bound to the next weapon, goes back as well).
local function MenuAction(key)
    if key == "Enter" or key == "NumPad Enter" then return "fire" end
    if key == "Esc" then return "menu" end
    local action = GetKeyAction(key)
    if action == "rocket" then return "menu" end
    return action
end

local function OnMenuKey(key)
    if screen == "entry" then return EntryKey(key) end
    if screen == "controls" and waiting then return BindKey(key) end
    local s = screens[screen]
    local action = MenuAction(key)
    local count = table.getn(s.entries)
    if (action == "up" or action == "down") and count > 1 then
        local step = action == "up" and -1 or 1
        repeat
            selected = math.mod(selected - 1 + step + count, count) + 1
        until not disabled[s.entries[selected]]
        Sound("menu_move")
        ShowMarker()
    elseif action == "fire" then
        Choose(s.entries[selected])
    elseif action == "menu" then
        if screen == "pause" then Choose("resume")
        elseif screen == "over" then Choose("next")
        elseif screen ~= "menu" then Choose("back") end
    end
end

-- --- Commands ---

local function ReadCommands()
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "key_action" then
            local action, pressed = GetCurrentParams(globalObject)
            io.write("main: key action ", tostring(action), " ", tostring(pressed), "\n")
            if screen == "game" and action then
                held[action] = pressed == "1" or nil
                if action == "menu" and pressed == "1" and not fade then
                    Sound("menu_select")
                    Show("pause")
                end
            end
        elseif command == "ui_button" then
            if not fade and not waiting then Choose(GetCurrentParams(globalObject)) end
        elseif command == "bonus_added" then
            io.write("main: the bonus script has ", Name(GetCurrentParams(globalObject)), "\n")
        elseif command == "bonus_turned" then
            turns = turns + 1
            if turns <= 3 or math.mod(turns, 10) == 0 then
                io.write("main: ", Name(GetCurrentParams(globalObject)), " has turned ", turns, " time(s)\n")
            end
        elseif command == "player_bonus" then
            io.write("main: the player took a bonus (", tostring(GetCurrentParams(globalObject)), ")\n")
        elseif command == "player_life_lost" then
            io.write("main: a life lost, ", tostring(GetCurrentParams(globalObject)), " left\n")
            SetScore(GetScore()) -- the display shows the lives left
        elseif command == "boss_appears" then
            io.write("main: the boss ", tostring(GetCurrentParams(globalObject)), " appears\n")
            if game then Music("boss") end
        elseif command == "boss_down" then
            io.write("main: the boss is down\n")
        elseif command == "end_level" then
            io.write(string.format("main: the end of %s after %.1f seconds%s\n",
                                   game and "level " .. game.level or "the title's level", seconds,
                                   game and "" or "; it starts again"))
            if not game then
                Attract() -- the title's level plays again
            elseif not game.won and not game.over then
                local n = game.level
                io.write("main: level ", n, " cleared with ", GetScore(), " points\n")
                Sound("level_clear")
                ShowLevel(n, false)
                SetWindowVisible(hud, "clear", true)
                if n >= table.getn(LEVELS) then
                    game.over = true
                    Music("victory")
                    Sound("victory")
                    After(BANNER, function() EndGame(true) end)
                else
                    After(BANNER, function() Go(function() PlayLevel(n + 1) Show("game") end) end)
                end
            end
        elseif command == "game_over" then
            if not game then
                Attract()
            elseif not game.over then
                game.over = true
                Music("gameover")
                Sound("game_over")
                After(2, function() EndGame(false) end)
            end
        elseif command == "release_all" then
            io.write(string.format("main: %d frames, %.1f seconds of play\n", frames, seconds))
            -- The screen shown goes with the rest: main read again makes its own set at its start.
            if screen == "game" then DeactivateInterface(hud)
            elseif screen then DeactivateInterface(screens[screen].ui) end
            screen = nil
            for _, name in ipairs(ORDER) do
                Release(screens[name].ui)
                screens[name].ui = null
            end
            Release(hud)
            hud = null
        end
    end
end

-- --- The frame ---

Attract()
Show("menu")
fade = {phase = "in", t = 0}
SetFade(0)

while true do
    local dt = GetDeltaTime()
    ReadCommands()
    frames = frames + 1
    seconds = seconds + dt
    if screen ~= "pause" then clock = clock + dt end
    if later and clock >= later.at then
        local run = later.run
        later = nil
        run()
    end
    if fade then
        fade.t = fade.t + dt
        if fade.phase == "out" then
            SetFade(math.max(0, 1 - fade.t / FADE))
            if fade.t >= FADE then
                local run = fade.run
                fade = {phase = "in", t = 0}
                if run then run() end
            end
        else
            SetFade(math.min(1, fade.t / FADE))
            if fade.t >= FADE then
                fade = nil
                -- Keys count again from the next frame; the line tells whoever watches the game.
                io.write("main: the ", tostring(screen), " screen takes input\n")
            end
        end
        GetLastKeyName() -- no keys while the screen changes
    elseif screen ~= "game" then
        for _, key in ipairs({GetLastKeyName()}) do
            local before, wait = screen, waiting
            OnMenuKey(key)
            -- The rest of the keys belonged to the screen before.
            if screen ~= before or waiting ~= wait or fade then break end
        end
    end
    if screen == "game" then
        UpdateInterface(hud)
    elseif screen then
        -- The game stands still behind the pause menu.
        if screen == "pause" then ClearTimer() end
        UpdateInterface(screens[screen].ui)
    end
    Update()
end
