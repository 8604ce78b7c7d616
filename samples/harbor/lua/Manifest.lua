-- The ship manifest: the harbour's messages are written in proto/harbor.proto, which the packer
-- compiles into the bundle proto/schema. A ship is encoded as the server would send it and read
-- back through "pb".
local pb = require "pb"

local Manifest = {}

-- The schema arrives on a later frame, through the resource manager.
function Manifest.Check()
    Corvanta.Util.GetjsonFile("proto/schema@proto/harbor.pb", Manifest.Read)
end

function Manifest.Read(schema)
    if not pb.load(schema) then
        print_log("Manifest: no ship schema in proto/schema")
        return
    end
    pb.option "int64_as_string"  -- ids past 2^53 come back exact, as "#..." strings
    local ship = {
        id = "#9007199254740993",
        name = "Gull",
        berth = "QUAY",
        cargo = { { kind = "salt", crates = 12 }, { kind = "rope", crates = 3 } },
        crew = { captain = 1, deckhand = 4 },
    }
    local bytes = pb.encode("harbor.Ship", ship)
    local back = pb.decode("harbor.Ship", bytes)
    local crates, posts = 0, 0
    for _, c in ipairs(back.cargo) do crates = crates + c.crates end
    for _ in pairs(back.crew) do posts = posts + 1 end
    print_log(string.format("Manifest: ship %s (id %s) at %s: %d crates, %d crew posts, %d bytes through pb",
        back.name, back.id, back.berth, crates, posts, #bytes))
end

return Manifest
