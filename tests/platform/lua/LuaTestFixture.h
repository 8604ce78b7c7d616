// A Lua state for tests, with the support scripts readable from the source folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/system/Log.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaFileLoader.h"
#include "support/TestSupport.h"

namespace corvanta::platform::lua::test {

class LuaTest : public ::testing::Test {
  protected:
    LuaTest() {
        engine::Log::SetConsole(false);
        loader.SetSupportFolder(
            (corvanta::test::SourceDir() / "src/platform/lua/scripts").string());
        loader.Attach(state);
    }
    // Runs code and answers its first result.
    LuaValue Eval(const std::string& code) {
        auto r = state.DoString(code, "test");
        return r.empty() ? LuaValue() : r.front();
    }
    // The message of the error the code raises (empty when it does not fail).
    std::string ErrorOf(const std::string& code) {
        try {
            state.DoString(code, "test");
        } catch (const LuaException& e) {
            return e.Message();
        }
        return {};
    }

    LuaFileLoader loader;
    LuaState state;
};

}  // namespace corvanta::platform::lua::test
