-- Type questions about host objects: their published class name, class tests through
-- inheritance, and whether an object has been destroyed.
local runtime = require "native.runtime"

local reflection = {}

-- "Button" for a host object, "Vector3" for a value-type table, else the Lua type.
function reflection.typeof(v) return runtime.typename(v) end
-- Whether v is (or derives from) the published class `name` ("Widget" or "Corvanta.Widget").
function reflection.isa(v, name) return runtime.isa(v, name) end
-- True for nil and for host objects that have been destroyed.
function reflection.isnull(v) return runtime.isnull(v) end

return reflection
