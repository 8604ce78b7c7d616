// Everything a host class needs to publish itself to Lua or call into it.
#pragma once

#include "platform/lua/LuaBind.h"
#include "platform/lua/LuaCall.h"
#include "platform/lua/LuaException.h"
#include "platform/lua/LuaFunction.h"
#include "platform/lua/LuaModule.h"
#include "platform/lua/LuaObject.h"
#include "platform/lua/LuaRef.h"
#include "platform/lua/LuaStack.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/LuaTable.h"
#include "platform/lua/LuaValue.h"
