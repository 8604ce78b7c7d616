-- The harbor main script. The host runs this file again before each focus, pause and quit
-- call, so its top level only defines functions and requires modules (which load once).
require "Event"
require "Network"
require "MinaClientLua"
require "HarborPanel"
local View = require "Harbor/View"
local Manifest = require "Manifest"
local Chat = require "Harbor/Chat"
local Captain = require "Harbor/Captain"
local HarborScreen = require "HarborScreen"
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
        for i = 1, 3 do
            laid[i] = game:GetPoolObject(name)
            View.PlaceBuoy(laid[i], i)
        end
        game:ReturnObjectToPool(name, laid[3])
        local pool = Corvanta.LuaHelper.GetObjectPoolManager():GetPool(name)
        print_log(string.format("Main: pool %s laid 3 buoys, gave one back: %d made, %d idle",
            name, pool.poolSize, pool.idleCount))
    end)
end

-- The beacon on the pier: its animator glows once "state" is 1, its spray is a particle effect.
local function LightBeacon()
    local resources = Corvanta.LuaHelper.GetResManager()
    resources:LoadPrefab("fx@fx/Beacon", function(template)
        if not template then
            print_error("Main: no beacon template")
            return
        end
        local beacon = template:Instantiate()
        local animator = beacon:GetComponent("Animator")
        animator:SetInteger("state", 1)
        animator:Update(0)
        local spray = beacon.transform:Find("Spray"):GetComponent("ParticleSystem")
        print_log(string.format("Main: beacon lit: %s, spray playing %s, %d particles per second",
            animator:GetCurrentAnimatorStateInfo(0):IsName("Glow") and "glowing" or "dark",
            tostring(spray.isPlaying), spray.emissionRate))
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

-- The land map of the harbour town: the dispatcher on "/mapMgr" gets its script now that Lua
-- runs, and the map manager opens map 1 with the main camera as the land camera.
local function ShowLand()
    local mgr = MapMgr.inst
    mgr.mapCamera = Corvanta.SceneObject.Find("MainCamera").transform
    Corvanta.Util.GetTouchDispacher():loadScript("Harbor/LandEvents")
    mgr:SetNowMap(1, 39.02, 45.06, "land@maps/HarborLand", 5.5, 15, 5, 16, 6)
end

function Main()
    print_log("Main: the harbor main script is running")
    ShowNews()
    View.Build()
    Manifest.Check()
    OpenHarbor()
    LayBuoys()
    LightBeacon()
    StartClock()
    ShowLand()
    -- After the land tour and the race, the ship leaves for the sea.
    coroutine.start(function()
        coroutine.wait(12)
        require("Harbor/Sea").Open()
    end)
    Chat.Start()
    Captain.SignIn()
    HarborScreen.Open()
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
