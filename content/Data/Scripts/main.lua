-- The demo game's start-up script. The engine runs it as a task from the first frame; each call of
-- Update() hands the frame back. It looks the bonus definition over, then plays the first level
-- (Data\Levels\level1.lev, built from content/Levels/level1.txt) again and again: the level scrolls past,
-- brings in its formations and its bonuses, flies the player's ship through its script "player" and sends
-- "end_level" when it is over. An engine without the level functions gets the demo scene instead: the
-- player's ship, an enemy, a rock and a bonus moving over a star field. Either way the script reports what
-- the bonus's script and the ship's script tell it, answers the commands it is sent, and runs until the
-- window is closed.
--
-- Over the level it shows the interface: the main menu first (the level plays behind it), the in-game
-- display during a game, a pause menu on the "menu" action, the score table and the settings. The mouse
-- presses the buttons (their script menu_ui passes them on as "ui_button"); the "up", "down", "fire" and
-- "menu" actions move a marker through the entries, choose one and go back.

io.write("main: the demo game is running; close the window to end it\n")

local LEVEL = "level1.lev"
local frames = 0
local seconds = 0
local turns = 0
local null = StringToPointer("0")
local playing = InitLevel ~= nil and StartLevel ~= nil and StopLevel ~= nil

-- The bonus: loaded into render group 10 (its definition's type 0 plus 10); its gem hangs on its frame.
local bonus = LoadRenderObject("bonus.rdf", 10)
local gem = GetChildObject(bonus, "gem")
if bonus == null then
    io.write("main: bonus.rdf gave no object\n")
else
    io.write("main: loaded bonus.rdf: the gem hangs on ", PointerToString(GetParentObject(gem)) ==
             PointerToString(GetChildObject(bonus, "frame")) and "the frame" or "something else", "\n")
end

-- Bonuses (this one and the level's) are told from their gems by their frames.
local function Name(text)
    local object = StringToPointer(text or "0")
    if object ~= null and GetChildObject(object, "frame") ~= null then return "the bonus" end
    if object ~= null and GetChildObject(object, "gem") == object then return "its gem" end
    return "object " .. tostring(text)
end

local player, enemy, rock, stars = null, null, null, null
local levelStart = 0

local function StartPlay()
    InitLevel(LEVEL)
    StartLevel()
    PlayMusic((string.gsub(LEVEL, "%.lev$", ".wav")))
    levelStart = seconds
    io.write("main: level ", LEVEL, " started\n")
end

if playing then
    -- The level brings its own bonuses, camera, light, stars and ship.
    Release(bonus)
    bonus, gem = null, null
    StartPlay()
else
    -- The wide default camera on render group 9: the play field is about 21 units tall.
    SetDefaultCamera()
    player = LoadRenderObject("player.rdf", 10)
    enemy = LoadRenderObject("enemy.rdf", 10)
    rock = LoadRenderObject("rock.rdf", 10)
    ActivateObject(player, 150)
    if CreateStarField then stars = CreateStarField(-7.8, 7.8, -9, 9, 300) end
    -- The bonus is put two units above the centre and activated; its gem spins by itself ("idle"
    -- animation) and the bonus script reports each turn.
    if bonus ~= null then
        SetLTransformation(bonus, 0, -2, 0, 0, 0, 0)
        ActivateObject(bonus, 150)
    end
end

-- The screens: their interfaces (one layout per screen width) and the buttons the marker walks through.
local screens = {
    menu = {entries = {"new_game", "continue", "scores", "settings", "exit"}},
    pause = {entries = {"resume", "to_menu"}},
    settings = {entries = {"sound_down", "sound_up", "music_down", "music_up", "back"}},
    scores = {entries = {"back"}},
}
local hud = null
local screen = nil   -- the name of the screen shown, or "game"
local back = "menu"  -- where "back" and the "menu" action lead from settings and the score table
local selected = 1
if CreateInterface then
    -- Created in a fixed order: the mouse reaches the interfaces in the order they were made.
    for _, name in ipairs({"menu", "pause", "settings", "scores"}) do
        screens[name].ui = CreateInterface(name)
        -- The background comes first in the element table, for drawing and for the pointer focus: locked,
        -- it leaves the focus to the buttons.
        LockButton(screens[name].ui, "panel7")
    end
    hud = CreateInterface("hud")
end

local function ShowMarker()
    local s = screens[screen]
    if not s then return end
    for i, entry in ipairs(s.entries) do
        SetWindowVisible(s.ui, "mark_" .. entry, i == selected)
    end
end

local function ShowVolumes()
    local ui = screens.settings.ui
    SetText(ui, "sound_value", string.format("%d", math.floor(GetSoundVolume() * 100 + 0.5)))
    SetText(ui, "music_value", string.format("%d", math.floor(GetMusicVolume() * 100 + 0.5)))
end

local function ShowScores()
    local ui = screens.scores.ui
    for i = 0, 9 do
        local name, score = GetTScore(i)
        SetText(ui, "name" .. i, (name ~= nil and name ~= "") and name or "-")
        SetText(ui, "score" .. i, string.format("%d", score or 0))
    end
end

local function Show(name)
    if not CreateInterface then return end
    if screen == "game" then DeactivateInterface(hud)
    elseif screen then DeactivateInterface(screens[screen].ui) end
    screen = name
    selected = 1
    if name == "game" then
        ActivateInterface(hud)
        SetScore(GetScore()) -- the display hears "update_game_interface"
    else
        if name == "settings" then ShowVolumes() elseif name == "scores" then ShowScores() end
        ActivateInterface(screens[name].ui)
        ShowMarker()
    end
    io.write("main: screen ", name, "\n")
end

-- The score of the game that ends goes into the table of the ten best when it is good enough.
local function KeepScore()
    local score = GetScore()
    local position = GetScorePos(score)
    if position >= 0 then
        MoveScores(position)
        SetTScore(position, "Pilot", score)
    end
end

local function Volume(get, set, step)
    set(math.max(0, math.min(1, get() + step)))
    ShowVolumes()
end

local function Choose(entry)
    io.write("main: chose ", tostring(entry), "\n")
    if entry == "new_game" or entry == "continue" then
        if entry == "new_game" then SetScore(0) end
        if playing then
            StopLevel()
            StartPlay()
            SetLastLevel(1)
        end
        Show("game")
    elseif entry == "scores" or entry == "settings" then
        back = screen
        Show(entry)
    elseif entry == "exit" then
        KillAllTasks()
    elseif entry == "resume" then
        Show("game")
    elseif entry == "to_menu" then
        KeepScore()
        Show("menu")
    elseif entry == "back" then
        Show(back)
    elseif entry == "sound_down" then Volume(GetSoundVolume, SetSoundVolume, -0.1)
    elseif entry == "sound_up" then Volume(GetSoundVolume, SetSoundVolume, 0.1)
    elseif entry == "music_down" then Volume(GetMusicVolume, SetMusicVolume, -0.1)
    elseif entry == "music_up" then Volume(GetMusicVolume, SetMusicVolume, 0.1)
    end
end

-- A bound key went down: the marker, a choice, or the way back.
local function OnAction(action)
    if screen == "game" then
        if action == "menu" then Show("pause") end
        return
    end
    local s = screens[screen]
    if not s then return end
    if action == "up" then
        selected = selected > 1 and selected - 1 or #s.entries
        ShowMarker()
    elseif action == "down" then
        selected = selected < #s.entries and selected + 1 or 1
        ShowMarker()
    elseif action == "fire" then
        Choose(s.entries[selected])
    elseif action == "menu" then
        if screen == "pause" then Show("game")
        elseif screen ~= "menu" then Show(back) end
    end
end

local function ReadCommands()
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "key_action" then
            local action, pressed = GetCurrentParams(globalObject)
            io.write("main: key action ", tostring(action), " ", tostring(pressed), "\n")
            if pressed == "1" then OnAction(action) end
        elseif command == "ui_button" then
            Choose(GetCurrentParams(globalObject))
        elseif command == "bonus_added" then
            io.write("main: the bonus script has ", Name(GetCurrentParams(globalObject)), "\n")
        elseif command == "bonus_turned" then
            turns = turns + 1
            if turns <= 3 or math.mod(turns, 10) == 0 then
                io.write("main: ", Name(GetCurrentParams(globalObject)), " has turned ", turns, " time(s)\n")
            end
        elseif command == "player_bonus" then
            io.write("main: the player took a bonus (", tostring(GetCurrentParams(globalObject)), ")\n")
        elseif command == "end_level" then
            io.write(string.format("main: level %s is over after %.1f seconds; it starts again\n", LEVEL,
                                   seconds - levelStart))
            if screen == "game" then KeepScore() end
            StopLevel()
            StartPlay()
        elseif command == "release_all" then
            io.write(string.format("main: %d frames, %.1f seconds of play\n", frames, seconds))
            for _, object in ipairs({bonus, player, enemy, rock, stars, hud}) do
                if object ~= null then Release(object) end
            end
            bonus, player, enemy, rock, stars, hud = null, null, null, null, null, null
            for _, s in pairs(screens) do
                if s.ui then Release(s.ui) end
                s.ui = nil
            end
        end
    end
end

-- Where everything of the demo scene is at `t` seconds: the ship sways at the bottom, the enemy weaves
-- above it, the rock tumbles past and the bonus bobs.
local function Place(t)
    SetLTransformation(player, 3 * math.sin(t * 0.8), 6, 0, 0, 0, 0.3 * math.cos(t * 0.8))
    SetLTransformation(enemy, 5 * math.sin(t * 1.3), -5 + math.sin(t * 2), 0, 0, 0, math.pi)
    SetLTransformation(rock, -6, math.mod(t * 3, 24) - 12, -2, t, t * 0.7, 0)
    SetLTransformation(bonus, 4, -1 + 0.5 * math.sin(t * 3), 0, 0, 0, 0)
end

Show("menu")

while true do
    ReadCommands()
    frames = frames + 1
    seconds = seconds + GetDeltaTime()
    if not playing then
        Place(seconds)
        for _, object in ipairs({stars, player, enemy, rock, bonus}) do
            DrawDynamicObject(object)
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
