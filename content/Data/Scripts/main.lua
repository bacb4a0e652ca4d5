-- The demo game's start-up script. The engine runs it as a task from the first frame; each call of
-- Update() hands the frame back. It looks the bonus definition over, then plays the first level
-- (Data\Levels\level1.lev, built from content/Levels/level1.txt) again and again: the level scrolls past,
-- brings in its formations and its bonuses, flies the player's ship through its script "player" and sends
-- "end_level" when it is over. An engine without the level functions gets the demo scene instead: the
-- player's ship, an enemy, a rock and a bonus moving over a star field. Either way the script reports what
-- the bonus's script and the ship's script tell it, answers the commands it is sent, and runs until the
-- window is closed.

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

local function ReadCommands()
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "key_action" then
            local action, pressed = GetCurrentParams(globalObject)
            io.write("main: key action ", tostring(action), " ", tostring(pressed), "\n")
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
            StopLevel()
            StartPlay()
        elseif command == "release_all" then
            io.write(string.format("main: %d frames, %.1f seconds of play\n", frames, seconds))
            for _, object in ipairs({bonus, player, enemy, rock, stars}) do
                if object ~= null then Release(object) end
            end
            bonus, player, enemy, rock, stars = null, null, null, null, null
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
    Update()
end
