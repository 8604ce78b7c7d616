-- The harbor panel: its functions are called by the panel's LuaBehaviour, which finds this
-- table by the panel object's name. Its screen shows the harbour film once.
HarborPanel = HarborPanel or {}

function HarborPanel.Awake(go)
    print_log("HarborPanel: awake as " .. go.name)
    HarborPanel.go = go
end

function HarborPanel.Start()
    print_log("HarborPanel: start")
    local video = Corvanta.LuaHelper.GetComponentInChildren(HarborPanel.go, "VideoManager")
    if video == nil then return end
    video.onEndPrepare = function()
        print_log("HarborPanel: the harbour film is playing")
        -- The film's picture exists once its first frame is decoded.
        coroutine.start(function()
            coroutine.waitUntil(function() return video.texture ~= nil end)
            require("HarborScreen").ShowFilm(video.texture)
        end)
    end
    video.onEndReached = function()
        local picture = video.texture
        print_log(string.format("HarborPanel: the harbour film has ended (%dx%d)",
            picture.width, picture.height))
    end
    video:Play("Video/waves.mp4")
end

return HarborPanel
