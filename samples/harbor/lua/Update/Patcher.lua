-- The harbor patcher: brings the game's resources up to date, then hands over to the host.
function Main(language)
    print("Patcher started, language " .. tostring(language))
end
