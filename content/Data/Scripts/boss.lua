-- The script of the three bosses, one to a level (Data\Meshes\boss1.rdf ... boss3.rdf name it): the Warden,
-- the Hydra and the Dreadnought. A boss is told from the others by the name of its model's root ("boss1" ...),
-- which is also its row of the enemy table (data\enemies.dat): its armour, score, weapon and wreck. The level
-- brings it in as the last formation, so the level ends once it is destroyed. Each fights in three phases set
-- by the armour it has left (over 2/3, over 1/3, the rest):
--   Warden       1: a single orb aimed at the ship every 1.8 s; 2: a fan of three aimed orbs every 1.6 s and a
--                ring of eight bolts every 4.5 s, swaying wider; 3: its ring of blades spins fast ("rage"), a
--                fan of five orbs every 1.4 s and a ring of ten bolts every 3.5 s.
--   Hydra        1: a fan of three aimed orbs every 1.5 s and a ring of ten bolts every 3.5 s; 2: a two-armed
--                spiral of bolts turning round it and an aimed orb every 1.6 s, swaying wider; 3: rage, a
--                three-armed spiral and a fan of five orbs every 1.5 s.
--   Dreadnought  1: a fan of five every 1.4 s and a ring of twelve every 3 s; 2: a three-armed spiral and a
--                fan of three every 1.2 s; 3: rage, a four-armed spiral, a fan of seven and a ring of fourteen.
-- Main hears "boss_appears" (with the boss's name) when it comes into play and "boss_down" when it is
-- destroyed; a new phase and the end are marked with explosions and sounds.

local BOSSES = {
    boss1 = {
        name = "Warden",
        spin = 0, -- radians a second the rings of bolts turn by
        phases = {
            { fan = 1, fanEvery = 1.8, ring = 0, ringEvery = 0, sway = 0.6 },
            { fan = 3, fanEvery = 1.6, ring = 8, ringEvery = 4.5, sway = 1.6 },
            { fan = 5, fanEvery = 1.4, ring = 10, ringEvery = 3.5, sway = 2.4 },
        },
    },
    boss2 = {
        name = "Hydra",
        spin = 0.4,
        phases = {
            { fan = 3, fanEvery = 1.5, ring = 10, ringEvery = 3.5, sway = 1.0 },
            { fan = 1, fanEvery = 1.6, ring = 0, ringEvery = 0, sway = 2.0, spiral = 2, spiralEvery = 0.3, spiralTurn = 0.35 },
            { fan = 5, fanEvery = 1.5, ring = 0, ringEvery = 0, sway = 2.8, spiral = 3, spiralEvery = 0.32, spiralTurn = -0.3 },
        },
    },
    boss3 = {
        name = "Dreadnought",
        spin = 0.7,
        phases = {
            { fan = 5, fanEvery = 1.4, ring = 12, ringEvery = 3.0, sway = 1.2 },
            { fan = 3, fanEvery = 1.2, ring = 0, ringEvery = 0, sway = 2.4, spiral = 3, spiralEvery = 0.28, spiralTurn = 0.3 },
            { fan = 7, fanEvery = 1.3, ring = 14, ringEvery = 3.5, sway = 3.0, spiral = 4, spiralEvery = 0.35, spiralTurn = -0.25 },
        },
    },
}
-- The boss in play; set when it comes in.
local NAME, SCORE, ARMOUR, WEAPON, WRECK, PHASES, SPIN = "Boss", 0, 1, "elaser", "boom", BOSSES.boss1.phases, 0

local null = StringToPointer("0")
local boss, gun = null, null
local armour, phase = 0, 1
local seconds, fanTimer, ringTimer, rageTimer, dying = 0, 2.5, 3, 0, -1
local spiralTimer, spiralAngle = 0, 0
local playerX, playerY = 0, 0

local function PhaseOf(left)
    if left > ARMOUR * 2 / 3 then return 1 elseif left > ARMOUR / 3 then return 2 end
    return 3
end

-- A fan of `count` orbs 0.25 rad apart, aimed at the ship by the turret.
local function Fan(count)
    RotateToPlayer(gun, 10, 1, 0)
    for i = 1, count do
        local angle = 0.25 * (i - (count + 1) / 2)
        Shot(WEAPON, gun, 0, -1.2, 0, math.sin(angle), -math.cos(angle), 0)
    end
end

-- A ring of `count` bolts all round the boss.
local function Ring(count)
    for i = 1, count do
        local angle = 2 * math.pi * i / count + SPIN * seconds
        Shot("elaser", boss, 1.6 * math.sin(angle), -1.6 * math.cos(angle), 0, math.sin(angle), -math.cos(angle), 0)
    end
end

-- The boss sways about the formation's path; the formation faces it down the screen (turned half round), so
-- its own x runs the other way.
local function Sway(dt)
    local p = PHASES[phase]
    local x = p.sway * math.sin(seconds * 0.9)
    local y = 0.5 * math.sin(seconds * 1.3)
    SetLTransformation(boss, -x, -y, 0, 0, 0, 0)
end

local function Boom(x, y)
    Shot("boom", boss, x, y, 0, 0, -1, 0)
end

local function Hit(damage)
    if dying >= 0 then return end
    armour = armour - damage
    if armour <= 0 then
        -- The end: two seconds of explosions, then the wreck.
        dying = 2
        PlaySpecialSound3D("boss_boom", playerX, playerY - 10, 0)
        Boom(0, 0)
        return
    end
    local now = PhaseOf(armour)
    if now ~= phase then
        phase = now
        io.write(string.format("%s: phase %d\n", string.lower(NAME), phase))
        PlaySpecialSound("boss_warning")
        Boom(-1.5, 0.5)
        Boom(1.5, 0.5)
        if phase == 3 then SetAnimation(boss, "rage") end
    else
        PlaySpecialSound3D("enemy_hit", playerX, playerY - 10, 0)
    end
end

local function Die(dt)
    dying = dying - dt
    rageTimer = rageTimer - dt
    if rageTimer <= 0 then
        rageTimer = 0.25
        Boom(3 * math.sin(seconds * 7), 1.5 * math.cos(seconds * 5))
    end
    if dying <= 0 then
        Shot(WRECK, boss, 0, 0, 0, 0, -1, 0)
        PlaySpecialSound3D("boss_boom", playerX, playerY - 10, 0)
        AddScore(SCORE)
        io.write(string.format("%s: destroyed\n", string.lower(NAME)))
        SendCommandByName("main", "boss_down", NAME)
        local object = boss
        boss, gun = null, null
        KillEnemy(object) -- "delete_object" follows, and then the level's end
        Release(object)
    end
end

local function Fight(dt)
    local p = PHASES[phase]
    Sway(dt)
    fanTimer = fanTimer - dt
    if fanTimer <= 0 then
        fanTimer = p.fanEvery
        Fan(p.fan)
    end
    if p.ring > 0 then
        ringTimer = ringTimer - dt
        if ringTimer <= 0 then
            ringTimer = p.ringEvery
            Ring(p.ring)
        end
    end
    if p.spiral then
        -- Arms of a spiral: bolts fired in turn at an angle that keeps turning.
        spiralTimer = spiralTimer - dt
        while spiralTimer <= 0 do
            spiralTimer = spiralTimer + p.spiralEvery
            spiralAngle = spiralAngle + p.spiralTurn
            for arm = 1, p.spiral do
                local angle = spiralAngle + 2 * math.pi * arm / p.spiral
                Shot("elaser", boss, 1.4 * math.sin(angle), -1.4 * math.cos(angle), 0, math.sin(angle),
                     -math.cos(angle), 0)
            end
        end
    end
    if phase == 3 then
        -- The rage animation plays once a pass; start it again when it has ended.
        rageTimer = rageTimer - dt
        if rageTimer <= 0 then
            rageTimer = 0.7
            SetAnimation(boss, "rage")
        end
    end
end

local function ReadCommands()
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "add_object" then
            if boss ~= null then Release(boss) end
            boss = StringToPointer(GetCurrentParams(globalObject) or "0")
            gun = GetChildObject(boss, "gun")
            for key, b in pairs(BOSSES) do
                if GetChildObject(boss, key) ~= null then
                    local score, _, armourMax, weapon, wreck = GetEnemyData(key)
                    NAME, PHASES, SPIN = b.name, b.phases, b.spin
                    SCORE, ARMOUR, WEAPON, WRECK = score, armourMax, weapon, wreck
                end
            end
            armour, phase, seconds, fanTimer, ringTimer, rageTimer, dying = ARMOUR, 1, 0, 2.5, 3, 0, -1
            io.write(string.format("%s: appears\n", string.lower(NAME)))
            PlaySpecialSound("boss_warning")
            SendCommandByName("main", "boss_appears", NAME)
        elseif command == "delete_object" then
            local object = StringToPointer(GetCurrentParams(globalObject) or "0")
            if object == boss and boss ~= null then
                Release(boss)
                boss, gun = null, null
            end
        elseif command == "player_at" then
            local x, y = GetCurrentParams(globalObject)
            playerX, playerY = tonumber(x) or 0, tonumber(y) or 0
        elseif command == "shot" then
            local _, _, damage = GetCurrentParams(globalObject)
            if boss ~= null then Hit(tonumber(damage) or 0) end
        elseif command == "release_all" then
            if boss ~= null then Release(boss) end
            boss, gun = null, null
        end
    end
end

while true do
    ReadCommands()
    local dt = GetDeltaTime()
    if boss ~= null then
        seconds = seconds + dt
        if dying >= 0 then Die(dt) else Fight(dt) end
    end
    Update()
end
