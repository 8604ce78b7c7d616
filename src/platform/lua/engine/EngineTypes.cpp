/*
 * Publishes a set of engine classes, and a button class last, into the "Corvanta" module of a Lua
 * state. RegisterEngineTypes obtains the module and hands the same object to each publishing
 * function in turn, so the order of the calls is the order of publication. The argument checks
 * return a good value unchanged and throw for a bad one, and the ComponentRef conversion chooses
 * the class under which a component is pushed.
 */
#include "platform/lua/engine/EngineTypes.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/engine/Component.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua {

void LuaStack<ComponentRef>::Push(lua_State* L, const ComponentRef& r) {
    // The cast looks at the object's runtime type, so a component declared only as Component is
    // still pushed as a Behaviour when it is one.
    if (auto* b = dynamic_cast<engine::Behaviour*>(r.component)) {
        PushObject(L, b);
    } else {
        PushObject(L, r.component);
    }
}

namespace engine_wrap {

float CheckFinite(float v, const char* what) {
    if (!std::isfinite(v)) throw std::runtime_error(std::string(what) + " must be a finite number");
    return v;
}

int CheckEnumValue(int v, int count, const char* what) {
    // For example, value 4 with a count of 4 throws "bad value 4 (a <what> member expected)",
    // since the last member is 3.
    if (v < 0 || v >= count)
        throw std::runtime_error("bad value " + std::to_string(v) + " (a " + std::string(what) +
                                 " member expected)");
    return v;
}

}  // namespace engine_wrap

void RegisterEngineTypes(LuaState& state) {
    using namespace engine_wrap;
    LuaModule m = state.Module("Corvanta");
    // Base classes before the classes derived from them.
    PublishObject(m);
    PublishSceneObject(m);
    PublishComponent(m);
    // Behaviour derives from Component, so it has to follow it here.
    PublishBehaviour(m);
    PublishTransform(m);
    PublishScene(m);
    PublishTime(m);
    PublishInput(m);
    PublishScreen(m);
    PublishApplication(m);
    PublishPreferences(m);
    PublishLog(m);
    PublishRandom(m);
    PublishMathf(m);
    PublishRect(m);
    PublishBounds(m);
    PublishAsyncOperation(m);
    PublishAsset(m);
    PublishTextAsset(m);
    PublishAssetBundle(m);
    PublishWebRequest(m);
    PublishObjectTemplate(m);
    PublishTexture(m);
    PublishTexture2D(m);
    PublishSprite(m);
    PublishShader(m);
    PublishMaterial(m);
    PublishAudioClip(m);
    PublishAssetBundleManifest(m);
    PublishButton(m);
}

}  // namespace corvanta::platform::lua
