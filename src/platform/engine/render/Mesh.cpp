/*
 * Checks that a mesh's lists agree with each other, measures its box and builds the quad and cube
 * in code. Both shapes come from AddFace, which appends four vertices and six indices per face, so
 * faces share no vertices and each keeps its own normal and UVs.
 */
#include "platform/engine/render/Mesh.h"

namespace corvanta::platform::engine {

std::string Mesh::Validate() const {
    const std::size_t n = vertices.size();
    auto check = [&](std::size_t size, const char* what) -> std::string {
        if (size != 0 && size != n)
            return std::string(what) + " has " + std::to_string(size) + " entries for " +
                   std::to_string(n) + " vertices";
        return {};
    };
    // An empty list passes as absent. The first mismatch in this order is the one reported, as
    // "normals has 3 entries for 4 vertices".
    for (auto why : {check(normals.size(), "normals"), check(uv.size(), "uv"),
                     check(uv2.size(), "uv2"), check(colors.size(), "colors")})
        if (!why.empty()) return why;
    if (triangles.size() % 3 != 0) return "the triangle list is not a multiple of 3 indices";
    // With no vertices n is 0, so the first index already fails.
    for (std::uint32_t i : triangles)
        if (i >= n) return "triangle index " + std::to_string(i) + " is out of range";
    return {};
}

Bounds Mesh::GetBounds() const {
    if (vertices.empty()) return {};
    // Starts at a real vertex, not the origin, which would otherwise stretch the box of a mesh
    // lying away from it.
    Bounds b(vertices[0], Vector3(0, 0, 0));
    for (const auto& v : vertices) b.Encapsulate(v);
    return b;
}

namespace {

// Appends a unit face with outward normal n; cross(u, v) = -n keeps it counter-clockwise when
// seen from outside.
void AddFace(Mesh& m, Vector3 n, Vector3 u, Vector3 v, Vector3 centre) {
    // Taken before the corners are added: the cube's second face starts at 4 and its indices
    // become 4, 5, 6, 4, 6, 7.
    const auto base = static_cast<std::uint32_t>(m.vertices.size());
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const auto& c : corners) {
        m.vertices.push_back(centre + u * (c[0] - 0.5f) + v * (c[1] - 0.5f));
        m.normals.push_back(n);
        m.uv.emplace_back(c[0], c[1]);
    }
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.triangles.push_back(base + i);
}

}  // namespace

std::shared_ptr<Mesh> Mesh::Quad() {
    // Built on the first call; later callers get the same object, so a change to it shows for all
    // of them.
    static const std::shared_ptr<Mesh> quad = [] {
        auto m = std::make_shared<Mesh>();
        m->SetName("Quad");
        AddFace(*m, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0});
        return m;
    }();
    return quad;
}

std::shared_ptr<Mesh> Mesh::Cube() {
    static const std::shared_ptr<Mesh> cube = [] {
        auto m = std::make_shared<Mesh>();
        m->SetName("Cube");
        AddFace(*m, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -0.5f});
        AddFace(*m, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 0.5f});
        AddFace(*m, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0.5f, 0, 0});
        AddFace(*m, {-1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {-0.5f, 0, 0});
        AddFace(*m, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {0, 0.5f, 0});
        AddFace(*m, {0, -1, 0}, {1, 0, 0}, {0, 0, -1}, {0, -0.5f, 0});
        return m;
    }();
    return cube;
}

}  // namespace corvanta::platform::engine
