// The fog of war in Lua: teams, units, the chunk, secondary, event and hide-in-fog components,
// the conversions, the enumerations and the integer vectors.
#include <tuple>

#include "fog/FogLua.h"
#include "platform/engine/physics/Collider2D.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/RenderTexture.h"
#include "platform/engine/render/Texture2D.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/scene/Transform.h"
#include "platform/lua/LuaState.h"

namespace corvanta {

using namespace fog;
namespace eng = platform::engine;

namespace {

// Gives Lua the integer vectors, with named methods such as Add, Sub, Mul and Equals in place of
// the C++ operators. Names registered more than once differ in their parameters and also in their
// result: Mul by the integer 2 turns (1, 2) into the Vector2i (2, 4), while Mul by 0.5 gives the
// float vector (0.5, 1). FromVector2 rounds halves to even, as the constructor does. The
// properties are computed from x and y at each read, so they follow a change to either field.
void RegisterVectors(platform::lua::LuaModule& g) {
    g.Class<Vector2i>("Vector2i")
        .Constructor<>()
        .Constructor<std::int32_t, std::int32_t>()
        .Static("FromVector2", [](const eng::Vector2& v) { return Vector2i(v); })
        .Field("x", &Vector2i::x)
        .Field("y", &Vector2i::y)
        .StaticProperty("zero", [] { return Vector2i::zero(); })
        .StaticProperty("one", [] { return Vector2i::one(); })
        .Property("magnitude", &Vector2i::magnitude)
        .Property("sqrMagnitude", &Vector2i::sqrMagnitude)
        .Property("manhattanMagnitude", &Vector2i::manhattanMagnitude)
        .Property("normalized", &Vector2i::normalized)
        .Property("vector2", &Vector2i::vector2)
        .Method("Add", [](const Vector2i& a, const Vector2i& b) { return a + b; })
        .Method("Add", [](const Vector2i& a, std::int32_t b) { return a + b; })
        .Method("Add", [](const Vector2i& a, const eng::Vector2& b) { return a + b; })
        .Method("Sub", [](const Vector2i& a, const Vector2i& b) { return a - b; })
        .Method("Mul", [](const Vector2i& a, std::int32_t b) { return a * b; })
        .Method("Mul", [](const Vector2i& a, float b) { return a * b; })
        .Method("Equals", [](const Vector2i& a, const Vector2i& b) { return a == b; })
        .Method("GetHashCode",
                [](const Vector2i& a) { return static_cast<double>(a.GetHashCode()); })
        .Method("ToString", &Vector2i::ToString);
    // Follows the Vector2i binding with a z field. Add takes another vector, integer or float, but
    // no single number, matching the operators of the C++ type. The vector2 property leaves z out.
    g.Class<Vector3i>("Vector3i")
        .Constructor<>()
        .Constructor<std::int32_t, std::int32_t, std::int32_t>()
        .Static("FromVector3", [](const eng::Vector3& v) { return Vector3i(v); })
        .Field("x", &Vector3i::x)
        .Field("y", &Vector3i::y)
        .Field("z", &Vector3i::z)
        .StaticProperty("zero", [] { return Vector3i::zero(); })
        .StaticProperty("one", [] { return Vector3i::one(); })
        .Property("magnitude", &Vector3i::magnitude)
        .Property("sqrMagnitude", &Vector3i::sqrMagnitude)
        .Property("manhattanMagnitude", &Vector3i::manhattanMagnitude)
        .Property("normalized", &Vector3i::normalized)
        .Property("vector3", &Vector3i::vector3)
        .Property("vector2", &Vector3i::vector2)
        .Method("Add", [](const Vector3i& a, const Vector3i& b) { return a + b; })
        .Method("Add", [](const Vector3i& a, const eng::Vector3& b) { return a + b; })
        .Method("Sub", [](const Vector3i& a, const Vector3i& b) { return a - b; })
        .Method("Mul", [](const Vector3i& a, std::int32_t b) { return a * b; })
        .Method("Mul", [](const Vector3i& a, float b) { return a * b; })
        .Method("Equals", [](const Vector3i& a, const Vector3i& b) { return a == b; })
        .Method("GetHashCode",
                [](const Vector3i& a) { return static_cast<double>(a.GetHashCode()); })
        .Method("ToString", &Vector3i::ToString);
}

}  // namespace

// Registers everything into the global table of the given state: first the enumerations and
// vectors, then the component classes, and last the two modules of free functions.
void RegisterFogLua(platform::lua::LuaState& state) {
    auto g = state.Globals();
    // These numbers are written out by hand, not taken from the C++ enumerators, so a change in
    // FogOfWarTypes.h has to be repeated here or scripts will select the wrong plane, physics or
    // blur.
    g.Enum("FogOfWarPlane", {{"XY", 0}, {"YZ", 1}, {"XZ", 2}});
    g.Enum("FogOfWarPhysics", {{"None", 0}, {"Physics2D", 1}, {"Physics3D", 2}});
    g.Enum("FogOfWarBlurType", {{"Gaussian3", 0}, {"Gaussian5", 1}, {"Antialias", 2}});
    // Circle is 0 and Box is 1 for scripts; the pairs must match the enumeration that
    // FogOfWarUnit::CreateShape compares against.
    g.Enum("FogOfWarShapeType", {{"Circle", 0}, {"Box", 1}});
    RegisterVectors(g);

    // mapResolution goes through a getter that returns a copy, so changing x on the result leaves
    // the map alone; a script has to assign a whole Vector2i. Settings that FogOfWarMap::Set
    // copies reach the drawer's record only when Set runs again. filterMode has a getter only and
    // arrives as a number. Lambdas give ManualUpdate and ExploredArea a form without arguments,
    // which a member pointer could not offer for a default argument; ExploredArea without one uses
    // a skip of 1.
    g.Class<FogOfWar, eng::Behaviour>("FogOfWar")
        .Property(
            "mapResolution", [](const FogOfWar& f) { return f.mapResolution; },
            [](FogOfWar& f, const Vector2i& v) { f.mapResolution = v; })
        .Field("mapSize", &FogOfWar::mapSize)
        .Field("mapOffset", &FogOfWar::mapOffset)
        .Field("plane", &FogOfWar::plane)
        .Field("physics", &FogOfWar::physics)
        .Field("pointFiltering", &FogOfWar::pointFiltering)
        .Field("fogColor", &FogOfWar::fogColor)
        .Field("fogColorTexture", &FogOfWar::fogColorTexture)
        .Field("fogColorTextureScale", &FogOfWar::fogColorTextureScale)
        .Field("fogColorTextureHeight", &FogOfWar::fogColorTextureHeight)
        .Field("fogFarPlane", &FogOfWar::fogFarPlane)
        .Field("outsideFogStrength", &FogOfWar::outsideFogStrength)
        .Field("clearFog", &FogOfWar::clearFog)
        .Field("clearFogMask", &FogOfWar::clearFogMask)
        .Field("blurAmount", &FogOfWar::blurAmount)
        .Field("blurIterations", &FogOfWar::blurIterations)
        .Field("blurType", &FogOfWar::blurType)
        .Field("pixelPerfectScreen", &FogOfWar::pixelPerfectScreen)
        .Field("team", &FogOfWar::team)
        .Field("updateUnits", &FogOfWar::updateUnits)
        .Field("updateAutomatically", &FogOfWar::updateAutomatically)
        .Field("partialFogAmount", &FogOfWar::partialFogAmount)
        .Field("fadeDuration", &FogOfWar::fadeDuration)
        .Field("multithreaded", &FogOfWar::multithreaded)
        .Field("threads", &FogOfWar::threads)
        .Field("maxMillisecondsPerFrame", &FogOfWar::maxMillisecondsPerFrame)
        .Field("fogTexture", &FogOfWar::fogTexture)
        .Field("onRenderFogTexture", &FogOfWar::onRenderFogTexture)
        .Property("filterMode", [](const FogOfWar& f) { return static_cast<int>(f.filterMode()); })
        .StaticProperty("instances", [] { return FogOfWar::instances(); })
        .StaticProperty("fogOfWarShader", [] { return FogOfWar::fogOfWarShader(); })
        .StaticProperty("clearFogShader", [] { return FogOfWar::clearFogShader(); })
        .Static("GetFogOfWarTeam", [](int team) { return FogOfWar::GetFogOfWarTeam(team); })
        .Method("Reinitialize", &FogOfWar::Reinitialize)
        .Method("ManualUpdate", [](FogOfWar& f) { f.ManualUpdate(); })
        .Method("ManualUpdate", [](FogOfWar& f, float t) { f.ManualUpdate(t); })
        .Method("GetFogValue",
                [](const FogOfWar& f, const eng::Vector3& p) {
                    // The cast makes the result a plain int for Lua.
                    return static_cast<int>(f.GetFogValue(p));
                })
        .Method("SetFog",
                [](FogOfWar& f, const eng::Bounds& b, int v) {
                    // Clamped before narrowing, since a bare cast to a byte would wrap 300 to 44
                    // instead of giving 255; -5 becomes 0. SetAll does the same.
                    f.SetFog(b, static_cast<std::uint8_t>(std::clamp(v, 0, 255)));
                })
        .Method("SetAll", [](FogOfWar& f,
                             int v) { f.SetAll(static_cast<std::uint8_t>(std::clamp(v, 0, 255))); })
        .Method("VisibilityOfArea", &FogOfWar::VisibilityOfArea)
        .Method("ExploredArea", [](const FogOfWar& f) { return f.ExploredArea(1); })
        .Method("ExploredArea", [](const FogOfWar& f, int skip) { return f.ExploredArea(skip); })
        // The byte arrays travel as Lua strings.
        .Method("GetCurrentFogValues", [](const FogOfWar& f) { return f.currentValues(); })
        .Method("GetTotalFogValues", [](const FogOfWar& f) { return f.totalValues(); })
        .Method("SetCurrentFogValues", &FogOfWar::SetCurrentFogValues)
        .Method("SetTotalFogValues", &FogOfWar::SetTotalFogValues)
        .Method("WorldPositionToFogPosition", &FogOfWar::WorldPositionToFogPosition);

    // Exposes the declared fields and also the texture, which DeclareFields leaves out. A new
    // value takes effect the next time GetShape runs, because each shape is built from the fields
    // at that moment. registeredUnits returns a copy of the list, so a script may change or walk
    // its result without touching the registry, but the copy does not follow units enabled or
    // disabled later.
    g.Class<FogOfWarUnit, eng::Behaviour>("FogOfWarUnit")
        .Field("team", &FogOfWarUnit::team)
        .Field("brightness", &FogOfWarUnit::brightness)
        .Field("shapeType", &FogOfWarUnit::shapeType)
        .Field("absoluteOffset", &FogOfWarUnit::absoluteOffset)
        .Field("offset", &FogOfWarUnit::offset)
        .Field("boxSize", &FogOfWarUnit::boxSize)
        .Field("circleRadius", &FogOfWarUnit::circleRadius)
        .Field("innerRadius", &FogOfWarUnit::innerRadius)
        .Field("angle", &FogOfWarUnit::angle)
        .Field("texture", &FogOfWarUnit::texture)
        .Field("rotateToForward", &FogOfWarUnit::rotateToForward)
        .Field("lineOfSightMask", &FogOfWarUnit::lineOfSightMask)
        .Field("lineOfSightPenetration", &FogOfWarUnit::lineOfSightPenetration)
        .Field("cellBased", &FogOfWarUnit::cellBased)
        .Field("antiFlicker", &FogOfWarUnit::antiFlicker)
        .StaticProperty("registeredUnits", [] { return FogOfWarUnit::registeredUnits(); });

    // The methods are bound straight from the member functions, so their Lua arguments and results
    // follow the C++ signatures, and a parameter added there changes the call for scripts.
    // loadedChunkCount is registered with a getter and no setter.
    g.Class<FogOfWarChunkManager, eng::Behaviour>("FogOfWarChunkManager")
        .Field("followTransform", &FogOfWarChunkManager::followTransform)
        .Field("rememberFog", &FogOfWarChunkManager::rememberFog)
        .Field("verticalChunkSize", &FogOfWarChunkManager::verticalChunkSize)
        .Field("verticalChunkOffset", &FogOfWarChunkManager::verticalChunkOffset)
        .Property("loadedChunkCount", &FogOfWarChunkManager::loadedChunkCount)
        .Method("CalculateBestChunk", &FogOfWarChunkManager::CalculateBestChunk)
        .Method("ForceLoad", &FogOfWarChunkManager::ForceLoad)
        .Method("SaveChunks", &FogOfWarChunkManager::SaveChunks)
        .Method("LoadChunks", &FogOfWarChunkManager::LoadChunks)
        .Method("Clear", &FogOfWarChunkManager::Clear);
    // The team number is the one setting that scripts can reach on this component, besides what
    // the Behaviour base offers.
    g.Class<FogOfWarSecondary, eng::Behaviour>("FogOfWarSecondary")
        .Field("team", &FogOfWarSecondary::team);
    // Both event members are bound as fields, so a script reaches them through the component
    // itself rather than through a registration method.
    g.Class<FogOfWarEvents, eng::Behaviour>("FogOfWarEvents")
        .Field("team", &FogOfWarEvents::team)
        .Field("minFogStrength", &FogOfWarEvents::minFogStrength)
        .Field("onFogEnter", &FogOfWarEvents::onFogEnter)
        .Field("onFogExit", &FogOfWarEvents::onFogExit);
    // visible is the exception among these fields: scripts can read it but not assign it, so it
    // stays under the control of the C++ side.
    g.Class<HideInFog, eng::Behaviour>("HideInFog")
        .Field("team", &HideInFog::team)
        .Field("subObj", &HideInFog::subObj)
        .ReadOnlyField("visible", &HideInFog::visible)
        .Field("minFogStrength", &HideInFog::minFogStrength);

    // A module rather than a class: scripts call these as plain functions and need no object. A
    // full trip from world to pixel is WorldToFogPlane followed by WorldToFog; the return is
    // FogToWorld followed by FogPlaneToWorld, with a depth supplied by the caller.
    auto conv = g.Module("FogOfWarConversion");
    conv.Function("WorldToFogPlane", [](const eng::Vector3& w, FogOfWarPlane p) {
        return FogOfWarConversion::WorldToFogPlane(w, p);
    });
    // Use this form when the position has to be rebuilt later, as its third component is the depth
    // that WorldToFogPlane throws away.
    conv.Function("WorldToFogPlane3", [](const eng::Vector3& w, FogOfWarPlane p) {
        return FogOfWarConversion::WorldToFogPlane3(w, p);
    });
    // Takes the two plane coordinates, then the depth, then the plane: 1, 3, 2 on XZ gives the
    // world position (1, 2, 3).
    conv.Function("FogPlaneToWorld", &FogOfWarConversion::FogPlaneToWorld);
    // WorldToFog is overloaded in C++, and the lambda picks the form that takes a point already on
    // the plane. A script with a 3-D position has to project it first.
    conv.Function("WorldToFog", [](const eng::Vector2& p, const eng::Vector2& o, const Vector2i& r,
                                   float s) { return FogOfWarConversion::WorldToFog(p, o, r, s); });
    // Inverts WorldToFog only when given the same offset, resolution and size; the result is a
    // point on the plane, not yet a world position.
    conv.Function("FogToWorld", &FogOfWarConversion::FogToWorld);
    // Expects fog pixels, not world units, so a world position has to pass through WorldToFog
    // first.
    conv.Function("SnapToNearestFogPixel", &FogOfWarConversion::SnapToNearestFogPixel);
    auto utils = g.Module("FogOfWarUtils");
    // Lets a script switch a shader keyword with one boolean, in place of choosing between the
    // material's enable and disable calls.
    utils.Function("SetKeywordEnabled", [](eng::Material& m, const std::string& k, bool on) {
        FogOfWarUtils::SetKeywordEnabled(m, k, on);
    });
    // The result is in degrees, not radians, and is 0 when either vector has no length.
    utils.Function("ClockwiseAngle", &FogOfWarUtils::ClockwiseAngle);
}

}  // namespace corvanta
