-- Fog of war over the harbour town: a fog team on the land map's camera ("MainCamera"),
-- revealed around the player's ship, the land map's warehouse, lighthouse and market, and a lookout
-- boat that sails across the view. Where the boat has been stays half cleared; the fog is
-- blurred once.
local C = Corvanta
local Fog = {}

local function Unit(obj, radius)
    local u = obj:AddComponent("FogOfWarUnit")
    u.circleRadius = radius
    u.innerRadius = 0.6
    return u
end

function Fog.Cover()
    local camera = C.SceneObject.Find("MainCamera")
    if not camera or camera:GetComponent("FogOfWar") then return end
    local p = camera.transform.position
    local fow = camera:AddComponent("FogOfWar")
    fow.mapResolution = Vector2i.New(64, 64)
    fow.mapSize = 48
    fow.mapOffset = Vector2.New(p.x, p.y)
    fow.plane = FogOfWarPlane.XY
    fow.physics = FogOfWarPhysics.Physics2D
    fow.fogColor = Color.New(0.08, 0.1, 0.2, 0.6)
    fow.blurAmount = 1
    fow.blurIterations = 1
    fow.fadeDuration = 0.3
    fow:Reinitialize()
    local units = 0
    for _, name in ipairs({ "PlayerShip", "Warehouse", "Lighthouse", "Market" }) do
        local obj = C.SceneObject.Find(name)
        if obj then
            Unit(obj, name == "PlayerShip" and 2.5 or 3)
            units = units + 1
        end
    end
    local boat = C.SceneObject.Create("Lookout")
    boat.transform.position = Vector3.New(p.x - 7, p.y - 2, 0)
    Unit(boat, 2)
    units = units + 1
    C.Util.DOMove(boat.transform, Vector3.New(p.x + 2, p.y - 2, 0), 1.2)
    print_log(string.format("Fog: team %d on %s over %d x %d units at (%.1f, %.1f), %d units",
        fow.team, camera.name, fow.mapSize, fow.mapSize, p.x, p.y, units))
    local passes = 0
    fow.onRenderFogTexture = { function()
        passes = passes + 1
        if passes == 90 then
            print_log(string.format("Fog: after %d passes the boat's wake reads %d, explored %.2f",
                passes, fow:GetFogValue(Vector3.New(p.x - 5, p.y - 2, 0)), fow:ExploredArea()))
        end
    end }
end

return Fog
