-- A ship on the harbor panel, bound to its object by a MyLuaBehaviour whose ScriptName is
-- "Harbor/Ship".
local Ship = {}
Ship.__index = Ship

function Ship.New(cls)
    return setmetatable({ speed = 3 }, cls)
end

function Ship:Awake()
    print_log("Ship: awake on " .. self.gameObject.name)
end

function Ship:Start()
    local p = self.transform.position
    print_log(string.format("Ship: ready at (%.1f, %.1f), speed %d", p.x, p.y, self.speed))
end

function Ship:OnDestroy()
    print_log("Ship: gone")
end

return Ship
