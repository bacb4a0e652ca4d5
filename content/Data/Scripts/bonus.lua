-- The script of bonus objects (Data\Meshes\bonus.rdf names it for the bonus and for its gem). The engine
-- starts it when the first of them is activated; every event carries the object it is about, so one script
-- serves any number of bonuses. It tells main what happened and gives back the reference each activation
-- lent it.

local held = {} -- objects announced with "add_object", by their text form

local function Tell(command, object)
    SendCommandByName("main", command, PointerToString(object))
end

local function ReadCommands()
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        local text = GetCurrentParams(globalObject)
        local object = StringToPointer(text or "0")
        if command == "add_object" then
            held[text] = object
            Tell("bonus_added", object)
        elseif command == "animation_end" then
            Tell("bonus_turned", object)
        elseif command == "delete_object" then
            if held[text] then
                held[text] = nil
                Release(object)
            end
        elseif command == "release_all" then
            for key, object in pairs(held) do
                Release(object)
                held[key] = nil
            end
        end
    end
end

while true do
    ReadCommands()
    Update()
end
