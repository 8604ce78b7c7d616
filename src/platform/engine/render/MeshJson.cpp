/*
 * Turns a JSON description into a checked Mesh and finds the built-in meshes by name. MeshFromJson
 * reads the lists one after another; a reader failure is thrown as JsonAssetError and ends there
 * as an error text and a null result. The finished mesh must then pass Mesh::Validate before it is
 * handed out.
 */
#include "platform/engine/render/MeshJson.h"

#include <cmath>
#include <limits>

#include "platform/engine/assets/JsonAssetReader.h"
#include "platform/engine/system/Strings.h"

namespace corvanta::platform::engine {
namespace {

using json = nlohmann::json;
namespace ja = json_asset;

// Meshes larger than this are refused: the renderer keeps a vertex copy per draw.
constexpr std::size_t kMaxVertices = 1u << 20;

// Reads a list of N-component points; N must not exceed the components V offers through its index
// operator. The size limit is tested before the reserve, so an oversized list costs no allocation
// here.
template <class V, int N>
std::vector<V> Points(const json& j, std::string_view key) {
    std::vector<V> out;
    const json& list = ja::Array(j, key, "");
    if (list.size() > kMaxVertices) ja::Fail(std::string(key), "too many vertices");
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto f = ja::Floats(list[i], {static_cast<std::size_t>(N)}, ja::At(std::string(key), i));
        V v;
        for (int c = 0; c < N; ++c) {
            // One infinite or NaN component would spread into bounds and transformed positions, so
            // the entry is refused by its index.
            if (!std::isfinite(f[c])) ja::Fail(ja::At(std::string(key), i), "must be finite");
            v[c] = f[c];
        }
        out.push_back(v);
    }
    return out;
}

}  // namespace

std::shared_ptr<Mesh> MeshFromJson(std::string name, const json& j, std::string& error) {
    auto mesh = std::make_shared<Mesh>();
    mesh->SetName(std::move(name));
    try {
        ja::Object(j, {"vertices", "normals", "uv", "uv2", "colors", "triangles"}, "");
        mesh->vertices = Points<Vector3, 3>(j, "vertices");
        mesh->normals = Points<Vector3, 3>(j, "normals");
        mesh->uv = Points<Vector2, 2>(j, "uv");
        mesh->uv2 = Points<Vector2, 2>(j, "uv2");
        const json& colors = ja::Array(j, "colors", "");
        for (std::size_t i = 0; i < colors.size(); ++i) {
            const std::string where = ja::At("colors", i);
            Color c;
            if (colors[i].is_string()) {
                if (!Color::TryParseHtmlString(colors[i].get<std::string>(), c))
                    ja::Fail(where, "not a colour");
            } else {
                auto f = ja::Floats(colors[i], {3, 4}, where);
                // Three components make an opaque colour: [1, 0, 0] becomes (1, 0, 0, 1).
                c = Color(f[0], f[1], f[2], f.size() > 3 ? f[3] : 1.0f);
            }
            mesh->colors.push_back(c);
        }
        const json& triangles = ja::Array(j, "triangles", "");
        mesh->triangles.reserve(triangles.size());
        for (std::size_t i = 0; i < triangles.size(); ++i)
            mesh->triangles.push_back(
                ja::Number<std::uint32_t>(triangles[i], ja::At("triangles", i)));
    } catch (const ja::JsonAssetError& e) {
        error = e.what();
        return nullptr;
    }
    // Runs last because it compares the lists with each other: four vertices with three normals
    // are each well formed but fail here.
    if (std::string why = mesh->Validate(); !why.empty()) {
        error = why;
        return nullptr;
    }
    return mesh;
}

std::shared_ptr<Mesh> BuiltInMesh(std::string_view name) {
    // Lowered first, so "QUAD" and "Quad" both match; the result is the shared mesh, not a copy.
    const std::string n = Lower(name);
    if (n == "quad") return Mesh::Quad();
    if (n == "cube") return Mesh::Cube();
    return nullptr;
}

}  // namespace corvanta::platform::engine
