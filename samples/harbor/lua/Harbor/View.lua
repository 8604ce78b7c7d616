-- What the player sees of the harbour: a sky and a sea with waves, the player's ship and the
-- buoys, drawn by an orthographic main camera that renders at 70 % of the screen's resolution
-- through a CameraResolutionController. The pictures are painted here, texel by texel. The land
-- and sea maps are drawn over it by their own cameras while they are shown.
local C = Corvanta
local View = {}

local function Texture(width, height, paint)
    local t = C.Texture2D.New(width, height, Color.New(0, 0, 0, 0))
    for y = 0, height - 1 do
        for x = 0, width - 1 do
            local c = paint(x, y)
            if c then t:SetPixel(x, y, c) end
        end
    end
    t:Apply()
    return t
end

-- Gives an object a sprite renderer showing the whole texture.
local function Paint(o, texture, pixelsPerUnit, order)
    local r = o:GetComponent("SpriteRenderer") or o:AddComponent("SpriteRenderer")
    r.sprite = C.Sprite.Create(texture, C.Rect.New(0, 0, texture.width, texture.height),
        Vector2.New(0.5, 0.5), pixelsPerUnit)
    r.sortingOrder = order
    return r
end

local function SpriteObject(name, texture, pixelsPerUnit, x, y, order)
    local o = C.SceneObject.Create(name)
    local r = Paint(o, texture, pixelsPerUnit, order)
    o.transform.position = Vector3.New(x, y, 0)
    return o, r
end

-- For the other views of the sample (the sea map paints its pictures the same way).
View.Texture = Texture
View.Paint = Paint

-- The sea: deep blue at the bottom, lighter towards the horizon, with rows of wave crests.
local function Sea()
    local w, h = 96, 40
    local tex = Texture(w, h, function(x, y)
        local k = y / (h - 1)
        local crest = (y % 8 == 3) and ((x + math.floor(y / 8) * 5) % 12 < 5)
        if crest then return Color.New(0.75, 0.88, 0.95, 1) end
        return Color.New(0.05 + 0.15 * k, 0.25 + 0.3 * k, 0.45 + 0.25 * k, 1)
    end)
    tex.filterMode = C.FilterMode.Point
    return SpriteObject("Sea", tex, w / 18, 0, -1.6, 0)
end

-- The ship: a brown hull, a mast and a white sail, seen from the side.
local function Ship()
    local w, h = 32, 28
    local tex = Texture(w, h, function(x, y)
        if y < 7 and x >= 3 + math.floor((6 - y) / 2) and x <= 28 - math.floor((6 - y) / 2) then
            return Color.New(0.45, 0.25, 0.1, 1)
        end
        if x == 15 and y >= 7 and y < 27 then return Color.New(0.3, 0.2, 0.1, 1) end
        if y >= 9 and y < 26 and x > 15 and x - 16 < (y - 8) * 0.7 then
            return Color.New(0.97, 0.97, 0.92, 1)
        end
        if y >= 24 and y < 27 and x >= 12 and x < 15 then return Color.New(0.85, 0.1, 0.1, 1) end
        return nil
    end)
    tex.filterMode = C.FilterMode.Point
    return SpriteObject("PlayerShip", tex, 10, -2.5, -0.9, 2)
end

local buoyTexture
local function BuoyTexture()
    if buoyTexture then return buoyTexture end
    buoyTexture = Texture(16, 16, function(x, y)
        local dx, dy = x - 7.5, y - 7.5
        if dx * dx + dy * dy > 56 then return nil end
        if y >= 6 and y < 10 then return Color.New(0.98, 0.98, 0.98, 1) end
        return Color.New(0.9, 0.15, 0.1, 1)
    end)
    return buoyTexture
end

-- Gives a pooled buoy object its picture and its place on the water.
function View.PlaceBuoy(buoy, index)
    local r = buoy:GetComponent("SpriteRenderer") or buoy:AddComponent("SpriteRenderer")
    r.sprite = C.Sprite.Create(BuoyTexture(), C.Rect.New(0, 0, 16, 16), Vector2.New(0.5, 0.5), 16)
    r.sortingOrder = 1
    buoy.transform.position = Vector3.New(0.8 + index * 2.4, -2.9 + (index % 2) * 1.1, 0)
end

function View.Build()
    local camera = C.SceneObject.Create("Main Camera")
    camera.tag = "MainCamera"
    camera.transform.position = Vector3.New(0, 0, -10)
    local cam = camera:AddComponent("Camera")
    cam.orthographic = true
    cam.orthographicSize = 5
    cam.backgroundColor = Color.New(0.55, 0.78, 0.95, 1)
    -- Every layer but the model views' (8 and 10) and the land's (9), sea's (11) and race's (12):
    -- those have cameras of their own.
    cam.cullingMask = -1 - 2 ^ 8 - 2 ^ 9 - 2 ^ 10 - 2 ^ 11 - 2 ^ 12
    local controller = camera:AddComponent("CameraResolutionController")
    controller.m_RTScaleFactor = 0.7
    Sea()
    Ship()
    print_log(string.format("View: the harbour is drawn by %s at %d%% resolution",
        camera.name, math.floor(controller.m_RTScaleFactor * 100 + 0.5)))
    return camera
end

return View
