// The connection as the scripts see it, in a booted game: Mina.MinaClient.app, the broadcasts
// "Event"."Brocast" at the fixed step, "MinaClientLua"."Init" on "onResourceInitFinish", and
// framework socket messages reaching "Network"."OnSocket" with a Corvanta.ByteBuffer.
#include <gtest/gtest.h>

#include "boot/LuaHelper.h"
#include "core/ByteBuffer.h"
#include "net/Event.h"
#include "net/MinaClient.h"
#include "net/NetTestSupport.h"
#include "net/NetworkManager.h"
#include "net/clientMinaApp.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "scripting/LuaManager.h"
#include "support/LoopbackServer.h"
#include "support/host/GameFixture.h"

namespace corvanta::test {
namespace {

using platform::engine::SceneObject;
using namespace std::chrono_literals;

class ScriptBridgeTest : public GameTest {
  protected:
    ScriptBridgeTest() {
        // The patch script goes straight on to OnResourceInited, so a boot does no patch work.
        Source("lua/Update/Patcher.lua", R"(
            function Main() Corvanta.LuaHelper.GetGameManager():OnResourceInited() end)");
        // "seen or {}" keeps earlier entries if the script runs again. select('#', ...) also
        // counts nil arguments, which a plain table walk would stop at.
        Source("lua/Main.lua", R"(
            function Main() end
            seen = seen or {}
            Event = { Brocast = function(name, ...)
                local parts = { name }
                for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
                seen[#seen + 1] = table.concat(parts, " ")
            end }
            MinaClientLua = { Init = function() seen[#seen + 1] = "Init" end }
            Network = { OnSocket = function(code, buffer)
                seen[#seen + 1] = "OnSocket " .. code .. " " .. buffer:ReadString()
            end })");
    }
    LuaManager* Lua() { return LuaHelper::GetLuaManager(); }
    std::vector<std::string> Seen() {
        return Lua()->State()->GetGlobal<std::vector<std::string>>("seen");
    }
    void Run(const std::string& code) { Lua()->DoString(code); }
    // Steps frames (each with fixed steps) until the scripts have seen `n` entries.
    bool StepUntilSeen(std::size_t n) {
        // Sleeping between steps gives the server's thread real time to answer. The final check
        // counts entries that arrive on the last step. More than n entries also pass, so callers
        // compare the whole list afterwards.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (Seen().size() < n && std::chrono::steady_clock::now() < deadline) {
            Step();
            std::this_thread::sleep_for(1ms);
        }
        return Seen().size() >= n;
    }
};

TEST_F(ScriptBridgeTest, ScriptsConnectSendAndHearBack) {
    Boot();
    SceneObject::Create("Network")->AddComponent<clientMinaApp>();
    Step();
    ASSERT_NE(MinaClient::app, nullptr);
    LoopbackServer server([](LoopbackConnection& c) {
        Bytes h;
        // Echoes each request under its own event and call id. The body length is read from byte 3
        // alone, which limits this server to bodies of up to 255 bytes.
        while (c.ReceiveExactly(20, h, 10s)) {
            Bytes body;
            c.ReceiveExactly(h[3], body);
            c.SendAll(ServerPacket(static_cast<std::uint16_t>(h[6] << 8 | h[7]),
                                   h[8] << 24 | h[9] << 16 | h[10] << 8 | h[11], body));
        }
    });
    Run("Mina.MinaClient.app:ConnectServer('127.0.0.1', " + std::to_string(server.port()) + ")");
    // The connection must be reported before the script sends anything.
    ASSERT_TRUE(StepUntilSeen(1));
    Run(R"(callId = Mina.MinaClient.app:SendClienCallByString(40000, "hi\0there"))");
    EXPECT_EQ(Lua()->State()->GetGlobal<int>("callId"), 1);
    ASSERT_TRUE(StepUntilSeen(2));
    // Event 40000 comes back as a signed 16-bit number: 40000 - 65536 = -25536. The explicit
    // length 29 keeps the text after the zero byte, where a plain literal would end.
    EXPECT_EQ(Seen(),
              (std::vector<std::string>{"onConnectStatus true",
                                        std::string("OnNetPacket -25536 1 hi\0there", 29)}));

    // The boot's end reaches the scripts' network initialisation through the in direction.
    Event::fireIn("onResourceInitFinish");
    // Delivered by hand, so Init shows up without another frame.
    Event::processInEvents();
    EXPECT_EQ(Seen().back(), "Init");
}

TEST_F(ScriptBridgeTest, FrameworkSocketMessagesReachOnSocket) {
    Boot();
    auto buffer = std::make_shared<ByteBuffer>();
    buffer->WriteString("payload");
    NetworkManager::AddEvent(5, buffer);
    ASSERT_TRUE(StepUntilSeen(1));
    EXPECT_EQ(Seen(), std::vector<std::string>{"OnSocket 5 payload"});
    // A script builds and reads its own buffers.
    Run(R"(local b = Corvanta.ByteBuffer.New(); b:WriteInt(-7); b:WriteFloat(1.5)
           local r = Corvanta.ByteBuffer.New(b:ToBytes()); roundTrip = r:ReadInt() .. "," .. r:ReadFloat())");
    // 1.5 is exact in binary, so its text does not depend on float rounding.
    EXPECT_EQ(Lua()->State()->GetGlobal<std::string>("roundTrip"), "-7,1.5");
}

}  // namespace
}  // namespace corvanta::test
