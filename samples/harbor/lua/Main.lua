-- The harbor main script. The host runs this file again before each focus, pause and quit
-- call, so its top level only defines functions and requires modules (which load once).
require "Event"
require "Network"
require "MinaClientLua"
require "HarborPanel"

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

function Main()
    print_log("Main: the harbor main script is running")
    ShowNews()
    OpenHarbor()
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
