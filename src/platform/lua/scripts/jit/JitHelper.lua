-- Small helpers around LuaJIT's compiler switches, for diagnostics and for turning the JIT off
-- on platforms that do not allow it.
local JitHelper = {}

function JitHelper.IsOn() return (jit and jit.status()) and true or false end
function JitHelper.On() if jit then jit.on() end end
function JitHelper.Off() if jit then jit.off() end end
function JitHelper.Flush() if jit then jit.flush() end end
-- "LuaJIT 2.1.0-beta3 x64 on" style text.
function JitHelper.Describe()
    if not jit then return _VERSION end
    return string.format("%s %s %s", jit.version, jit.arch, jit.status() and "on" or "off")
end

return JitHelper
