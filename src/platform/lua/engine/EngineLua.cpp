/*
 * Fills the "Corvanta" module of a Lua state with the engine's classes and supplies helpers that
 * the class wrappers share. RegisterEngineLua gets the module once and passes it through the
 * per-class functions in a fixed order. The two checks throw C++ exceptions for bad script
 * arguments and otherwise return the value, so a wrapper can use them inline. Component results
 * are pushed through ComponentRef, which selects the fallback class.
 */
#include "platform/lua/engine/EngineLua.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/scene/Component.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua {

void LuaStack<ComponentRef>::Push(lua_State* L, const ComponentRef& r) {
    // The pointer's static type tells PushObject which class to fall back on, hence the separate
    // call for a Behaviour. A null component fails the cast and takes the other branch.
    if (auto* b = dynamic_cast<engine::Behaviour*>(r.component)) {
        PushObject(L, b);
    } else {
        PushObject(L, r.component);
    }
}

namespace engine_wrap {

float CheckFinite(float v, const char* what) {
    // Rejects NaN as well as both infinities.
    if (!std::isfinite(v)) throw std::runtime_error(std::string(what) + " must be a finite number");
    return v;
}

int CheckEnumValue(int v, int count, const char* what) {
    // With a count of 3, the values 0, 1 and 2 pass, while -1 and 3 throw.
    if (v < 0 || v >= count)
        throw std::runtime_error("bad value " + std::to_string(v) + " (a " + std::string(what) +
                                 " member expected)");
    return v;
}

}  // namespace engine_wrap

void RegisterEngineLua(LuaState& state) {
    using namespace engine_wrap;
    LuaModule m = state.Module("Corvanta");
    // Base classes before the classes derived from them.
    RegisterLua_Object(m);
    RegisterLua_SceneObject(m);
    RegisterLua_Component(m);
    RegisterLua_Behaviour(m);
    RegisterLua_Camera(m);
    RegisterLua_Transform(m);
    RegisterLua_Scene(m);
    RegisterLua_Time(m);
    RegisterLua_Input(m);
    RegisterLua_Screen(m);
    RegisterLua_Application(m);
    RegisterLua_Preferences(m);
    RegisterLua_Log(m);
    RegisterLua_Random(m);
    RegisterLua_Mathf(m);
    RegisterLua_Rect(m);
    RegisterLua_Bounds(m);
    RegisterLua_AsyncOperation(m);
    RegisterLua_Asset(m);
    RegisterLua_TextAsset(m);
    RegisterLua_AssetBundle(m);
    RegisterLua_WebRequest(m);
    RegisterLua_ObjectTemplate(m);
    RegisterLua_Texture(m);
    RegisterLua_Texture2D(m);
    RegisterLua_Sprite(m);
    RegisterLua_Shader(m);
    RegisterLua_Material(m);
    RegisterLua_RenderTexture(m);
    RegisterLua_Graphics(m);
    RegisterLua_Mesh(m);
    RegisterLua_Renderer(m);
    RegisterLua_AudioClip(m);
    RegisterLua_AudioSource(m);
    RegisterLua_AssetBundleManifest(m);
    RegisterLua_Physics2D(m);
    RegisterLua_ParticleSystem(m);
    // AnimationClip and AnimatorController name Asset as their base and Animator names Behaviour,
    // so these calls must stay below the ones that publish those two.
    RegisterLua_AnimationClip(m);
    RegisterLua_AnimatorController(m);
    RegisterLua_Animator(m);
}

}  // namespace corvanta::platform::lua
