-- Vector3: the metatable of the {x=, y=, z=} tables the host pushes; the host reads back any
-- table with numeric x and y (z defaults to 0).
local sqrt, acos, min, max = math.sqrt, math.acos, math.min, math.max
local runtime = require "native.runtime"

local Vector3 = {}
local get = {}
Vector3.__index = Vector3

local function New(x, y, z)
    return setmetatable({x = x or 0, y = y or 0, z = z or 0}, Vector3)
end
Vector3.New = New

function Vector3:Set(x, y, z)
    self.x, self.y, self.z = x or 0, y or 0, z or 0
    return self
end
function Vector3:Clone() return New(self.x, self.y, self.z) end
function Vector3:Get() return self.x, self.y, self.z end
function Vector3:SqrMagnitude() return self.x * self.x + self.y * self.y + self.z * self.z end
function Vector3:Magnitude() return sqrt(self.x * self.x + self.y * self.y + self.z * self.z) end
-- Normalises in place (vectors too short to have a direction become zero) and answers self.
function Vector3:Normalize()
    local m = self:Magnitude()
    if m > 1e-5 then
        self.x, self.y, self.z = self.x / m, self.y / m, self.z / m
    else
        self.x, self.y, self.z = 0, 0, 0
    end
    return self
end
function Vector3:Normalized() return self:Clone():Normalize() end
function Vector3:Mul(s)
    self.x, self.y, self.z = self.x * s, self.y * s, self.z * s
    return self
end
function Vector3:Add(v)
    self.x, self.y, self.z = self.x + v.x, self.y + v.y, self.z + (v.z or 0)
    return self
end
function Vector3:Sub(v)
    self.x, self.y, self.z = self.x - v.x, self.y - v.y, self.z - (v.z or 0)
    return self
end
function Vector3:Equals(v) return self == v end

function Vector3.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z end
function Vector3.Cross(a, b)
    return New(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x)
end
function Vector3.Distance(a, b)
    local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
    return sqrt(dx * dx + dy * dy + dz * dz)
end
function Vector3.Lerp(a, b, t)
    t = min(max(t, 0), 1)
    return New(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t)
end
function Vector3.LerpUnclamped(a, b, t)
    return New(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t)
end
function Vector3.MoveTowards(current, target, maxDelta)
    local d = target - current
    local m = d:Magnitude()
    if m <= maxDelta or m < 1e-9 then return target:Clone() end
    return current + d / m * maxDelta
end
-- Angle between two vectors in degrees.
function Vector3.Angle(a, b)
    local denom = sqrt(a:SqrMagnitude() * b:SqrMagnitude())
    if denom < 1e-15 then return 0 end
    return acos(min(max(Vector3.Dot(a, b) / denom, -1), 1)) * 57.29577951308232
end
function Vector3.Scale(a, b) return New(a.x * b.x, a.y * b.y, a.z * b.z) end
function Vector3.Max(a, b) return New(max(a.x, b.x), max(a.y, b.y), max(a.z, b.z)) end
function Vector3.Min(a, b) return New(min(a.x, b.x), min(a.y, b.y), min(a.z, b.z)) end

Vector3.__add = function(a, b) return New(a.x + b.x, a.y + b.y, (a.z or 0) + (b.z or 0)) end
Vector3.__sub = function(a, b) return New(a.x - b.x, a.y - b.y, (a.z or 0) - (b.z or 0)) end
Vector3.__mul = function(a, b)
    if type(a) == "number" then return New(b.x * a, b.y * a, b.z * a) end
    if type(b) == "number" then return New(a.x * b, a.y * b, a.z * b) end
    return New(a.x * b.x, a.y * b.y, a.z * b.z)
end
Vector3.__div = function(a, s) return New(a.x / s, a.y / s, a.z / s) end
Vector3.__unm = function(a) return New(-a.x, -a.y, -a.z) end
-- Approximate, as on the host: squared distance below 1e-10.
Vector3.__eq = function(a, b)
    local dx, dy, dz = a.x - b.x, a.y - b.y, a.z - b.z
    return dx * dx + dy * dy + dz * dz < 1e-10
end
Vector3.__tostring = function(v) return string.format("(%.2f, %.2f, %.2f)", v.x, v.y, v.z) end

get.zero = function() return New(0, 0, 0) end
get.one = function() return New(1, 1, 1) end
get.up = function() return New(0, 1, 0) end
get.down = function() return New(0, -1, 0) end
get.left = function() return New(-1, 0, 0) end
get.right = function() return New(1, 0, 0) end
get.forward = function() return New(0, 0, 1) end
get.back = function() return New(0, 0, -1) end
-- Instance properties read through the same table.
get.magnitude = function(v) return v and v:Magnitude() end
get.normalized = function(v) return v and v:Normalized() end

-- Constants are fresh tables each time, so a script that changes one changes only its copy.
setmetatable(Vector3, {
    __index = function(_, k)
        local g = get[k]
        if g then return g() end
    end,
    __call = function(_, x, y, z) return New(x, y, z) end,
})
Vector3.__index = function(t, k)
    local m = rawget(Vector3, k)
    if m ~= nil then return m end
    local g = get[k]
    if g then return g(t) end
end

runtime.setvaluetype("Vector3", Vector3)
return Vector3
