-- The script of the enemy craft (Data\Meshes\dart.rdf, saucer.rdf, hornet.rdf, brute.rdf, mine.rdf and the
-- older enemy.rdf name it). One script serves every craft of every formation: each comes into play with
-- "add_object", lending the script a reference it gives back when the craft leaves ("delete_object"). The
-- kind of a craft is told by the name of its hull ("dart_hull" ...); the score, armour, weapon, explosion and
-- burst size of each kind come from the enemy table (data\enemies.dat).
--
--   dart    fires nothing: it dives along its path.
--   saucer  turns its turret ("gun") towards the player's ship and fires one bolt every 2.4 s.
--   hornet  fires a burst of three aimed bolts every 3 s.
--   brute   trails smoke and fires an aimed fan of five heavy bolts every 3.2 s.
--   mine    throws a ring of eight bolts every 3.5 s as it spins.
--   enemy   the first demo's craft: one bolt along its nose every 1.6 s.
--
-- "shot" tells of a hit ("craft,part,damage,side"); a craft whose armour is used up explodes in its wreck
-- weapon, scores and leaves play. "player_at" (from the ship's script) says where the ship is, for the
-- position of the sounds.

local null = StringToPointer("0")
local KINDS = {
    dart = { interval = 0 },
    saucer = { interval = 2.4 },
    hornet = { interval = 3.0 },
    brute = { interval = 3.2, trail = true },
    mine = { interval = 3.5 },
    enemy = { interval = 1.6 },
}
for name, kind in pairs(KINDS) do
    kind.name = name
    kind.score, _, kind.armour, kind.weapon, kind.wreck, kind.burst = GetEnemyData(name)
end

local craft = {}   -- reference text -> { object, kind, gun, armour, timer, burst }
local arrivals = 0
local kills = 0
local playerX, playerY = 0, 0

local function KindOf(object)
    for name, kind in pairs(KINDS) do
        if GetChildObject(object, name .. "_hull") ~= null then return kind end
    end
    return KINDS.enemy
end

-- Turns the craft's gun towards the player's ship (at once) and answers it; craft without a gun fire along
-- their nose.
local function Aim(c)
    if c.gun ~= null then
        RotateToPlayer(c.gun, 10, 1, 0)
        return c.gun
    end
    return c.object
end

local function Fire(c)
    local kind = c.kind
    local gun = Aim(c)
    if kind.name == "saucer" or kind.name == "enemy" then
        Shot(kind.weapon, gun, 0, -0.6, 0, 0, -1, 0)
    elseif kind.name == "hornet" then
        -- The burst's further bolts follow 0.2 s apart (see the frame loop).
        Shot(kind.weapon, gun, 0, -0.6, 0, 0, -1, 0)
        c.burst = kind.burst - 1
        c.burstTimer = 0.2
    elseif kind.name == "brute" then
        for i = 1, kind.burst do
            local angle = 0.22 * (i - (kind.burst + 1) / 2)
            Shot(kind.weapon, gun, 0, -0.9, 0, math.sin(angle), -math.cos(angle), 0)
        end
    elseif kind.name == "mine" then
        for i = 1, kind.burst do
            local angle = 2 * math.pi * i / kind.burst
            Shot(kind.weapon, c.object, 0.5 * math.sin(angle), -0.5 * math.cos(angle), 0, math.sin(angle),
                 -math.cos(angle), 0)
        end
    end
end

local function ReadCommands()
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "add_object" then
            local text = GetCurrentParams(globalObject)
            if craft[text] then Release(craft[text].object) end
            arrivals = arrivals + 1
            local object = StringToPointer(text)
            local kind = KindOf(object)
            craft[text] = { object = object, kind = kind, gun = GetChildObject(object, "gun"),
                            armour = kind.armour, burst = 0, burstTimer = 0,
                            -- The first shots of a formation are staggered.
                            timer = 1.2 + 0.35 * math.fmod(arrivals, 6) }
        elseif command == "delete_object" then
            local text = GetCurrentParams(globalObject)
            if craft[text] then
                Release(craft[text].object)
                craft[text] = nil
            end
        elseif command == "player_at" then
            local px, py = GetCurrentParams(globalObject)
            playerX, playerY = tonumber(px) or 0, tonumber(py) or 0
        elseif command == "shot" then
            local text, part, damage = GetCurrentParams(globalObject)
            local hit = craft[text]
            if hit and hit.armour > 0 then
                hit.armour = hit.armour - (tonumber(damage) or 0)
                if hit.armour <= 0 then
                    Shot(hit.kind.wreck, hit.object, 0, 0, 0, 0, -1, 0)
                    kills = kills + 1
                    AddScore(hit.kind.score) -- the display hears of it
                    KillEnemy(hit.object)    -- "delete_object" follows
                else
                    PlaySpecialSound3D("enemy_hit", playerX, playerY - 8, 0)
                end
            end
        elseif command == "release_all" then
            for _, c in pairs(craft) do Release(c.object) end
            craft = {}
            io.write(string.format("enemy: %d craft came into play, %d were shot down\n", arrivals, kills))
        end
    end
end

local trailTimer = 0
while true do
    ReadCommands()
    local dt = GetDeltaTime()
    trailTimer = trailTimer - dt
    local trail = trailTimer <= 0
    if trail then trailTimer = 0.05 end
    for _, c in pairs(craft) do
        if c.armour > 0 then
            if c.kind.interval > 0 then
                c.timer = c.timer - dt
                if c.timer <= 0 then
                    c.timer = c.kind.interval
                    Fire(c)
                end
            end
            if c.burst > 0 then
                c.burstTimer = c.burstTimer - dt
                if c.burstTimer <= 0 then
                    c.burst = c.burst - 1
                    c.burstTimer = 0.2
                    Shot(c.kind.weapon, Aim(c), 0, -0.6, 0, 0, -1, 0)
                end
            end
            if trail and c.kind.trail then Shleyf("etrail", 0.6, 0.35, c.object) end
        end
    end
    Update()
end
