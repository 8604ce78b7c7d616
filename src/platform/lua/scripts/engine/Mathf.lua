-- Mathf: the scalar helpers scripts use next to the value types.
local floor, min, max, abs = math.floor, math.min, math.max, math.abs

local Mathf = {
    PI = math.pi, Deg2Rad = math.pi / 180, Rad2Deg = 180 / math.pi, Epsilon = 1.401298e-45,
    Infinity = math.huge,
}
function Mathf.Clamp(v, lo, hi) return min(max(v, lo), hi) end
function Mathf.Clamp01(v) return min(max(v, 0), 1) end
function Mathf.Lerp(a, b, t) return a + (b - a) * min(max(t, 0), 1) end
function Mathf.Round(v) return floor(v + 0.5) end
function Mathf.Sign(v) return v >= 0 and 1 or -1 end
function Mathf.Approximately(a, b) return abs(a - b) < max(1e-6 * max(abs(a), abs(b)), 1e-45 * 8) end
function Mathf.MoveTowards(cur, target, d)
    if abs(target - cur) <= d then return target end
    return cur + Mathf.Sign(target - cur) * d
end
return Mathf
