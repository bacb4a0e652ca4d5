-- The script of the menu screens (main menu, pause, settings, score table; their layouts name it). Each
-- button released under the mouse goes to main as "ui_button" with the button's name; the reference each
-- activation lends is given back when the screen is deactivated.

require("held_objects").Run({
    button = function(text)
        SendCommandByName("main", "ui_button", text or "")
    end,
})
