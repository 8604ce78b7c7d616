// Corvanta.AsyncOperation and Corvanta.AssetBundleRequest: operations that finish on the frame
// loop. Scripts wait for them with coroutine.waitFor(op), which polls IsDone().
#include "platform/engine/assets/AssetBundle.h"
#include "platform/engine/assets/AsyncOperation.h"
#include "platform/lua/engine/EngineWrap.h"

namespace corvanta::platform::lua::engine_wrap {

using engine::AssetBundleRequest;
using engine::AsyncOperation;

void RegisterLua_AsyncOperation(LuaModule& m) {
    m.Class<AsyncOperation>("AsyncOperation")
        .Method("IsDone", &AsyncOperation::IsDone)
        .Property("isDone", &AsyncOperation::IsDone)
        .Property("progress", &AsyncOperation::Progress);
    // Assets come out as their own published class (a TextAsset, ...), nil when none loaded.
    m.Class<AssetBundleRequest, AsyncOperation>("AssetBundleRequest")
        .Property("asset", &AssetBundleRequest::AssetResult)
        .Property("allAssets", &AssetBundleRequest::AllAssets);
}

}  // namespace corvanta::platform::lua::engine_wrap
