-- Miscellaneous helpers scripts expect as globals: class, handler, string.split, table.clone.

-- A class table with New(...) calling ctor(self, ...); single inheritance through `super`.
function class(name, super)
    local cls = {__name = name, super = super}
    cls.__index = cls
    if super then setmetatable(cls, {__index = super}) end
    function cls.New(...)
        local obj = setmetatable({}, cls)
        if obj.ctor then obj:ctor(...) end
        return obj
    end
    return cls
end

-- fn bound to obj: handler(obj, fn)(...) calls fn(obj, ...).
function handler(obj, fn)
    return function(...) return fn(obj, ...) end
end

function string.split(s, sep)
    local out = {}
    if sep == nil or sep == "" then
        for c in s:gmatch(".") do out[#out + 1] = c end
        return out
    end
    local start = 1
    while true do
        local i, j = s:find(sep, start, true)
        if not i then
            out[#out + 1] = s:sub(start)
            return out
        end
        out[#out + 1] = s:sub(start, i - 1)
        start = j + 1
    end
end

-- A deep copy that keeps metatables and shared sub-tables shared once.
function table.clone(t, seen)
    if type(t) ~= "table" then return t end
    seen = seen or {}
    if seen[t] then return seen[t] end
    local copy = {}
    seen[t] = copy
    for k, v in pairs(t) do copy[table.clone(k, seen)] = table.clone(v, seen) end
    return setmetatable(copy, getmetatable(t))
end
