-- Coroutine helpers on the host's frame loop: coroutine.start runs a function as a coroutine;
-- inside it coroutine.wait(seconds), coroutine.waitReal(seconds), coroutine.step(frames),
-- coroutine.waitUntil(predicate) and coroutine.waitFor(operation) suspend it until the host's
-- task bridge resumes it (once per frame, through Scheduler.Step). coroutine.stop ends one.
local create, resume, running, yield, status = coroutine.create, coroutine.resume,
    coroutine.running, coroutine.yield, coroutine.status

local Scheduler = {waiting = {}, order = {}, frame = 0}
-- Frame times are single-precision floats: five frames of 0.02 s must finish a 0.1 s wait.
local kTimeSlack = 1e-6
local waiting, order = Scheduler.waiting, Scheduler.order

local function report(co, err)
    local log = rawget(_G, "print_error") or print
    log("error in coroutine: " .. debug.traceback(co, tostring(err)))
end

local function run(co, ...)
    local ok, err = resume(co, ...)
    if not ok then report(co, err) end
end

local function suspend(wait)
    local co = running()
    if not co or not Scheduler.running[co] then
        error("coroutine.wait and its kin must be called inside coroutine.start", 3)
    end
    if waiting[co] == nil then order[#order + 1] = co end
    waiting[co] = wait
    yield()
end

Scheduler.running = setmetatable({}, {__mode = "k"})

function coroutine.start(fn, ...)
    local co = create(fn)
    Scheduler.running[co] = true
    run(co, ...)
    return co
end

function coroutine.wait(seconds) suspend({kind = "seconds", left = seconds or 0}) end
function coroutine.waitReal(seconds) suspend({kind = "real", left = seconds or 0}) end
function coroutine.step(frames) suspend({kind = "frames", left = frames or 1}) end
function coroutine.waitUntil(predicate) suspend({kind = "until", predicate = predicate}) end
-- Any host operation with IsDone() (asset loads, web requests) or an isDone field.
function coroutine.waitFor(op)
    suspend({kind = "until", predicate = function()
        if type(op.IsDone) == "function" then return op:IsDone() end
        return op.isDone
    end})
end

function coroutine.stop(co)
    if co and waiting[co] ~= nil then waiting[co] = false end
    if co then Scheduler.running[co] = nil end
end

-- Whether a coroutine started here is still waiting.
function Scheduler.IsWaiting(co) return waiting[co] and true or false end
function Scheduler.Count()
    local n = 0
    for _, w in pairs(waiting) do if w then n = n + 1 end end
    return n
end

-- Called by the task bridge once per frame, in the task phase.
function Scheduler.Step(deltaTime, unscaledDeltaTime)
    Scheduler.frame = Scheduler.frame + 1
    local n = #order
    local kept = {}
    for i = 1, n do
        local co = order[i]
        local w = waiting[co]
        local ready = false
        if w then
            if w.kind == "seconds" then
                w.left = w.left - deltaTime
                ready = w.left <= kTimeSlack
            elseif w.kind == "real" then
                w.left = w.left - unscaledDeltaTime
                ready = w.left <= kTimeSlack
            elseif w.kind == "frames" then
                w.left = w.left - 1
                ready = w.left <= 0
            else
                local ok, result = pcall(w.predicate)
                if not ok then
                    report(co, result)
                    w = false
                    waiting[co] = false
                else
                    ready = result and true or false
                end
            end
        end
        if w and ready then
            waiting[co] = nil
            -- A coroutine that waits again is appended to `order` and kept below.
            if status(co) == "suspended" then run(co) end
        elseif w then
            kept[#kept + 1] = co
        else
            waiting[co] = nil
        end
    end
    -- Coroutines that started waiting during this step were appended after n.
    for i = n + 1, #order do
        local co = order[i]
        if waiting[co] then kept[#kept + 1] = co end
    end
    for i = #order, 1, -1 do order[i] = nil end
    for i = 1, #kept do order[i] = kept[i] end
end

return Scheduler
