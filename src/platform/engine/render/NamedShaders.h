// The shaders the host's own features look up by name, beside the basic ones of Shader.cpp:
// the full-screen composite of the model view, the fog composite, its clear-fog pass and blur,
// and the paint brush.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/engine/render/Shader.h"

namespace corvanta::platform::engine {

inline constexpr const char* kFullScreenShader = "Game/FullScreen";
inline constexpr const char* kFogBlurShader = "Hidden/FogOfWarBlurShader";
inline constexpr const char* kFogOfWarShader = "FogOfWarShader";
inline constexpr const char* kClearFogShader = "ClearFogShader";
// The fog composite's view of the camera: (half-height, aspect, near, far), the half-height being
// the orthographic size or the tangent of half the vertical field of view.
inline constexpr const char* kFogCameraParamsProperty = "_FogCameraParams";
inline constexpr const char* kPaintBrushShader = "Unlit/PaintBrush";

// Name and program of each, registered with the built-in shaders.
std::vector<std::pair<std::string, ShaderProgram>> NamedShaderPrograms();

}  // namespace corvanta::platform::engine
