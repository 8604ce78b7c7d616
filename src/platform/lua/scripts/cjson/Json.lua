-- JSON helper over cjson.safe: decode answers nil and a message instead of raising.
local cjson = require "cjson.safe"

local json = {null = cjson.null}

function json.encode(value) return cjson.encode(value) end
function json.decode(text)
    if type(text) ~= "string" then return nil, "json.decode expects a string" end
    return cjson.decode(text)
end
-- The decoded value, or `default` when the text is not valid JSON.
function json.decodeOr(text, default)
    local v = json.decode(text)
    if v == nil then return default end
    return v
end
function json.isnull(v) return v == nil or v == cjson.null end

return json
