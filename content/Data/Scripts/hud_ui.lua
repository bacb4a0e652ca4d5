-- The script of the in-game display (the hud layouts name it; its category "interface" hears
-- "update_game_interface", which SetScore and AddScore send). It refreshes the display it was activated with.

local held = {} -- the display while it is shown, by its text form

local function Refresh()
    for _, object in pairs(held) do
        UpdateGameInterface(object)
    end
end

while true do
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local text = GetCurrentParams(globalObject)
        if command == "update_game_interface" then
            Refresh()
        elseif command == "add_object" then
            held[text] = StringToPointer(text)
            Refresh()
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
