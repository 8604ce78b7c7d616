// The binding layer against the raw Lua C API, in the same state and the same run:
// a host->Lua call of a global with five numbers, a Lua->host method call (on a plain object, on
// one with properties and on an engine object) and a property read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/engine/scene/Object.h"
#include "platform/engine/system/Log.h"
#include "platform/lua/Lua.h"

namespace {

using namespace corvanta::platform::lua;

struct Counter {
    double total = 0;
    double value = 2;
    double Add(double k) { return total += k; }
    double Value() const { return value; }
};
// The same without properties: its methods resolve through a plain __index table.
struct Plain {
    double total = 0;
    double Add(double k) { return total += k; }
};

// An engine object: held weakly, so every call checks that it is still alive.
class Tracked : public corvanta::platform::engine::Object {
  public:
    double total = 0;
    double Add(double k) { return total += k; }
};

constexpr int kLoop = 1000;

struct Fixture {
    LuaState state;
    Counter ours;
    Counter raw;
    Plain oursPlain;
    Plain rawPlain;
    LuaFunction add5;
    std::shared_ptr<Tracked> oursTracked = std::make_shared<Tracked>();
    std::shared_ptr<Tracked> rawTracked = std::make_shared<Tracked>();
    LuaFunction callOurs, callRaw, callOursPlain, callRawPlain, callOursTracked, callRawTracked;
    LuaFunction readOurs, readRaw;

    Fixture() {
        corvanta::platform::engine::Log::SetConsole(false);
        state.DoString("function Add5(a, b, c, d, e) return a + b + c + d + e end");
        state.Globals()
            .Class<Counter>("Counter")
            .Method("Add", &Counter::Add)
            .Property("value", &Counter::Value);
        state.Globals().Class<Plain>("Plain").Method("Add", &Plain::Add);
        state.SetGlobal("ours", &ours);
        state.Globals().Class<Tracked>("Tracked").Method("Add", &Tracked::Add);
        state.SetGlobal("oursPlain", &oursPlain);
        state.SetGlobal("oursTracked", oursTracked);
        PushRawTracked(state.L(), rawTracked);
        lua_setfield(state.L(), LUA_GLOBALSINDEX, "rawTracked");
        PushRaw(state.L(), &raw);
        lua_setfield(state.L(), LUA_GLOBALSINDEX, "raw");
        PushRawPlain(state.L(), &rawPlain);
        lua_setfield(state.L(), LUA_GLOBALSINDEX, "rawPlain");
        add5 = state.GetFunction("Add5");
        auto loop = [&](const char* body) {
            return state
                .DoString(std::string("return function(o) local s = 0 for i = 1, ") +
                          std::to_string(kLoop) + " do " + body + " end return s end")
                .front()
                .AsFunction();
        };
        // Each case compiles its own loop, so neither side runs on traces recorded for the other.
        callOurs = loop("o:Add(1)");
        callRaw = loop("o:Add(1)");
        callOursPlain = loop("o:Add(1)");
        callRawPlain = loop("o:Add(1)");
        callOursTracked = loop("o:Add(1)");
        callRawTracked = loop("o:Add(1)");
        readOurs = loop("s = s + o.value");
        readRaw = loop("s = s + o.value");
    }

    // The hand-written bindings. With a property: a C __index answering the method (a cached
    // closure) and the property. Without: methods in an __index table.
    static Counter* CheckRaw(lua_State* L) {
        return *static_cast<Counter**>(luaL_checkudata(L, 1, "RawCounter"));
    }
    static int RawAdd(lua_State* L) {
        lua_pushnumber(L, CheckRaw(L)->Add(luaL_checknumber(L, 2)));
        return 1;
    }
    // The method needs no check of self here (the method checks it); the property does.
    static int RawIndex(lua_State* L) {
        const char* key = luaL_checkstring(L, 2);
        if (std::strcmp(key, "Add") == 0) {
            lua_pushvalue(L, lua_upvalueindex(1));
            return 1;
        }
        if (std::strcmp(key, "value") == 0) {
            lua_pushnumber(L, CheckRaw(L)->Value());
            return 1;
        }
        return luaL_error(L, "no member %s", key);
    }
    static void PushRaw(lua_State* L, Counter* c) {
        *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = c;
        if (luaL_newmetatable(L, "RawCounter")) {
            lua_pushcfunction(L, &RawAdd);
            lua_pushcclosure(L, &RawIndex, 1);
            lua_setfield(L, -2, "__index");
        }
        lua_setmetatable(L, -2);
    }
    static int RawPlainAdd(lua_State* L) {
        Plain* p = *static_cast<Plain**>(luaL_checkudata(L, 1, "RawPlain"));
        lua_pushnumber(L, p->Add(luaL_checknumber(L, 2)));
        return 1;
    }
    static void PushRawPlain(lua_State* L, Plain* p) {
        *static_cast<Plain**>(lua_newuserdata(L, sizeof(Plain*))) = p;
        if (luaL_newmetatable(L, "RawPlain")) {
            lua_newtable(L);
            lua_pushcfunction(L, &RawPlainAdd);
            lua_setfield(L, -2, "Add");
            lua_setfield(L, -2, "__index");
        }
        lua_setmetatable(L, -2);
    }

    // An engine object by hand: the userdata holds a weak reference, and a call checks both
    // that the owner still has it and that it has not been destroyed.
    struct RawWeak {
        std::weak_ptr<Tracked> weak;
        Tracked* object;
    };
    static int RawTrackedAdd(lua_State* L) {
        auto* w = static_cast<RawWeak*>(luaL_checkudata(L, 1, "RawTracked"));
        if (w->weak.expired() || w->object->IsDestroyed())
            return luaL_error(L, "attempt to use a destroyed Tracked");
        lua_pushnumber(L, w->object->Add(luaL_checknumber(L, 2)));
        return 1;
    }
    static int RawTrackedGc(lua_State* L) {
        static_cast<RawWeak*>(lua_touserdata(L, 1))->~RawWeak();
        return 0;
    }
    static void PushRawTracked(lua_State* L, const std::shared_ptr<Tracked>& t) {
        new (lua_newuserdata(L, sizeof(RawWeak))) RawWeak{t, t.get()};
        if (luaL_newmetatable(L, "RawTracked")) {
            lua_newtable(L);
            lua_pushcfunction(L, &RawTrackedAdd);
            lua_setfield(L, -2, "Add");
            lua_setfield(L, -2, "__index");
            lua_pushcfunction(L, &RawTrackedGc);
            lua_setfield(L, -2, "__gc");
        }
        lua_setmetatable(L, -2);
    }
};

Fixture& F() {
    static Fixture f;
    return f;
}

void HostToLua_Binding(benchmark::State& s) {
    Fixture& f = F();
    double sum = 0;
    for (auto _ : s) sum += f.add5.Invoke<double>(1.0, 2.0, 3.0, 4.0, 5.0);
    benchmark::DoNotOptimize(sum);
}

// Like the binding, the function is looked up once and kept in a registry slot, the call runs
// under the same traceback handler (also kept in a slot, pushed below the function), and the
// result is checked to be a number.
void HostToLua_Raw(benchmark::State& s) {
    lua_State* L = F().state.L();
    PushTracebackHandler(L);
    const int handlerRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getfield(L, LUA_GLOBALSINDEX, "Add5");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    double sum = 0;
    for (auto _ : s) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, handlerRef);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        for (int i = 1; i <= 5; ++i) lua_pushnumber(L, i);
        if (lua_pcall(L, 5, 1, -7) != 0) s.SkipWithError("call failed");
        int isNumber = 0;
        sum += lua_tonumberx(L, -1, &isNumber);
        if (!isNumber) s.SkipWithError("bad result");
        lua_pop(L, 2);
    }
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    luaL_unref(L, LUA_REGISTRYINDEX, handlerRef);
    benchmark::DoNotOptimize(sum);
}

void RunLoop(benchmark::State& s, const LuaFunction& loop, const char* global) {
    lua_State* L = F().state.L();
    for (auto _ : s) {
        lua_State* S = loop.PushForCall();
        lua_getfield(S, LUA_GLOBALSINDEX, global);
        ProtectedCall(L, 1, 0);
    }
    s.SetItemsProcessed(s.iterations() * kLoop);
}

void LuaToHostMethod_Binding(benchmark::State& s) {
    RunLoop(s, F().callOursPlain, "oursPlain");
}
void LuaToHostMethod_Raw(benchmark::State& s) {
    RunLoop(s, F().callRawPlain, "rawPlain");
}
void LuaToHostMethodWithProperties_Binding(benchmark::State& s) {
    RunLoop(s, F().callOurs, "ours");
}
void LuaToHostMethodWithProperties_Raw(benchmark::State& s) {
    RunLoop(s, F().callRaw, "raw");
}
void LuaToHostMethodEngineObject_Binding(benchmark::State& s) {
    RunLoop(s, F().callOursTracked, "oursTracked");
}
void LuaToHostMethodEngineObject_Raw(benchmark::State& s) {
    RunLoop(s, F().callRawTracked, "rawTracked");
}
void PropertyRead_Binding(benchmark::State& s) {
    RunLoop(s, F().readOurs, "ours");
}
void PropertyRead_Raw(benchmark::State& s) {
    RunLoop(s, F().readRaw, "raw");
}

// With repetitions, the fastest one is reported beside the mean and median. The ratios to quote
// are the medians of paired repetitions: scripts/bench-ratios lua_bridge.
double Fastest(const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}
#define BRIDGE_BENCHMARK(fn) BENCHMARK(fn)->ComputeStatistics("min", &Fastest)

BRIDGE_BENCHMARK(HostToLua_Binding);
BRIDGE_BENCHMARK(HostToLua_Raw);
BRIDGE_BENCHMARK(LuaToHostMethod_Binding);
BRIDGE_BENCHMARK(LuaToHostMethod_Raw);
BRIDGE_BENCHMARK(LuaToHostMethodWithProperties_Binding);
BRIDGE_BENCHMARK(LuaToHostMethodWithProperties_Raw);
BRIDGE_BENCHMARK(LuaToHostMethodEngineObject_Binding);
BRIDGE_BENCHMARK(LuaToHostMethodEngineObject_Raw);
BRIDGE_BENCHMARK(PropertyRead_Binding);
BRIDGE_BENCHMARK(PropertyRead_Raw);

}  // namespace
