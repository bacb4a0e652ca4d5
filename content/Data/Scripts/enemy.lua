-- The script of the enemy craft (Data\Meshes\enemy.rdf names it). One script serves every craft of every
-- formation: each comes into play with "add_object", lending the script a reference it gives back when the
-- craft leaves ("delete_object"). While in play a craft fires its weapon along its nose every 1.6 s (the
-- first shots staggered across a formation). "shot" tells of a hit ("craft,part,damage,side"); a craft whose
-- armour is used up explodes in its wreck weapon, scores 100 and leaves play. The weapon, the explosion and the armour
-- come from the enemy table (data\enemies.dat).

local _, _, ARMOUR, WEAPON, WRECK = GetEnemyData("enemy")
local INTERVAL = 1.6

local craft = {}   -- reference text -> { object, armour, timer }
local arrivals = 0
local kills = 0

local function ReadCommands()
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "add_object" then
            local text = GetCurrentParams(globalObject)
            if craft[text] then Release(craft[text].object) end
            arrivals = arrivals + 1
            craft[text] = { object = StringToPointer(text), armour = ARMOUR,
                            timer = 1 + 0.3 * math.mod(arrivals, 6) }
        elseif command == "delete_object" then
            local text = GetCurrentParams(globalObject)
            if craft[text] then
                Release(craft[text].object)
                craft[text] = nil
            end
        elseif command == "shot" then
            local text, part, damage = GetCurrentParams(globalObject)
            local hit = craft[text]
            if hit and hit.armour > 0 then
                hit.armour = hit.armour - (tonumber(damage) or 0)
                if hit.armour <= 0 then
                    Shot(WRECK, hit.object, 0, 0, 0, 0, -1, 0)
                    kills = kills + 1
                    AddScore(100)           -- the display hears of it
                    KillEnemy(hit.object)   -- "delete_object" follows
                end
            end
        elseif command == "release_all" then
            for _, c in pairs(craft) do Release(c.object) end
            craft = {}
            io.write(string.format("enemy: %d craft came into play, %d were shot down\n", arrivals, kills))
        end
    end
end

while true do
    ReadCommands()
    local dt = GetDeltaTime()
    for _, c in pairs(craft) do
        c.timer = c.timer - dt
        if c.timer <= 0 and c.armour > 0 then
            c.timer = INTERVAL
            Shot(WEAPON, c.object, 0, -0.8, 0, 0, -1, 0)
        end
    end
    Update()
end
