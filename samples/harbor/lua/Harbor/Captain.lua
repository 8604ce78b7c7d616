-- The captain's Game Center account: signs in, then reports the first voyage and the cargo
-- score. Off the device the runner's stand-in (game.json's "gameCenter") answers.
local Captain = {}

function Captain.SignIn()
    GameCenterManager.Binding()
    local co = coroutine.start(function()
        local frames = 0
        coroutine.waitUntil(function()
            frames = frames + 1
            return GameCenterManager.IsAuthenticated() or frames > 300
        end)
        if not GameCenterManager.IsAuthenticated() then return end
        local gc = GameCenterManager.GetInstance()
        gc:ReportProgress("harbor.first_voyage", 100)
        gc:ReportScore("harbor.cargo", 1200)
    end)
    return co
end

return Captain
