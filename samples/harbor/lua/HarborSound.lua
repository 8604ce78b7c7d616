-- The harbour's sound: its music (if the player allows it) and the click of the harbour bell,
-- and the SDK side: the channels the device reported and the SDK's answers.
HarborSound = HarborSound or {}

function HarborSound.Start()
    local sound = Corvanta.LuaHelper.GetSoundManager()
    if sound:CanPlayBackSound() then
        sound:PlayBacksound("sound@sound/harbor_theme")
    end
    sound:LoadAudioClip("sound@sound/click", function(clip)
        print_log(string.format("HarborSound: the bell clicks (%.2f s)", clip.length))
        sound:Play(clip, Vector3.New(0, 0, 0))
    end)
end

-- Once a second from the harbour clock.
function HarborSound.Report()
    local music = Corvanta.LuaHelper.GetSoundManager().MainAudioSource
    if music ~= nil and music.isPlaying then
        print_log(string.format("HarborSound: %s plays on %s, %.1f s in", music.clip.name,
            music.outputAudioMixerGroup.path, music.time))
    end
end

function HarborSound.ReportDevice()
    local sdk = Corvanta.LuaHelper.GetSDKManager()
    print_log(string.format("HarborSound: channel %d, account %s, store %s, notch %d px",
        SDKManager.currentChannel, SDKManager.accountChannel, SDKManager.moneyChannel,
        sdk:GetDeveiceNotchScreenHeight()))
    sdk:DoGameEvent("harbor_open")
end

SDKClientCallback = {
    SDKCallback = function(text)
        local ok, result = pcall(require("cjson").decode, text)
        if ok then
            print_log("HarborSound: the SDK says " .. tostring(result.event) .. " for " ..
                tostring(result.user))
        end
    end,
    OnBackPressed = function()
        print_log("HarborSound: back pressed")
    end,
}

return HarborSound
