-- The script side of the event bus: the host calls Event.Brocast(name, ...) for connection
-- state ("onConnectStatus") and server packets ("OnNetPacket"); modules listen by name.
Event = Event or { listeners = {} }

function Event.AddListener(name, handler)
    local list = Event.listeners[name] or {}
    table.insert(list, handler)
    Event.listeners[name] = list
end

function Event.Brocast(name, ...)
    for _, handler in ipairs(Event.listeners[name] or {}) do
        local ok, err = pcall(handler, ...)
        if not ok then print_error("Event " .. name .. ": " .. tostring(err)) end
    end
end

return Event
