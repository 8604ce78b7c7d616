// Lua publication of the archive extractor: Corvanta.Zipper and the handle it answers.
#include <memory>
#include <string>

#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "resources/ResourcesLua.h"
#include "resources/Zipper.h"

namespace corvanta {

void RegisterLua_Zipper(platform::lua::LuaState& state) {
    state.Module("Corvanta")
        .Class<Zipper>("Zipper")
        .Constructor<std::string, std::string>()
        .Method(
            "UnZipFile",
            [](Zipper& self) { return std::make_shared<ZipperAsyncOperation>(self.UnZipFile()); })
        .Method("ExecuteUnZip", &Zipper::ExecuteUnZip)
        .Property("progress", &Zipper::progress)
        .Property("isDone", &Zipper::isDone)
        .Property("isError", &Zipper::isError)
        .Property("error", &Zipper::error);
    // The handle lives in the extractor's own table: Corvanta.Zipper.ZipperAsyncOperation.
    state.Module("Corvanta.Zipper")
        .Class<ZipperAsyncOperation>("ZipperAsyncOperation")
        .Method("IsCompleted", &ZipperAsyncOperation::IsCompleted)
        .Method("EndInvode", &ZipperAsyncOperation::EndInvode);
}

}  // namespace corvanta
