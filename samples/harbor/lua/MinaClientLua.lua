-- The harbor's game connection. The host calls MinaClientLua.Init once the resources are
-- ready; the connection then logs in and shows what the server sends.
MinaClientLua = MinaClientLua or {}

-- Where scripts/run-demo starts the development server's game service.
local GAME_SERVER = { host = "127.0.0.1", port = 47321 }
local LOGIN = 1001
local NOTICE = 2001

local function OnConnectStatus(connected)
    if not connected then
        print_warning("Net: no game server at " .. GAME_SERVER.host .. ":" .. GAME_SERVER.port)
        return
    end
    local app = Mina.MinaClient.app
    local call = app:SendClienCallByString(LOGIN, "captain")
    print_log("Net: connected; log-in sent as call " .. call)
end

local function OnNetPacket(eventId, callId, body)
    if eventId == LOGIN then
        print_log("Net: log-in answer (call " .. callId .. "): " .. body)
    elseif eventId == NOTICE then
        local notice = json.decode(body)
        print_log("Net: notice: " .. (notice and notice.notice or body))
    else
        print_log("Net: packet " .. eventId .. " (call " .. callId .. "), " .. #body .. " bytes")
    end
end

function MinaClientLua.Init()
    Event.AddListener("onConnectStatus", OnConnectStatus)
    Event.AddListener("OnNetPacket", OnNetPacket)
    Mina.MinaClient.app:ConnectServer(GAME_SERVER.host, GAME_SERVER.port)
end

return MinaClientLua
