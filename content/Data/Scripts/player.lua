-- The script of the player's ship (Data\Meshes\player.rdf names it). While a level runs, the level sends the
-- ship "level_move" every frame with the distance the play field scrolled (negative: up the screen, 0 once
-- the end is reached); the ship moves along so that it keeps its place on the screen.
--
-- Weapons: the ship carries three - bullets, spread and seeking rockets - each with its own upgrade level
-- from 1 to 5. "fire" (held) fires the weapon in hand; "rocket" takes the next one in hand (bullets, spread,
-- rockets, bullets ...). A weapon bonus raises the level of the weapon in hand (at 5 it scores 500 instead),
-- an armour bonus mends the armour, a life bonus gives a life (at most three). The display shows the level
-- of the weapon in hand.
--
-- Armour and lives: five points of armour; each enemy hit costs its damage. Armour used up costs a life: the
-- ship explodes, comes back with full armour and is out of reach of shots for a moment; main hears
-- "player_life_lost" with the lives left. The last life lost ends the game: main hears "game_over" and the
-- ship is gone until a level starts again. "new_game" from main starts afresh (three lives, full armour,
-- every weapon at level 1, bullets in hand), and so does a level started after the game was lost; between
-- the levels of one game the ship keeps its lives, armour and weapons. "new_game" with "player" hands the
-- ship to the player at once (a game from the menu); without it the autopilot flies (the title's level).
--
-- Autopilot: until the first key action reaches the script, the ship flies itself (the attract mode behind
-- the title and the tests rely on it): it weaves across the lower half of the screen, x = 4 sin(pi s / 4),
-- s the seconds of play, fires all the time and takes the next weapon every 15 s. The levels put a few
-- bonuses on that path. It loses lives like a player but never its last one: the attract mode plays on.
-- After a key action, or "new_game" with "player", the arrows (or WASD, or a pad) fly the ship within the
-- play field.
--
-- Every frame the ship tells the enemies' scripts where it is ("player_at" with "x,y") for the sounds and
-- the moves of the bosses.

local null = StringToPointer("0")
local ship = null

local FULL_ARMOUR = 5
local LIVES = 3
local SPEED = 9          -- units a second, under the player's hand
local GUARD = 2.5        -- seconds out of reach of shots after a life is lost
local WEAPONS = { "bullets", "spread", "rockets" }

-- The game: kept across levels, reset by "new_game".
local lives, armour, hand, levels = LIVES, FULL_ARMOUR, 1, { 1, 1, 1 }
local gameOver = false

-- The run of one level.
local x, y, offsetY = 0, 6, 0
local seconds = 0
local cooldown, switchTimer, guard = 0, 15, 0
local wing = 1
local hits = 0
local manual = false
local held = {}

-- Read again while the game runs, the script hands its game to the new text: SaveState is called in the old
-- state and its text is the new state's RESTORED_STATE.
function SaveState()
    return string.format("%d %g %d %d %d %d %s %s", lives, armour, hand, levels[1], levels[2], levels[3],
                         tostring(gameOver), tostring(manual))
end

if type(RESTORED_STATE) == "string" then
    local l, a, h, w1, w2, w3, over, hands = string.match(RESTORED_STATE,
        "^(%d+) (%S+) (%d+) (%d+) (%d+) (%d+) (%a+) (%a+)$")
    if l then
        lives, armour, hand = tonumber(l), tonumber(a) or FULL_ARMOUR, tonumber(h)
        levels = { tonumber(w1), tonumber(w2), tonumber(w3) }
        gameOver, manual = over == "true", hands == "true"
    end
end

local function ShowState()
    SetArmor(armour)
    SetWeaponUpgrade(levels[hand] - 1)
    SetScore(GetScore()) -- the display hears "update_game_interface"
end

local function NewGame()
    lives, armour, hand, levels = LIVES, FULL_ARMOUR, 1, { 1, 1, 1 }
    gameOver = false
end

-- The patterns of each weapon by level: the shots of one volley as (x offset, y offset, angle in radians
-- from straight up, weapon of Data\weapons.dat), and the seconds between volleys.
local PATTERNS = {
    bullets = {
        { 0.13, { { 0, -0.9, 0, "laser1" } } },
        { 0.12, { { -0.25, -0.6, 0, "laser2" }, { 0.25, -0.6, 0, "laser2" } } },
        { 0.11, { { -0.3, -0.6, 0, "laser3" }, { 0, -0.9, 0, "laser3" }, { 0.3, -0.6, 0, "laser3" } } },
        { 0.10, { { -0.45, -0.4, -0.04, "laser4" }, { -0.15, -0.8, 0, "laser4" }, { 0.15, -0.8, 0, "laser4" },
                  { 0.45, -0.4, 0.04, "laser4" } } },
        { 0.09, { { -0.6, -0.3, -0.06, "laser5" }, { -0.3, -0.6, 0, "laser5" }, { 0, -0.9, 0, "laser5" },
                  { 0.3, -0.6, 0, "laser5" }, { 0.6, -0.3, 0.06, "laser5" } } },
    },
    spread = {}, -- filled below: fans of 3 to 7 pellets
    rockets = {
        { 0.55, { { -0.5, -0.2, -0.3, "rocket1" }, } },
        { 0.50, { { -0.5, -0.2, -0.3, "rocket2" }, { 0.5, -0.2, 0.3, "rocket2" } } },
        { 0.45, { { -0.5, -0.2, -0.3, "rocket3" }, { 0.5, -0.2, 0.3, "rocket3" }, { 0, -0.9, 0, "laser1" } } },
        { 0.45, { { -0.5, -0.2, -0.4, "rocket4" }, { 0.5, -0.2, 0.4, "rocket4" }, { -0.3, -0.5, -0.15, "rocket4" },
                  { 0.3, -0.5, 0.15, "rocket4" } } },
        { 0.40, { { -0.5, -0.2, -0.5, "rocket5" }, { 0.5, -0.2, 0.5, "rocket5" }, { -0.3, -0.5, -0.2, "rocket5" },
                  { 0.3, -0.5, 0.2, "rocket5" }, { 0, -0.9, 0, "laser2" } } },
    },
}
for level = 1, 5 do
    local count = ({ 3, 3, 5, 5, 7 })[level]
    local width = ({ 0.5, 0.6, 0.75, 0.85, 1.0 })[level]
    local volley = {}
    for i = 1, count do
        local angle = width * ((i - 1) / (count - 1) - 0.5)
        volley[i] = { angle * 0.8, -0.7, angle, "spread" .. level }
    end
    PATTERNS.spread[level] = { ({ 0.24, 0.22, 0.21, 0.19, 0.17 })[level], volley }
end

-- Fires the weapon in hand as often as its pattern allows; a long frame fires every volley it owes, so the
-- fire rate does not depend on the frame rate.
local function Fire(dt, trigger)
    cooldown = cooldown - dt
    if not trigger then
        cooldown = math.max(cooldown, 0)
        return
    end
    local interval, volley = unpack(PATTERNS[WEAPONS[hand]][levels[hand]])
    while cooldown <= 0 do
        cooldown = cooldown + interval
        wing = -wing
        for _, shot in ipairs(volley) do
            local sx, sy, angle, weapon = unpack(shot)
            Shot(weapon, ship, sx, sy, 0, math.sin(angle), -math.cos(angle), 0)
        end
    end
end

local function NextWeapon()
    hand = math.fmod(hand, 3) + 1
    cooldown = 0
    io.write("player: ", WEAPONS[hand], " in hand\n")
    ShowState()
end

local function Place(dt)
    local roll = 0
    if manual then
        local dx = (held.right and 1 or 0) - (held.left and 1 or 0)
        local dy = (held.down and 1 or 0) - (held.up and 1 or 0)
        x = math.max(-7, math.min(7, x + dx * SPEED * dt))
        offsetY = math.max(-12, math.min(1.5, offsetY + dy * SPEED * dt))
        roll = -0.35 * dx
    else
        x = 4 * math.sin(math.pi * seconds / 4)
        offsetY = -1.5 + 1.5 * math.cos(math.pi * seconds / 6)
        -- Banking into the weave: a turn about the ship's long axis, which runs up the screen.
        roll = 0.4 * math.cos(math.pi * seconds / 4)
    end
    SetLTransformation(ship, x, y + offsetY, 0, roll, 0, 0)
end

-- The guard after a lost life: the ship blinks and shots pass it.
local function Guard(dt)
    if guard <= 0 then return end
    guard = guard - dt
    if guard <= 0 then
        SetVisible(ship, true)
        SetCollision(ship, true)
    else
        SetVisible(ship, math.fmod(math.floor(guard * 10), 2) == 0)
    end
end

local function LoseLife()
    Shot("player_wreck", ship, 0, 0, 0, 0, -1, 0)
    PlaySpecialSound("player_boom")
    if not manual and lives <= 1 then
        -- The autopilot never ends the game (the attract mode plays on): its last ship comes back.
        io.write("player: the autopilot flies on with its last ship\n")
        armour = FULL_ARMOUR
        guard = GUARD
        SetCollision(ship, false)
        ShowState()
        return
    end
    lives = lives - 1
    GetPlayerLife() -- the display's count follows ours
    if lives <= 0 then
        io.write("player: no lives left\n")
        gameOver = true
        armour = 0
        SetVisible(ship, false)
        SetCollision(ship, false)
        ShowState()
        SendCommandByName("main", "game_over", "")
        return
    end
    io.write(string.format("player: a life lost, %d left\n", lives))
    armour = FULL_ARMOUR
    guard = GUARD
    SetCollision(ship, false)
    ShowState()
    SendCommandByName("main", "player_life_lost", tostring(lives))
end

local function Bonus(name, bx, by)
    io.write(string.format("player: picked up %s at %.1f, %.1f\n", tostring(name), tonumber(bx) or 0,
                           tonumber(by) or 0))
    SendCommandByName("main", "player_bonus", tostring(name))
    TakeBonus(tonumber(bx) or 0, tonumber(by) or 0, 0)
    if gameOver then return end
    if name == "bonus_armor" then
        armour = FULL_ARMOUR
        PlaySpecialSound("bonus_armor")
    elseif name == "bonus_weapon" then
        if levels[hand] < 5 then levels[hand] = levels[hand] + 1 else AddScore(500) end
        PlaySpecialSound("bonus_weapon")
    elseif name == "bonus_life" then
        if lives < LIVES then
            lives = lives + 1
            AddLife()
        else
            AddScore(1000)
        end
        PlaySpecialSound("bonus_life")
    else
        PlaySpecialSound("bonus")
    end
    ShowState()
end

-- The level starts afresh with three lives, full armour and no upgrade; the display is brought in line with
-- the game's own state.
local function Enter(object)
    if ship ~= null then Release(ship) end
    ship = object
    x, y, offsetY, seconds = 0, 6, 0, 0
    cooldown, switchTimer, guard = 0, 15, 0
    -- A level started after the game was lost (the attract mode, a continued game) flies a fresh ship.
    if gameOver then NewGame() end
    -- The level counts the lives from three at its start; one restarted in the middle of a run keeps the
    -- count it had.
    for i = 1, LIVES do AddLife() end
    for i = lives + 1, LIVES do GetPlayerLife() end
    ShowState()
end

local function ReadCommands()
    while SetNextCommand(globalObject) do
        local command = GetCurrentCommand(globalObject)
        if command == "add_object" then
            Enter(StringToPointer(GetCurrentParams(globalObject) or "0"))
        elseif command == "new_game" then
            NewGame()
            manual = GetCurrentParams(globalObject) == "player"
            held = {}
            if ship ~= null then
                guard = 0
                SetVisible(ship, true)
                SetCollision(ship, true)
                ShowState()
            end
        elseif command == "level_move" then
            local step = tonumber(GetCurrentParams(globalObject)) or 0
            y = y + step
            local dt = GetDeltaTime()
            seconds = seconds + dt
            if ship ~= null and not gameOver then
                Place(dt)
                Guard(dt)
                if not manual then
                    switchTimer = switchTimer - dt
                    if switchTimer <= 0 then
                        switchTimer = 15
                        NextWeapon()
                    end
                end
                Fire(dt, not manual or held.fire)
                SendCommandByCategory("enemies", "player_at", string.format("%.3f,%.3f", x, y + offsetY))
            end
        elseif command == "key_action" then
            local action, pressed = GetCurrentParams(globalObject)
            if action then held[action] = pressed == "1" end
            manual = true
            if action == "rocket" and pressed == "1" and not gameOver then NextWeapon() end
        elseif command == "bonus" then
            Bonus(GetCurrentParams(globalObject))
        elseif command == "shot" then
            if ship ~= null and not gameOver and guard <= 0 then
                hits = hits + 1
                PlaySpecialSound("hit")
                local _, _, damage = GetCurrentParams(globalObject)
                armour = armour - (tonumber(damage) or 1)
                if armour <= 0 then LoseLife() else ShowState() end
            end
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
