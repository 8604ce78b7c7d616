-- The harbour's chat: a line from the harbour master arrives in Chinese and is translated
-- through the translation manager (the development server stands in for the back end's proxy).
-- The message of the day is edited by scripts/run-demo while the game runs; with --hot-reload
-- the file runs again and the new text shows without a restart.
Chat = Chat or {}

function Chat.MessageOfTheDay()
    return "Fair winds, captain!"
end

function Chat.Translate(index, line, from, to)
    local translation = Corvanta.LuaHelper.GetGoogleTranslationManager()
    translation:TranslateText(index, line, from, to, function(ok, id, text)
        if ok then
            print_log("Chat: line " .. id .. " translated: " .. text)
        else
            print_log("Chat: line " .. id .. " could not be translated")
        end
    end)
end

function Chat.Start()
    GoogleLanguageMap.GetMap()
    local french = GoogleLanguageMap.Get("French")
    print_log("Chat: the harbour master says 船长，欢迎回港。")
    Chat.Translate(1, "船长，欢迎回港。", "zh-CN", "en")
    Chat.Translate(2, Chat.MessageOfTheDay(), "en", french)
end

if Chat.started then
    print_log("Chat: reloaded; the message of the day is now \"" .. Chat.MessageOfTheDay() .. "\"")
end
Chat.started = true
return Chat
