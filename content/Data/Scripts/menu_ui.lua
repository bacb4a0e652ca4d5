-- The script of the menu screens (main menu, pause, settings, score table; their layouts name it). Each
-- button released under the mouse goes to main as "ui_button" with the button's name; the reference each
-- activation lends is given back when the screen is deactivated.

local held = {} -- the screens shown, by their text form

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local text = GetCurrentParams(globalObject)
        if command == "button" then
            SendCommandByName("main", "ui_button", text or "")
        elseif command == "add_object" then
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
    end
    Update()
end
