-- Vector4: the metatable of the {x=, y=, z=, w=} tables the host pushes.
local sqrt, min, max = math.sqrt, math.min, math.max
local runtime = require "native.runtime"

local Vector4 = {}
Vector4.__index = Vector4

local function New(x, y, z, w)
    return setmetatable({x = x or 0, y = y or 0, z = z or 0, w = w or 0}, Vector4)
end
Vector4.New = New

function Vector4:Clone() return New(self.x, self.y, self.z, self.w) end
function Vector4:SqrMagnitude() return Vector4.Dot(self, self) end
function Vector4:Magnitude() return sqrt(Vector4.Dot(self, self)) end
function Vector4:Normalize()
    local m = self:Magnitude()
    if m > 1e-5 then
        self.x, self.y, self.z, self.w = self.x / m, self.y / m, self.z / m, self.w / m
    else
        self.x, self.y, self.z, self.w = 0, 0, 0, 0
    end
    return self
end
function Vector4.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w end
function Vector4.Distance(a, b) return (a - b):Magnitude() end
function Vector4.Lerp(a, b, t)
    t = min(max(t, 0), 1)
    return New(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
               a.w + (b.w - a.w) * t)
end

Vector4.__add = function(a, b) return New(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w) end
Vector4.__sub = function(a, b) return New(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w) end
Vector4.__mul = function(a, b)
    if type(a) == "number" then a, b = b, a end
    return New(a.x * b, a.y * b, a.z * b, a.w * b)
end
Vector4.__div = function(a, s) return New(a.x / s, a.y / s, a.z / s, a.w / s) end
Vector4.__unm = function(a) return New(-a.x, -a.y, -a.z, -a.w) end
Vector4.__eq = function(a, b) return Vector4.SqrMagnitude(a - b) < 1e-10 end
Vector4.__tostring = function(v)
    return string.format("(%.2f, %.2f, %.2f, %.2f)", v.x, v.y, v.z, v.w)
end

setmetatable(Vector4, {
    __index = function(_, k)
        if k == "zero" then return New(0, 0, 0, 0) end
        if k == "one" then return New(1, 1, 1, 1) end
    end,
    __call = function(_, x, y, z, w) return New(x, y, z, w) end,
})

runtime.setvaluetype("Vector4", Vector4)
return Vector4
