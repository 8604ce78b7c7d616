-- The harbor panel: its functions are called by the panel's LuaBehaviour, which finds this
-- table by the panel object's name.
HarborPanel = HarborPanel or {}

function HarborPanel.Awake(go)
    print_log("HarborPanel: awake as " .. go.name)
end

function HarborPanel.Start()
    print_log("HarborPanel: start")
end

return HarborPanel
