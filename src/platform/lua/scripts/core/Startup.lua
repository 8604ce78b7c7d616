-- The binding layer's start-up chunk: loads the support scripts and publishes their globals.
Vector2 = require "engine/Vector2"
Vector3 = require "engine/Vector3"
Vector4 = require "engine/Vector4"
Quaternion = require "engine/Quaternion"
Color = require "engine/Color"
Mathf = require "engine/Mathf"

local events = require "core/Event"
UpdateBeat = events.UpdateBeat
LateUpdateBeat = events.LateUpdateBeat
FixedUpdateBeat = events.FixedUpdateBeat

require "core/Coroutine"
require "misc/Functions"
json = require "cjson/Json"
List = require "system/List"
reflection = require "reflection/Reflection"
JitHelper = require "jit/JitHelper"
