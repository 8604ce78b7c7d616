/*
 * Numbers objects as they are constructed and routes destruction: a current engine receives the
 * request, and without one the object's DestroyNow runs on the spot.
 */
#include "platform/engine/scene/Object.h"

#include <atomic>

#include "platform/engine/Engine.h"

namespace corvanta::platform::engine {
namespace {
// Atomic, so objects constructed on different threads get different ids.
std::atomic<int> g_nextInstanceId{1};
}

Object::Object() : instanceId_(g_nextInstanceId.fetch_add(1)) {}
Object::~Object() = default;

void Object::Destroy(Object* object, float delay) {
    if (!object || object->destroyed_) return;
    if (Engine* engine = Engine::TryCurrent()) {
        engine->RequestDestroy(object, delay);
    } else {
        // Without an engine there are no frames to wait for, so delay is ignored.
        object->DestroyNow();
    }
}

void Object::DestroyImmediate(Object* object) {
    if (!object || object->destroyed_) return;
    if (Engine* engine = Engine::TryCurrent()) {
        engine->DestroyImmediate(object);
    } else {
        object->DestroyNow();
    }
}

void ThrowDestroyed(const char* typeName) {
    throw std::runtime_error(std::string("attempt to use a destroyed ") + typeName);
}

}  // namespace corvanta::platform::engine
