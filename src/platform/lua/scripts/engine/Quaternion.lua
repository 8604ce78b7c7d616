-- Quaternion: the metatable of the {x=, y=, z=, w=} rotation tables the host pushes.
local sqrt, sin, cos, acos, min, max, abs = math.sqrt, math.sin, math.cos, math.acos, math.min,
    math.max, math.abs
local runtime = require "native.runtime"
local Vector3 = require "engine/Vector3"

local Quaternion = {}
Quaternion.__index = Quaternion
local rad = math.pi / 180

local function New(x, y, z, w)
    return setmetatable({x = x or 0, y = y or 0, z = z or 0, w = w or 1}, Quaternion)
end
Quaternion.New = New

function Quaternion:Clone() return New(self.x, self.y, self.z, self.w) end
function Quaternion.Dot(a, b) return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w end
function Quaternion:Normalize()
    local m = sqrt(Quaternion.Dot(self, self))
    if m > 1e-9 then
        self.x, self.y, self.z, self.w = self.x / m, self.y / m, self.z / m, self.w / m
    else
        self.x, self.y, self.z, self.w = 0, 0, 0, 1
    end
    return self
end
function Quaternion:Inverse() return New(-self.x, -self.y, -self.z, self.w) end
-- Rotation by `angle` degrees around `axis`.
function Quaternion.AngleAxis(angle, axis)
    local n = Vector3.Normalized(axis)
    local h = angle * rad * 0.5
    local s = sin(h)
    return New(n.x * s, n.y * s, n.z * s, cos(h))
end
-- Euler angles in degrees, applied z, then x, then y (as the engine does).
function Quaternion.Euler(x, y, z)
    if type(x) == "table" then x, y, z = x.x, x.y, x.z end
    local cx, sx = cos(x * rad * 0.5), sin(x * rad * 0.5)
    local cy, sy = cos(y * rad * 0.5), sin(y * rad * 0.5)
    local cz, sz = cos(z * rad * 0.5), sin(z * rad * 0.5)
    return New(cy * sx * cz + sy * cx * sz, sy * cx * cz - cy * sx * sz,
               cy * cx * sz - sy * sx * cz, cy * cx * cz + sy * sx * sz)
end
function Quaternion.Angle(a, b)
    local d = min(abs(Quaternion.Dot(a, b)), 1)
    return d > 1 - 1e-6 and 0 or acos(d) * 2 / rad
end
function Quaternion.Lerp(a, b, t)
    t = min(max(t, 0), 1)
    local s = Quaternion.Dot(a, b) < 0 and -1 or 1
    return New(a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t,
               a.z + (s * b.z - a.z) * t, a.w + (s * b.w - a.w) * t):Normalize()
end
function Quaternion.Slerp(a, b, t)
    t = min(max(t, 0), 1)
    local d = Quaternion.Dot(a, b)
    local s = 1
    if d < 0 then d, s = -d, -1 end
    if d > 0.9995 then return Quaternion.Lerp(a, b, t) end
    local theta = acos(d)
    local wa, wb = sin((1 - t) * theta) / sin(theta), s * sin(t * theta) / sin(theta)
    return New(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb)
end
-- Rotates a vector (q * v) or composes rotations (q1 * q2).
Quaternion.__mul = function(a, b)
    if getmetatable(b) == Quaternion or b.w ~= nil then
        return New(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                   a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                   a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x,
                   a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z)
    end
    local x, y, z = a.x * 2, a.y * 2, a.z * 2
    local xx, yy, zz = a.x * x, a.y * y, a.z * z
    local xy, xz, yz = a.x * y, a.x * z, a.y * z
    local wx, wy, wz = a.w * x, a.w * y, a.w * z
    return Vector3.New((1 - (yy + zz)) * b.x + (xy - wz) * b.y + (xz + wy) * b.z,
                       (xy + wz) * b.x + (1 - (xx + zz)) * b.y + (yz - wx) * b.z,
                       (xz - wy) * b.x + (yz + wx) * b.y + (1 - (xx + yy)) * b.z)
end
Quaternion.__eq = function(a, b) return Quaternion.Dot(a, b) > 1 - 1e-6 end
Quaternion.__tostring = function(q)
    return string.format("(%.5f, %.5f, %.5f, %.5f)", q.x, q.y, q.z, q.w)
end

setmetatable(Quaternion, {
    __index = function(_, k) if k == "identity" then return New(0, 0, 0, 1) end end,
    __call = function(_, x, y, z, w) return New(x, y, z, w) end,
})

runtime.setvaluetype("Quaternion", Quaternion)
return Quaternion
