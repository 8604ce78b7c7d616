-- The harbour town's land map (maps/HarborLand): the quay, a warehouse of one floor and a
-- lighthouse of four, the market stall with its flag, the harbour office shown as a button, the
-- dockyard department, a flag on the square, three street NPCs on routes and a looping ground
-- that follows the camera. Its objects sit on the land layer, which only the land camera draws;
-- their pictures are painted here when the map is shown. Six seconds in, night falls.
local C = Corvanta
local View = require "Harbor/View"
local Land = {}

local LAND_LAYER = 9  -- the land camera draws this layer only
Land.LAYER = LAND_LAYER
local FLAG = "land@maps/flagpole"

local function Block(w, h, paint)
    local t = View.Texture(w, h, paint)
    t.filterMode = C.FilterMode.Point
    return t
end

-- Gives an object a picture whose pivot is at (px, py) of the picture (0..1).
local function Show(o, texture, pixelsPerUnit, order, px, py)
    o.layer = LAND_LAYER
    local r = o:GetComponent("SpriteRenderer") or o:AddComponent("SpriteRenderer")
    r.sprite = C.Sprite.Create(texture, C.Rect.New(0, 0, texture.width, texture.height),
        Vector2.New(px or 0.5, py or 0.5), pixelsPerUnit)
    r.sortingOrder = order
    return r
end

local function Rgb(r, g, b, a) return Color.New(r, g, b, a or 1) end

-- The ground: grass crossed by the town's diagonal streets (x +- 2y a multiple of 12 units).
local function Ground()
    return Block(120, 72, function(x, y)
        local u, v = x / 2, y / 2
        local a, b = (u + 2 * v) % 12, (u - 2 * v) % 12
        if a < 1.2 or b < 1.2 then return Rgb(0.62, 0.6, 0.55) end
        if (x * 7 + y * 13) % 17 == 0 then return Rgb(0.3, 0.5, 0.28) end
        return Rgb(0.38, 0.58, 0.33)
    end)
end

-- Building pieces, drawn in light greys so that the building's colour tints them.
local function Floor(wUnits, h, door)
    local w = wUnits * 4
    return Block(w, h, function(x, y)
        if x == 0 or x == w - 1 or y == 0 then return Rgb(0.55, 0.55, 0.55) end
        if door and y < 4 and math.abs(x - w / 2) < 1.5 then return Rgb(0.35, 0.22, 0.12) end
        if not door and y >= 1 and y <= 2 and x % 4 == 2 then return Rgb(0.25, 0.3, 0.4) end
        return Rgb(0.95, 0.95, 0.95)
    end)
end

local function Roof(wUnits)
    local w = wUnits * 4 + 2
    return Block(w, 8, function(x, y)
        if math.abs(x - (w - 1) / 2) <= (w / 2) * (1 - y / 8) then return Rgb(0.7, 0.25, 0.2) end
        return nil
    end)
end

local function Dot(color)
    return Block(4, 4, function() return color end)
end

local WIDTHS = { Warehouse = 4, Lighthouse = 2 }  -- as the template's outlines are

local function PaintBuilding(b)
    local t = b.transform
    local width = WIDTHS[b.sceneObject.name] or 3
    Show(t:Find("bottom").sceneObject, Floor(width, 6, true), 4, 2, 0.5, 0)
    for i = 1, t.childCount - 1 do
        local c = t:GetChild(i)
        if string.find(c.sceneObject.name, "middle") then
            Show(c.sceneObject, Floor(width - 0.4, 4, false), 4, 2, 0.5, 0)
        end
    end
    Show(t:Find("roof").sceneObject, Roof(width), 4, 2, 0.5, 0)
    Show(t:Find("day").sceneObject, Dot(Rgb(0.2, 0.55, 0.3)), 8, 3)   -- a green awning
    Show(t:Find("night").sceneObject, Dot(Rgb(1, 0.85, 0.3)), 6, 10)  -- a lamp, above the dusk
end

local function Floors(b)
    local n = 0
    for i = 0, b.transform.childCount - 1 do
        if string.find(b.transform:GetChild(i).sceneObject.name, "middle") then n = n + 1 end
    end
    return n
end

-- Routes along the streets. Each begins with a short leg: the models come from their bundle a
-- few frames after the route starts, and an NPC shows them from its next leg on.
local routes = {
    { "car", 3, { { -8, -4 }, { -6, -3 }, { 0, -6 }, { 12, 0 }, { 18, 3 } } },
    { "van", 2.5, { { 8, 4 }, { 6, 3 }, { 0, 6 }, { -12, 0 }, { -18, -3 } } },
    -- The repeated corner is dropped by the host: the car does not stop there.
    { "car", 2, { { -2, 7 }, { 0, 6 }, { 0, 6 }, { 6, 9 }, { 12, 6 } } },
}

local function Json(points)
    local parts = {}
    for i, p in ipairs(points) do
        parts[i] = string.format('{"x":%g,"y":%g,"z":0}', p[1], p[2])
    end
    return "[" .. table.concat(parts, ",") .. "]"
end

local land  -- the map's root while it is shown

local function Buildings()
    return land:GetComponentsInChildren("BuildingItem")
end

-- A press on a building: down to 90 % and back.
local function Press(b)
    local t = b.transform
    local s = t.localScale
    C.Util.DOScale(t, Vector3.New(s.x * 0.9, s.y * 0.9, s.z), 0.08, function()
        C.Util.DOScale(t, s, 0.08, function() end)
    end)
end

-- The map manager reports the land map (through the dispatcher's OnSetMapFinished).
function Land.Shown()
    land = MapMgr.inst.transform:Find("HarborLand(Clone)").sceneObject
    local cameraObject = C.SceneObject.Find("MainCamera")
    local camera = cameraObject:GetComponent("Camera")
    camera.cullingMask = 2 ^ LAND_LAYER
    camera.depth = 1  -- drawn over the harbour view
    camera.backgroundColor = Rgb(0.38, 0.58, 0.33)
    local map = land.transform

    -- The ground: four tiles kept around the camera.
    local ground = Ground()
    local tiles = {}
    for i = 0, 3 do
        tiles[i + 1] = map:Find("Tile" .. i)
        Show(tiles[i + 1].sceneObject, ground, 2, -20, 0, 0)
    end
    local loop = cameraObject:GetComponent("LoopMap") or cameraObject:AddComponent("LoopMap")
    loop.mapWidth = 60
    loop.mapHeight = 36
    loop.baseMaps = tiles

    Show(map:Find("Quay").sceneObject, Block(80, 12, function(x, y)
        if y == 11 then return Rgb(0.85, 0.85, 0.8) end
        return (x + y) % 6 == 0 and Rgb(0.45, 0.48, 0.5) or Rgb(0.55, 0.58, 0.6)
    end), 2, -5)
    for _, b in ipairs(Buildings()) do
        if b.shopBuilding then
            Show(b.shopBuilding, Block(20, 14, function(x, y)
                if y >= 10 then return (math.floor(x / 2) % 2 == 0) and Rgb(0.9, 0.2, 0.2) or Rgb(1, 1, 1) end
                if x < 2 or x > 17 then return Rgb(0.5, 0.35, 0.2) end
                if y < 5 then return Rgb(0.95, 0.95, 0.9) end
                return nil
            end), 4, 2, 0.5, 0)
        else
            PaintBuilding(b)
        end
    end
    Show(map:Find("HarbourOffice").sceneObject, Block(12, 10, function(x, y)
        if y >= 7 then return Rgb(0.25, 0.35, 0.6) end
        return (x % 4 == 1 and y > 2 and y < 6) and Rgb(0.3, 0.4, 0.5) or Rgb(0.9, 0.9, 0.85)
    end), 4, 2)
    Show(map:Find("Departments/12/Dockyard").sceneObject, Block(40, 24, function(x, y)
        local dx, dy = math.abs(x - 19.5) / 20, math.abs(y - 11.5) / 12
        if dx + dy > 1 then return nil end
        if dx + dy > 0.9 then return Rgb(0.2, 0.35, 0.7, 0.9) end
        return Rgb(0.3, 0.5, 0.9, 0.35)
    end), 4, -3)
    Show(map:Find("Night").sceneObject, Block(1, 1, function() return Rgb(0.05, 0.07, 0.2, 0.55) end),
        0.01, 4)

    -- Two buildings of different levels and a shop, as the templates shaped them.
    local described = {}
    for _, b in ipairs(Buildings()) do
        local o = b.sceneObject
        described[#described + 1] = b.shopBuilding and (o.name .. " (shop)")
            or string.format("%s (level %d of %d)", o.name, b.middleNum, b.maxMiddleNum)
    end
    print_log("Land: buildings " .. table.concat(described, ", "))

    -- The harbour office's button, drawn by its panel over the office.
    local item = map:Find("HarbourOffice"):GetComponent("mapItem")
    local button = item:getComponent()
    if button then
        button.title = "Harbour office"
        button:On("onClick", function()
            print_log("Land: the harbour office button is pressed")
            item:DoClickAni()
        end)
        print_log(string.format("Land: map item HarbourOffice shows \"%s\" at order %d",
            button.title, item:GetSortingOrder()))
    end


    -- Street traffic.
    local npcs = map:Find("Traffic"):GetComponent("NpcManager")
    for _, r in ipairs(routes) do
        npcs:CreateNpc(r[1], Json(r[3]), #r[3], r[2], 0)
    end
    print_log(string.format("Land: %d street NPCs on their routes, %d ground tiles of %gx%g",
        #npcs.sceneObject:GetComponentsInChildren("NpcController") - 1, #tiles,
        loop.mapWidth, loop.mapHeight))

    coroutine.start(function()
        -- Flags from the land bundle: the square's through the map manager, the market's
        -- through its building.
        MapMgr.inst:SetFlagPole(FLAG)
        map:Find("Market"):GetComponent("BuildingItem"):SetFlagPole(FLAG)
        coroutine.wait(0.5)
        local square = map:Find("Square"):GetComponent("flagObj")
        local market = map:Find("Market/Flag"):GetComponent("flagObj")
        local function name(f)
            local s = f and f.sr and f.sr.sprite
            return s and s.name or "none"
        end
        print_log("Land: flags raised on the square (" .. name(square) .. ") and the market ("
            .. name(market) .. ")")
        coroutine.wait(math.max(0, 6.1 - C.Time.time))
        Land.Night()
    end)
end

-- Dusk: the map manager turns the map to night (overlay, car lights), the buildings light up.
function Land.Night()
    if not land or not land.activeInHierarchy then return end
    MapMgr.inst:SetMapToNight(1)
    for _, b in ipairs(Buildings()) do b:SetBuildToNight(true) end
    local lights = 0
    for _, l in ipairs(C.SceneObject.FindAllWithTag("CarLight")) do
        if l.activeInHierarchy then lights = lights + 1 end
    end
    local camera = C.SceneObject.Find("MainCamera"):GetComponent("Camera")
    local dock = camera:WorldToScreenPoint(land.transform:Find("Departments/12/Dockyard").position)
    print_log(string.format("Land: night falls at %.1f s; %d car lights on; the dockyard is at (%d, %d)",
        C.Time.time, lights, dock.x, dock.y))
end

-- A tap on the land map: the building under it, if any, is pressed.
function Land.Tap(p)
    if not land or not land.activeInHierarchy then return nil end
    for _, b in ipairs(Buildings()) do
        if b:Isclick(p) then
            Press(b)
            return b.sceneObject.name
        end
    end
    return nil
end

-- A department area reports every frame a finger rests on it; one line per touch is enough.
local lastReport = -1
function Land.Department(id)
    local now = C.Time.time
    if now - lastReport > 0.3 then print_log("Land: department " .. id .. " is tapped") end
    lastReport = now
end

return Land
