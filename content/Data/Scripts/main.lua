-- The demo game's start-up script. The engine runs it as a task from the first frame; each call of
-- Update() hands the frame back. The script sets the game camera, loads the player's ship, an enemy, a rock
-- and a bonus, moves them and draws them every frame, reports what the bonus's script tells it, answers the
-- commands it is sent, and runs until the window is closed.

io.write("main: the demo game is running; close the window to end it\n")

local frames = 0
local seconds = 0
local turns = 0
local null = StringToPointer("0")

-- The wide default camera on render group 9: the play field is about 21 units tall.
SetDefaultCamera()

local player = LoadRenderObject("player.rdf", 10)
local enemy = LoadRenderObject("enemy.rdf", 10)
local rock = LoadRenderObject("rock.rdf", 10)
ActivateObject(player, 150)

-- The bonus: loaded into render group 10 (its definition's type 0 plus 10), put two units above the centre
-- and activated; its gem spins by itself ("idle" animation) and the bonus script reports each turn.
local bonus = LoadRenderObject("bonus.rdf", 10)
local gem = GetChildObject(bonus, "gem")
if bonus == null then
    io.write("main: bonus.rdf gave no object\n")
else
    SetLTransformation(bonus, 0, -2, 0, 0, 0, 0)
    ActivateObject(bonus, 150)
    io.write("main: loaded bonus.rdf: the gem hangs on ", PointerToString(GetParentObject(gem)) ==
             PointerToString(GetChildObject(bonus, "frame")) and "the frame" or "something else", "\n")
end

local function Name(text)
    local object = StringToPointer(text or "0")
    if object == bonus then return "the bonus" end
    if object == gem then return "its gem" end
    return "object " .. tostring(text)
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
        elseif command == "release_all" then
            io.write(string.format("main: %d frames, %.1f seconds of play\n", frames, seconds))
            for _, object in ipairs({bonus, player, enemy, rock}) do
                if object ~= null then Release(object) end
            end
            bonus, player, enemy, rock = null, null, null, null
        end
    end
end

-- Where everything is at `t` seconds: the ship sways at the bottom, the enemy weaves above it, the rock
-- tumbles past and the bonus bobs.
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
    Place(seconds)
    for _, object in ipairs({player, enemy, rock, bonus}) do
        DrawDynamicObject(object)
    end
    Update()
end
