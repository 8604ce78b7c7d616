// The SeaMapObj global. Cells travel as Vector2 values whose coordinates are cut to integers
// (towards zero, as a world point is mapped to its cell). The last search stays readable:
// GetPathData (the parents), hadSearch() (the cells found, in order), HadDiscovered, CostOf.
#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/engine/math/Vector2.h"
#include "platform/lua/Lua.h"
#include "platform/lua/LuaState.h"
#include "platform/ui/UiObject.h"
#include "sea/CameraForSea.h"
#include "sea/SeaLua.h"
#include "sea/SeaMapObj.h"
#include "sea/SeaNpcObj.h"

namespace corvanta {

namespace {

using platform::engine::Vector2;
using Cell = SeaMapObj::Cell;

// Turns one script number into a cell coordinate. It throws instead of casting when the value does
// not fit, because converting such a float to an integer is undefined behaviour in C++.
std::int32_t Coordinate(float v) {
    // 2147483520 is the largest float below 2^31; the next one, 2147483648, is already one past
    // the largest 32-bit integer. NaN and the infinities fail the first test.
    if (!std::isfinite(v) || std::fabs(v) > 2147483520.0f)
        throw std::runtime_error("a cell coordinate must be a finite number in the 32-bit range");
    // The cast drops the fraction, so 2.9 becomes 2 and both -0.5 and 0.5 become 0.
    return static_cast<std::int32_t>(v);
}

// One unusable coordinate is enough to throw, and then no cell is produced.
Cell ToCell(const Vector2& v) {
    return Cell{Coordinate(v.x), Coordinate(v.y)};
}

// A float holds whole numbers exactly only up to 16777216; a coordinate of 16777217 would come
// back as 16777216.
Vector2 ToVector(Cell c) {
    return Vector2{static_cast<float>(c.x), static_cast<float>(c.y)};
}

// Builds a new list in the order of the cells, so a search result keeps its sequence; an empty
// list stays empty.
std::vector<Vector2> ToVectors(const std::vector<Cell>& cells) {
    std::vector<Vector2> out;
    out.reserve(cells.size());
    for (Cell c : cells) out.push_back(ToVector(c));
    return out;
}

}  // namespace

// Registers four classes, each with Behaviour as its base. Methods whose signatures need no
// conversion are bound directly, while those that take or return cells go through lambdas that
// convert on the way in and out.
void RegisterSeaLua(platform::lua::LuaState& state) {
    // SetShipEffect is bound beside SetShipDir, so a script can show a model by index without a
    // step; that route does not pass the check for eight models.
    state.Globals()
        .Class<ShipDir, platform::engine::Behaviour>("ShipDir")
        .Method("SetShipDir", &ShipDir::SetShipDir)
        .Method("SetShipEffect", &ShipDir::SetShipEffect);
    // The player, npc and randomEvent properties have a getter only, which unwraps the stored
    // handle.
    state.Globals()
        .Class<SeaMapObj, platform::engine::Behaviour>("SeaMapObj")
        .Field("mapWidth", &SeaMapObj::mapWidth)
        .Field("mapHeight", &SeaMapObj::mapHeight)
        .Property("player", [](const SeaMapObj& s) { return s.player.Get(); })
        .Property("npc", [](const SeaMapObj& s) { return s.npc.Get(); })
        .Property("randomEvent", [](const SeaMapObj& s) { return s.randomEvent.Get(); })
        .Method("AddStopMovePos", &SeaMapObj::AddStopMovePos)
        .Method("RemoveStopMovePos", &SeaMapObj::RemoveStopMovePos)
        .Method("CheckPos", &SeaMapObj::CheckPos)
        .Method("dispaterStopNpc", &SeaMapObj::dispaterStopNpc)
        .Method("CleareObstacle", &SeaMapObj::CleareObstacle)
        .Method("AddObstacle", &SeaMapObj::AddObstacle)
        .Method("ClearSearchPath", &SeaMapObj::ClearSearchPath)
        .Method("AStarSearchPath",
                [](SeaMapObj& s, Vector2 start, Vector2 end) {
                    // Both arguments are converted before the call, so a bad coordinate throws
                    // before a new search begins.
                    return s.AStarSearchPath(ToCell(start), ToCell(end));
                })
        .Method("GetPathData", [](const SeaMapObj& s,
                                  Vector2 key) { return ToVector(s.GetPathData(ToCell(key))); })
        .Method(
            "GetNeighbors",
            [](SeaMapObj& s, Vector2 target) { return ToVectors(s.GetNeighbors(ToCell(target))); })
        .Method("GetHeuristic", [](const SeaMapObj& s, Vector2 a,
                                   Vector2 b) { return s.GetHeuristic(ToCell(a), ToCell(b)); })
        .Method("SetShipDir", &SeaMapObj::SetShipDir)
        .Method("ShowRandomEvent", &SeaMapObj::ShowRandomEvent)
        .Method("GetShortestPos", [](SeaMapObj& s) { return ToVector(s.GetShortestPos()); })
        .Method("hadSearch", [](const SeaMapObj& s) { return ToVectors(s.Search().Discovered()); })
        .Method("HadDiscovered",
                [](const SeaMapObj& s, Vector2 c) { return s.Search().IsDiscovered(ToCell(c)); })
        .Method("CostOf",
                [](const SeaMapObj& s, Vector2 c) { return s.Search().CostOf(ToCell(c)); });
    // The checkPoint lambda returns by value, so the getter hands over a copy of the member and
    // not a reference to it.
    state.Globals()
        .Class<SeaNpcObj, platform::engine::Behaviour>("SeaNpcObj")
        .Field("npcId", &SeaNpcObj::npcId)
        .Method("SetNpcId", &SeaNpcObj::SetNpcId)
        .Method("GetNpcId", &SeaNpcObj::GetNpcId)
        .Method("setNpcOpen", &SeaNpcObj::setNpcOpen)
        .Method("hasOpne", &SeaNpcObj::hasOpne)
        .Method("CheckPos", &SeaNpcObj::CheckPos)
        .Method("SetNpcName", &SeaNpcObj::SetNpcName)
        .Method("getComponent", [](SeaNpcObj& n) { return n.Label(); })
        .Property("checkPoint", [](const SeaNpcObj& n) { return n.checkPoint; });
    // startPos, endPos and the entries of movePathList are cells and need converting, while
    // _targetPosition is passed on as it is. movePathList is a method, so scripts must call it,
    // and each call builds a fresh list.
    state.Globals()
        .Class<CameraForSea, platform::engine::Behaviour>("CameraForSea")
        .Field("movementSpeed", &CameraForSea::movementSpeed)
        .Field("showMark", &CameraForSea::showMark)
        .Property("seaMapObj", [](const CameraForSea& c) { return c.seaMapObj.Get(); })
        .Property(
            "walls", [](const CameraForSea& c) { return c.walls.Get(); },
            [](CameraForSea& c, platform::engine::Transform* t) {
                // The setter wraps the raw pointer in a new handle, the counterpart of the
                // getter's Get().
                c.walls = platform::engine::Handle<platform::engine::Transform>(t);
            })
        .Property("startPos", [](const CameraForSea& c) { return ToVector(c.startPos); })
        .Property("endPos", [](const CameraForSea& c) { return ToVector(c.endPos); })
        .Property("_targetPosition", [](const CameraForSea& c) { return c._targetPosition; })
        .Method("movePathList", [](const CameraForSea& c) { return ToVectors(c.movePathList); })
        .Method("SetShipDir", [](CameraForSea& c) { c.SetShipDir(); })
        .Method("CreateObstacle", &CameraForSea::CreateObstacle)
        .Method("dispaterOnSeaNpc", &CameraForSea::dispaterOnSeaNpc);
}

}  // namespace corvanta
