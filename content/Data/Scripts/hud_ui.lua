-- The script of the in-game display (the hud layouts name it; its category "interface" hears
-- "update_game_interface", which SetScore and AddScore send). It refreshes the display it was activated with.

local function Refresh(_, held)
    for _, object in pairs(held) do
        UpdateGameInterface(object)
    end
end

require("held_objects").Run({
    update_game_interface = Refresh,
    add_object = Refresh,
})
