-- The command loop of a script that holds the objects it serves (a module: scripts load it with require).
-- Each activation lends the script one reference to its object, named by "add_object" in text form; the
-- script gives it back when "delete_object" names that object, and gives back every one it still holds on
-- "release_all".
--
--     require("held_objects").Run(handlers)
--
-- runs the loop for ever. `handlers` maps command names to functions called with the command's first
-- parameter and the table of held objects (by their text form); "add_object" is handled once the object is
-- held.

local module = {}

function module.Run(handlers)
    local held = {}
    while true do
        while SetNextCommand(globalObject) do
            local command = GetCurrentCommand(globalObject)
            local text = GetCurrentParams(globalObject)
            if command == "add_object" then
                held[text] = StringToPointer(text)
            elseif command == "delete_object" then
                if held[text] then
                    Release(held[text])
                    held[text] = nil
                end
            elseif command == "release_all" then
                for key, object in pairs(held) do
                    Release(object)
                    held[key] = nil
                end
            end
            local handler = handlers[command]
            if handler then
                handler(text, held)
            end
        end
        Update()
    end
end

return module
