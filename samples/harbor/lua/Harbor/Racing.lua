-- The harbour's racing map: after the land tour the map manager shows the racing scene; once
-- the racing camera is on, the player's car, a slow lorry and two item cars are loaded and the
-- race starts. Every racing event is written to the log; the ones that come every physics step
-- (speed, distance, road height, fire) and the steps of a sideways drag are summed up twice a
-- second.
local Racing = {}

-- The layer of every object in the racing templates (layers 8 and 10 are the model views').
local RACING_LAYER = 12

local names = {}
for name, code in pairs(RacingEventType) do names[code] = name end

local steps = 0
local drags, dragged = 0, 0

local function label(v)
    if type(v) == "userdata" then return (string.gsub(v.name, "%(Clone%)$", "")) end
    if type(v) == "table" then return "a collision" end
    if type(v) == "number" then return string.format("%.2f", v) end
    return tostring(v)
end

function Racing.Show()
    print_log("Racing: the harbour road opens")
    MapMgr.inst:LoadRacingMap("racing@maps/HarborRacing", "racing@maps/HarborRoad")
end

-- The racing camera is on: the cars arrive and the race starts.
function Racing.Shown()
    local track = TrackMgr.inst
    -- The racing map's objects are on their own layer (maps/*.prefab.json); the racing camera
    -- draws that layer only, over the harbour view.
    local camera = Corvanta.SceneObject.Find("RacingCamera"):GetComponent("Camera")
    camera.cullingMask = 2 ^ RACING_LAYER
    camera.depth = 2
    camera.backgroundColor = Color.New(0.2, 0.45, 0.2, 1)
    print_log(string.format("Racing: the road is shown, %.2f units of it in view", track.screenViewHeight))
    -- baseId, template, type, position, top speed (km/h), seconds per 100 km/h, hit points,
    -- mass, harm, direction, sideways approach speed, approach distance
    track:LoadCar(1, "racing@maps/RaceCar", 0, Vector3.New(0, 1.2, 0), 220, 0.5, 100, 100, 0, 0, 0, 0)
    track:LoadCar(2, "racing@maps/TrafficCar", 2, Vector3.New(0, 9, 0), 60, 1, 100, 100, 25, 0, 1, 4)
    track:LoadCar(3, "racing@maps/ItemCar", 4, Vector3.New(-2, 6, 0), 0, 1, 100, 10, 0, 0, 0, 0)
    track:LoadCar(4, "racing@maps/ItemCar", 4, Vector3.New(2.5, 12, 0), 0, 1, 100, 10, 0, 0, 0, 0)
    track.hasStart = true
end

function Racing.Event(code, car, a, b)
    local name = names[code] or tostring(code)
    if code == RacingEventType.sudu or code == RacingEventType.licheng
        or code == RacingEventType.jiazai or code == RacingEventType.xuetiao then
        if code == RacingEventType.sudu then
            steps = steps + 1
            if steps % 25 == 0 then
                local player = TrackMgr.inst.player
                print_log(string.format(
                    "Racing: step %d, %s at %.0f km/h, %.1f m driven, x %.2f, dragged %d steps by %.2f",
                    steps, label(car), a, player.distance, player.transform.position.x, drags, dragged))
                drags, dragged = 0, 0
            end
        end
        return
    end
    if code == RacingEventType.yidong then
        drags, dragged = drags + 1, dragged + a
        return
    end
    print_log(string.format("Racing: %s (%d) %s %s %s", name, code, label(car), label(a), label(b)))
end

return Racing
