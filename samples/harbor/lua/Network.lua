-- The harbor's network module: the host calls Network.Start, Network.Unload and
-- Network.OnSocket.
Network = Network or {}

function Network.Start()
    print_log("Network: start")
end

function Network.OnSocket(code, buffer)
    print_log("Network: socket message " .. tostring(code))
end

function Network.Unload()
    print_log("Network: unload")
end

return Network
