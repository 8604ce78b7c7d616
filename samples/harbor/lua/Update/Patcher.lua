-- The harbor patcher: brings the game's resources up to date, then hands over to the host.
function Main(language)
    print_log("Patcher: started, language " .. tostring(language))
    local game = Corvanta.LuaHelper.GetGameManager()
    game:OnResourceInited()
end
