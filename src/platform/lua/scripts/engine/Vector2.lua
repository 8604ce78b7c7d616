-- Vector2: the metatable of the {x=, y=} tables the host pushes (screen and touch positions).
local sqrt, min, max = math.sqrt, math.min, math.max
local runtime = require "native.runtime"

local Vector2 = {}
local get = {}

local function New(x, y) return setmetatable({x = x or 0, y = y or 0}, Vector2) end
Vector2.New = New

function Vector2:Set(x, y)
    self.x, self.y = x or 0, y or 0
    return self
end
function Vector2:Clone() return New(self.x, self.y) end
function Vector2:Get() return self.x, self.y end
function Vector2:SqrMagnitude() return self.x * self.x + self.y * self.y end
function Vector2:Magnitude() return sqrt(self.x * self.x + self.y * self.y) end
function Vector2:Normalize()
    local m = self:Magnitude()
    if m > 1e-5 then
        self.x, self.y = self.x / m, self.y / m
    else
        self.x, self.y = 0, 0
    end
    return self
end
function Vector2:Normalized() return self:Clone():Normalize() end
function Vector2.Dot(a, b) return a.x * b.x + a.y * b.y end
function Vector2.Distance(a, b)
    local dx, dy = a.x - b.x, a.y - b.y
    return sqrt(dx * dx + dy * dy)
end
function Vector2.Lerp(a, b, t)
    t = min(max(t, 0), 1)
    return New(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t)
end

Vector2.__add = function(a, b) return New(a.x + b.x, a.y + b.y) end
Vector2.__sub = function(a, b) return New(a.x - b.x, a.y - b.y) end
Vector2.__mul = function(a, b)
    if type(a) == "number" then return New(b.x * a, b.y * a) end
    if type(b) == "number" then return New(a.x * b, a.y * b) end
    return New(a.x * b.x, a.y * b.y)
end
Vector2.__div = function(a, s) return New(a.x / s, a.y / s) end
Vector2.__unm = function(a) return New(-a.x, -a.y) end
Vector2.__eq = function(a, b)
    local dx, dy = a.x - b.x, a.y - b.y
    return dx * dx + dy * dy < 1e-10
end
Vector2.__tostring = function(v) return string.format("(%.2f, %.2f)", v.x, v.y) end

get.zero = function() return New(0, 0) end
get.one = function() return New(1, 1) end
get.up = function() return New(0, 1) end
get.right = function() return New(1, 0) end
get.magnitude = function(v) return v and v:Magnitude() end
get.normalized = function(v) return v and v:Normalized() end

setmetatable(Vector2, {
    __index = function(_, k)
        local g = get[k]
        if g then return g() end
    end,
    __call = function(_, x, y) return New(x, y) end,
})
Vector2.__index = function(t, k)
    local m = rawget(Vector2, k)
    if m ~= nil then return m end
    local g = get[k]
    if g then return g(t) end
end

runtime.setvaluetype("Vector2", Vector2)
return Vector2
