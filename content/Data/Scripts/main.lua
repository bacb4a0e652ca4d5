-- The demo game's start-up script. The engine runs it as a task from the first frame; each call of
-- Update() hands the frame back. For now there is nothing on screen: the script greets, answers the
-- commands it is sent, and runs until the window is closed.

io.write("main: the demo game is running; close the window to end it\n")

local frames = 0
local seconds = 0

local function ReadCommands()
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "key_action" then
            local action, pressed = GetCurrentParams(globalObject)
            io.write("main: key action ", tostring(action), " ", tostring(pressed), "\n")
        elseif command == "release_all" then
            io.write(string.format("main: %d frames, %.1f seconds of play\n", frames, seconds))
        end
    end
end

while true do
    ReadCommands()
    frames = frames + 1
    seconds = seconds + GetDeltaTime()
    Update()
end
