-- The harbour's sea map: twelve seconds in, the map manager replaces the land map with the sea
-- template (maps/HarborSea: a breakwater with one gap at the top, a reef, the player's ship, two
-- NPCs and two random-event markers) and the sea camera takes over. The demo's timeline then
-- taps the open sea: the ship sails round the breakwater and is stopped at the gap by the
-- merchant; a later tap on the pirate is reported instead of starting a voyage.
local C = Corvanta
local View = require "Harbor/View"
local Sea = {}

local SEA_LAYER = 11  -- the sea camera draws this layer only (8 is the model views')

local function Disc(size, color)
    return View.Texture(size, size, function(x, y)
        local dx, dy = x - (size - 1) / 2, y - (size - 1) / 2
        if dx * dx + dy * dy <= (size / 2) * (size / 2) then return color end
        return nil
    end)
end

local function Block(w, h, color)
    return View.Texture(w, h, function() return color end)
end

local function Show(o, texture, pixelsPerUnit, order)
    o.layer = SEA_LAYER
    View.Paint(o, texture, pixelsPerUnit, order)
end

-- Called by a timer of Main: the sea replaces the land.
function Sea.Open()
    local mgr = MapMgr.inst  -- its seaCamera is the scene's SeaCamera (Scenes/start.json)
    print_log("Sea: setting sail for the open sea")
    mgr:LoadSeaMap("sea@maps/HarborSea", 4)
end

-- The map manager reports the sea map (through the dispatcher's OnSetMapFinished).
function Sea.Shown()
    local camera = C.SceneObject.Find("SeaCamera")
    local seaCamera = camera:GetComponent("CameraForSea")
    local sea = seaCamera.seaMapObj
    local map = sea.transform
    seaCamera.walls = map:Find("Walls")
    local water = camera:GetComponent("Camera")
    water.cullingMask = 2 ^ SEA_LAYER
    water.depth = 1
    water.backgroundColor = Color.New(0.08, 0.32, 0.52, 1)

    -- The breakwater's picture sits on a child: its collider's outline is in its own units.
    local stones = C.SceneObject.Create("Stones")
    stones.transform:SetParent(map:Find("Walls/Breakwater"), false)
    stones.transform.localPosition = Vector3.New(-0.5, -1, 0)
    Show(stones, Block(2, 13, Color.New(0.5, 0.5, 0.48, 1)), 1, 1)
    Show(map:Find("Walls/Reef").sceneObject, Disc(16, Color.New(0.35, 0.3, 0.25, 1)), 8, 1)
    Show(sea.player.sceneObject, Disc(16, Color.New(0.95, 0.95, 0.9, 1)), 16, 3)
    Show(map:Find("Npcs/Merchant").sceneObject, Disc(16, Color.New(0.2, 0.75, 0.3, 1)), 16, 2)
    Show(map:Find("Npcs/Pirate").sceneObject, Disc(16, Color.New(0.1, 0.1, 0.1, 1)), 16, 2)
    Show(map:Find("Events/Whirlpool").sceneObject, Disc(8, Color.New(0.6, 0.85, 1, 1)), 16, 2)
    Show(map:Find("Events/Treasure").sceneObject, Disc(8, Color.New(1, 0.85, 0.2, 1)), 16, 2)

    -- The NPCs' labels: a panel of the harbour screen's package floats over each of them.
    for _, npc in ipairs({ { "Npcs/Merchant", "Merchant" }, { "Npcs/Pirate", "Pirate" } }) do
        local obj = map:Find(npc[1]):GetComponent("SeaNpcObj")
        obj:SetNpcName(npc[2])
        local label = obj:getComponent()
        print_log(string.format("Sea: %s is labelled %s", obj:GetNpcId(),
            label and label:GetChild("title").text or "(no label)"))
    end

    MapMgr.inst:AddStopMovePos(0, 6, "merchant")
    MapMgr.inst:ShowRandomEvent(1)
    print_log(string.format("Sea: the sea map is %d x %d cells; the merchant waits at (0, 6)",
        2 * sea.mapWidth - 1, 2 * sea.mapHeight - 1))
end

-- Where the ship is, as the sea camera's reports mention it.
function Sea.ShipCell()
    local camera = C.SceneObject.Find("SeaCamera"):GetComponent("CameraForSea")
    local p = camera.seaMapObj.player.position
    return string.format("(%d, %d)", p.x, p.y)
end

return Sea
