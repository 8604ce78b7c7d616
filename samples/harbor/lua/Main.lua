-- The harbor main script. The host runs this file again before each focus, pause and quit
-- call, so its top level only defines functions.
function Main()
    print_log("Main: the harbor main script is running")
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
