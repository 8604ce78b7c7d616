// A mesh asset: vertex positions with optional normals, two UV sets and colours, and a triangle
// list of indices into them. Built-in quad and cube meshes are shared by every user.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/assets/Asset.h"
#include "platform/engine/math/Bounds.h"
#include "platform/engine/math/Color.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/math/Vector3.h"

namespace corvanta::platform::engine {

class Mesh final : public Asset {
  public:
    static constexpr const char* kTypeName = "Mesh";
    const char* TypeName() const override { return kTypeName; }

    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;  // empty or one per vertex
    std::vector<Vector2> uv;       // empty or one per vertex
    std::vector<Vector2> uv2;      // empty or one per vertex
    std::vector<Color> colors;     // empty (white) or one per vertex
    std::vector<std::uint32_t> triangles;

    // Why the mesh cannot be drawn as it is (attribute counts that do not match the vertices,
    // indices out of range, a triangle list not a multiple of 3); empty when it can.
    std::string Validate() const;
    Bounds GetBounds() const;

    // A 1 x 1 quad in the xy plane centred on the origin, facing -z (towards a camera that
    // looks down +z), UVs 0..1.
    static std::shared_ptr<Mesh> Quad();
    // A 1 x 1 x 1 cube centred on the origin, each face with UVs 0..1 and outward normals.
    static std::shared_ptr<Mesh> Cube();
};

}  // namespace corvanta::platform::engine
