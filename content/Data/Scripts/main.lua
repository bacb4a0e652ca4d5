-- The demo game's start-up script. The engine runs it as a task from the first frame; each call of
-- Update() hands the frame back. There is nothing on screen yet: the script loads a bonus, switches it on,
-- reports what the bonus's script tells it, answers the commands it is sent, and runs until the window is
-- closed.

io.write("main: the demo game is running; close the window to end it\n")

local frames = 0
local seconds = 0
local turns = 0
local null = StringToPointer("0")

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
            if bonus ~= null then
                Release(bonus)
                bonus = null
            end
        end
    end
end

while true do
    ReadCommands()
    frames = frames + 1
    seconds = seconds + GetDeltaTime()
    Update()
end
