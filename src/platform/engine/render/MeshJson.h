// Mesh assets written as JSON (".mesh.json", see docs/bundles.md): vertex positions, optional
// normals, two UV sets and colours, and a triangle list.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/engine/render/Mesh.h"

namespace corvanta::platform::engine {

// Null and `error` when a value is malformed or the mesh could not be drawn (attribute counts
// that differ from the vertices, indices out of range).
std::shared_ptr<Mesh> MeshFromJson(std::string name, const nlohmann::json& j, std::string& error);

// The built-in mesh of that name ("Quad" or "Cube", any case); null for other names.
std::shared_ptr<Mesh> BuiltInMesh(std::string_view name);

}  // namespace corvanta::platform::engine
