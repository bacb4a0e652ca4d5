-- The script of bonus objects (Data\Meshes\bonus.rdf names it for the bonus and for its gem). The engine
-- starts it when the first of them is activated; every event carries the object it is about, so one script
-- serves any number of bonuses. It tells main what happened and gives back the reference each activation
-- lent it.

local function Tell(command, text)
    SendCommandByName("main", command, PointerToString(StringToPointer(text or "0")))
end

require("held_objects").Run({
    add_object = function(text)
        Tell("bonus_added", text)
    end,
    animation_end = function(text)
        Tell("bonus_turned", text)
    end,
})
