-- The harbor main script. The host runs this file again before each focus, pause and quit
-- call, so its top level only defines functions and requires modules (which load once).
require "Event"
require "Network"
require "MinaClientLua"
require "HarborPanel"
require "HarborSound"

local function OpenHarbor()
    local panels = Corvanta.LuaHelper.GetPanelManager()
    panels:CreatePanel("Harbor", function(panel)
        print_log("Main: panel " .. panel.name .. " is open")
    end)
end

-- The news arrive with the update; a game without it has none.
local function ShowNews()
    local ok, news = pcall(require, "News/Today")
    if ok then
        print_log("Main: news: " .. news.headline)
    else
        print_log("Main: no news in this version")
    end
end

-- A pool of buoys: three handed out, one given back.
local function LayBuoys()
    local game = Corvanta.LuaHelper.GetGameManager()
    game:CreateObjPool("buoys", "harbor@ui/Buoy", 2, 4, function(name)
        local laid = {}
        for i = 1, 3 do laid[i] = game:GetPoolObject(name) end
        game:ReturnObjectToPool(name, laid[3])
        local pool = Corvanta.LuaHelper.GetObjectPoolManager():GetPool(name)
        print_log(string.format("Main: pool %s laid 3 buoys, gave one back: %d made, %d idle",
            name, pool.poolSize, pool.idleCount))
    end)
end

-- The harbour clock: a timer entry that ticks once a second and leaves after three ticks.
local Clock = {}
function Clock:TimerUpdate()
    self.ticks = (self.ticks or 0) + 1
    print_log("Main: harbour clock tick " .. self.ticks)
    HarborSound.Report()
    if self.ticks == 3 then Corvanta.LuaHelper.GetTimerManager():RemoveTimerEvent(self.info) end
end

local function StartClock()
    Clock.info = Corvanta.TimerInfo.New("HarbourClock", Clock)
    Corvanta.LuaHelper.GetTimerManager():AddTimerEvent(Clock.info)
end

function Main()
    print_log("Main: the harbor main script is running")
    ShowNews()
    OpenHarbor()
    LayBuoys()
    StartClock()
    HarborSound.Start()
    HarborSound.ReportDevice()
end

function OnApplicationFocus(focused)
    print_log("Main: focus " .. focused)
end

function OnApplicationPause(paused)
    print_log("Main: pause " .. paused)
end

function OnApplicationQuit()
    print_log("Main: quit")
end
