-- Color: the metatable of the {r=, g=, b=, a=} tables the host pushes (components 0..1).
local min, max = math.min, math.max
local runtime = require "native.runtime"

local Color = {}
Color.__index = Color

local function New(r, g, b, a)
    return setmetatable({r = r or 0, g = g or 0, b = b or 0, a = a or 1}, Color)
end
Color.New = New

function Color:Clone() return New(self.r, self.g, self.b, self.a) end
function Color.Lerp(x, y, t)
    t = min(max(t, 0), 1)
    return New(x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
               x.a + (y.a - x.a) * t)
end
-- "#RRGGBB" or "#RRGGBBAA".
function Color.FromHex(hex)
    local s = hex:gsub("^#", "")
    local function c(i) return (tonumber(s:sub(i, i + 1), 16) or 0) / 255 end
    return New(c(1), c(3), c(5), #s >= 8 and c(7) or 1)
end

Color.__add = function(x, y) return New(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a) end
Color.__sub = function(x, y) return New(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a) end
Color.__mul = function(x, y)
    if type(x) == "number" then x, y = y, x end
    if type(y) == "number" then return New(x.r * y, x.g * y, x.b * y, x.a * y) end
    return New(x.r * y.r, x.g * y.g, x.b * y.b, x.a * y.a)
end
Color.__eq = function(x, y)
    local dr, dg, db, da = x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a
    return dr * dr + dg * dg + db * db + da * da < 1e-10
end
Color.__tostring = function(c)
    return string.format("RGBA(%.3f, %.3f, %.3f, %.3f)", c.r, c.g, c.b, c.a)
end

local named = {
    white = {1, 1, 1, 1}, black = {0, 0, 0, 1}, red = {1, 0, 0, 1}, green = {0, 1, 0, 1},
    blue = {0, 0, 1, 1}, yellow = {1, 0.92156863, 0.015686275, 1}, clear = {0, 0, 0, 0},
    gray = {0.5, 0.5, 0.5, 1},
}
setmetatable(Color, {
    __index = function(_, k)
        local n = named[k]
        if n then return New(n[1], n[2], n[3], n[4]) end
    end,
    __call = function(_, r, g, b, a) return New(r, g, b, a) end,
})

runtime.setvaluetype("Color", Color)
return Color
