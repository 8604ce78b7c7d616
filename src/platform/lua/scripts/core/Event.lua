-- Events: a list of handlers called in the order they were added. Call is safe: a failing
-- handler is reported and the others still run; handlers added during a call run from the next
-- call on, handlers removed during a call are not called again.
-- UpdateBeat, LateUpdateBeat and FixedUpdateBeat are fired by the host's frame pump through
-- Events.Update, Events.LateUpdate and Events.FixedUpdate.
local traceback = debug.traceback

local Event = {}
Event.__index = Event

local function report(name, err)
    local log = rawget(_G, "print_error") or print
    log("error in event '" .. tostring(name) .. "': " .. tostring(err))
end

function Event.New(name)
    return setmetatable({name = name, list = {}, depth = 0, dirty = false}, Event)
end

-- Adds fn (called as fn(obj, ...) when obj is given). Answers fn, for Remove.
function Event:Add(fn, obj)
    assert(type(fn) == "function", "event handler must be a function")
    self.list[#self.list + 1] = {fn = fn, obj = obj}
    return fn
end

function Event:Remove(fn, obj)
    for _, h in ipairs(self.list) do
        if h.fn == fn and h.obj == obj and not h.removed then
            h.removed = true
            self.dirty = true
            break
        end
    end
    if self.depth == 0 then self:Compact() end
end

function Event:Clear()
    for _, h in ipairs(self.list) do h.removed = true end
    self.dirty = true
    if self.depth == 0 then self:Compact() end
end

function Event:Count()
    local n = 0
    for _, h in ipairs(self.list) do if not h.removed then n = n + 1 end end
    return n
end

function Event:Compact()
    if not self.dirty then return end
    local kept = {}
    for _, h in ipairs(self.list) do if not h.removed then kept[#kept + 1] = h end end
    self.list = kept
    self.dirty = false
end

function Event:Call(...)
    local list, n = self.list, #self.list
    self.depth = self.depth + 1
    for i = 1, n do
        local h = list[i]
        if not h.removed then
            local ok, err
            if h.obj ~= nil then
                ok, err = xpcall(h.fn, traceback, h.obj, ...)
            else
                ok, err = xpcall(h.fn, traceback, ...)
            end
            if not ok then report(self.name, err) end
        end
    end
    self.depth = self.depth - 1
    if self.depth == 0 then self:Compact() end
end
Event.__call = Event.Call

local Events = {Event = Event}
Events.UpdateBeat = Event.New("UpdateBeat")
Events.LateUpdateBeat = Event.New("LateUpdateBeat")
Events.FixedUpdateBeat = Event.New("FixedUpdateBeat")

-- Called by the frame pump.
function Events.Update(deltaTime, unscaledDeltaTime)
    Events.UpdateBeat:Call(deltaTime, unscaledDeltaTime)
end
function Events.LateUpdate() Events.LateUpdateBeat:Call() end
function Events.FixedUpdate(fixedDeltaTime) Events.FixedUpdateBeat:Call(fixedDeltaTime) end

return Events
