-- The script of the player's ship (Data\Meshes\player.rdf names it). While a level runs, the level sends the
-- ship "level_move" every frame with the distance the play field scrolled (negative: up the screen, 0 once
-- the end is reached); the ship moves along so that it keeps its place on the screen, 6 units below the
-- middle, and sways from side to side: x = 3 sin(pi t / 10) after t seconds of scrolling, which is where the
-- demo level puts its bonuses. On autopilot it fires its laser up the screen five times a second and a
-- homing missile from alternate wings every 1.5 s. The first key action hands the ship to the player: the
-- arrows (or WASD, or a pad) fly it within the play field, fire and rocket shoot while held. "bonus" tells
-- of a bonus the ship flew through ("name,x,y,z"); the script says so and tells main. "shot" tells of enemy
-- fire that hit the ship; the script counts the hits; each costs armour, and armour used up costs a life. It
-- gives back the reference each activation lent it.

local null = StringToPointer("0")
local ship = null
local x, y, t = 0, 6, 0
local laserTimer, missileTimer, wing = 0, 1, 1
local hits = 0
local FULL_ARMOUR = 5
local armour = FULL_ARMOUR
-- The player takes over from the autopilot with the first key action: the bound actions fly the ship within
-- the play field and fire while held.
local SPEED = 8
local manual = false
local held = {}
local offsetY = 0

-- Fires from the nose (and the wings) along the ship's -Y, which points up the screen.
local function Fire(dt)
    if manual then
        laserTimer = laserTimer - dt
        if held.fire and laserTimer <= 0 then
            laserTimer = 0.15
            Shot("laser", ship, 0, -0.8, 0, 0, -1, 0)
        end
        missileTimer = missileTimer - dt
        if held.rocket and missileTimer <= 0 then
            missileTimer = 0.6
            wing = -wing
            Shot("missile", ship, 0.5 * wing, -0.2, 0, 0, -1, 0)
        end
        return
    end
    laserTimer = laserTimer - dt
    if laserTimer <= 0 then
        laserTimer = 0.2
        Shot("laser", ship, 0, -0.8, 0, 0, -1, 0)
    end
    missileTimer = missileTimer - dt
    if missileTimer <= 0 then
        missileTimer = 1.5
        wing = -wing
        Shot("missile", ship, 0.5 * wing, -0.2, 0, 0, -1, 0)
    end
end

local function Place(dt)
    if manual then
        local dx = (held.right and 1 or 0) - (held.left and 1 or 0)
        local dy = (held.down and 1 or 0) - (held.up and 1 or 0)
        x = math.max(-7, math.min(7, x + dx * SPEED * dt))
        offsetY = math.max(-12, math.min(1.5, offsetY + dy * SPEED * dt))
        SetLTransformation(ship, x, y + offsetY, 0, -0.35 * dx, 0, 0)
        return
    end
    x = 3 * math.sin(math.pi * t / 10)
    -- Banking into the sway: a turn about the ship's long axis, which runs up the screen.
    SetLTransformation(ship, x, y, 0, 0.35 * math.cos(math.pi * t / 10), 0, 0)
end

local function ReadCommands()
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "add_object" then
            if ship ~= null then Release(ship) end
            ship = StringToPointer(GetCurrentParams(globalObject) or "0")
            x, y, t = 0, 6, 0
            armour = FULL_ARMOUR
            laserTimer, missileTimer = 0, 1
        elseif command == "level_move" then
            local step = tonumber(GetCurrentParams(globalObject)) or 0
            y = y + step
            t = t - step
            if ship ~= null then
                Place(GetDeltaTime())
                Fire(GetDeltaTime())
            end
        elseif command == "key_action" then
            local action, pressed = GetCurrentParams(globalObject)
            if action then held[action] = pressed == "1" end
            manual = true
        elseif command == "bonus" then
            local name, bx, by = GetCurrentParams(globalObject)
            io.write(string.format("player: picked up %s at %.1f, %.1f\n", tostring(name), tonumber(bx) or 0,
                                   tonumber(by) or 0))
            SendCommandByName("main", "player_bonus", tostring(name))
            PlaySpecialSound("bonus")
        elseif command == "shot" then
            hits = hits + 1
            PlaySpecialSound("hit")
            -- A hit costs armour; armour used up costs a life and the ship goes on with fresh armour.
            local _, _, damage = GetCurrentParams(globalObject)
            armour = armour - (tonumber(damage) or 1)
            if armour <= 0 then
                if GetPlayerLife() then
                    io.write("player: a life lost\n")
                else
                    io.write("player: no lives left\n")
                end
                armour = FULL_ARMOUR
            end
            SetArmor(armour)
            SetScore(GetScore()) -- the display hears "update_game_interface"
        elseif command == "delete_object" then
            local object = StringToPointer(GetCurrentParams(globalObject) or "0")
            if object == ship and ship ~= null then
                Release(ship)
                ship = null
            end
        elseif command == "release_all" then
            io.write(string.format("player: hit %d times\n", hits))
            if ship ~= null then Release(ship) end
            ship = null
        end
    end
end

while true do
    ReadCommands()
    Update()
end
