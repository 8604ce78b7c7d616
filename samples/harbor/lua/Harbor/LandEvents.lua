-- The map's events, bound to the dispatcher on "/mapMgr". Each is written to the log so the
-- demo shows what the map camera reported; the long press that ends the land tour opens the
-- racing map, whose events go to Harbor/Racing.
local LandEvents = {}
LandEvents.__index = LandEvents

function LandEvents.New(cls)
    return setmetatable({ moves = 0, scales = 0 }, cls)
end

local function at(p)
    return string.format("(%d, %d)", p.x, p.y)
end

local function section()
    local camera = Corvanta.Camera and Corvanta.SceneObject.Find("MainCamera")
    local map = camera and camera:GetComponent("CameraForMap")
    return map and map:GetTriggerSection() or "-1"
end

local Racing = require("Harbor/Racing")
local Land = require("Harbor/Land")

function LandEvents:OnSetMapFinished(index, kind)
    print_log(string.format("Land: map %d of kind %d is shown", index, kind))
    if kind == 0 then
        Land.Shown()
        require("Harbor/Fog").Cover()
    end
    if kind == 1 then require("Harbor/Sea").Shown() end
    if kind == 2 then Racing.Shown() end
end

function LandEvents:StopNpc(npcId)
    print_log("Sea: the ship is stopped by " .. npcId .. " at " .. require("Harbor/Sea").ShipCell())
end

function LandEvents:OnSeaNpc(npcId, hasOpen)
    print_log("Sea: tap on " .. npcId .. " (open: " .. tostring(hasOpen) .. ")")
end

function LandEvents:DispaterRacingEvent(code, car, a, b)
    Racing.Event(code, car, a, b)
end

function LandEvents:OnTouch(p)
    local building = Land.Tap(p)
    local w = Corvanta.SceneObject.Find("MainCamera"):GetComponent("Camera"):ScreenToWorldPoint(p)
    print_log(string.format("Land: tap at %s, world (%.1f, %.1f), section %s%s", at(p), w.x, w.y,
        section(), building and (", on the " .. building .. ", pressed") or ""))
end

function LandEvents:OnClickDepartmentArea(id)
    Land.Department(id)
end

function LandEvents:OnMoveBegin(p)
    self.moves = 0
    print_log("Land: pan begins at " .. at(p))
end

function LandEvents:OnMove(p)
    self.moves = self.moves + 1
end

function LandEvents:OnMoveEnd(p)
    local pos = Corvanta.SceneObject.Find("MainCamera").transform.position
    print_log(string.format("Land: pan ends at %s after %d updates; camera at (%.2f, %.2f), section %s",
        at(p), self.moves, pos.x, pos.y, section()))
end

function LandEvents:OnScaleChanged()
    self.scales = self.scales + 1
    if self.scales == 1 then print_log("Land: pinch begins") end
end

function LandEvents:OnTouchBegin(p)
    print_log("Land: long press begins at " .. at(p))
end

function LandEvents:OnTouchEnd(p)
    local size = Corvanta.SceneObject.Find("MainCamera"):GetComponent("Camera").orthographicSize
    print_log(string.format("Land: long press ends at %s; zoom %.2f after %d pinch updates",
        at(p), size, self.scales))
    Racing.Show()
end

function LandEvents:OnTouchUI(p)
    print_log("Land: touch on the UI at " .. at(p))
end

return LandEvents
