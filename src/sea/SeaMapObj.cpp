/*
 * Keeps the sea's stop cells and obstacles and hands path questions to the search it owns.
 * Obstacle edits only mark the search stale; the blocked cells are read again at the next search
 * or neighbour query. A search leaves its state behind for GetPathData and GetShortestPos, so
 * ClearSearchPath has to run before a search that starts from a cell already discovered, which
 * would otherwise throw.
 */
#include "sea/SeaMapObj.h"

#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/SceneObject.h"
#include "sea/SeaDispatch.h"

namespace corvanta {

void SeaMapObj::DeclareFields(platform::engine::FieldList<SeaMapObj>& f) {
    f.Add("player", &SeaMapObj::player);
    f.Add("npc", &SeaMapObj::npc);
    f.Add("randomEvent", &SeaMapObj::randomEvent);
    f.Add("mapWidth", &SeaMapObj::mapWidth);
    f.Add("mapHeight", &SeaMapObj::mapHeight);
}

bool SeaMapObj::AddStopMovePos(int x, int y, const std::string& npcId) {
    // Set whatever Add answers; until the first call, CheckPos and RemoveStopMovePos return false
    // without looking at the table.
    hasStopMoveList_ = true;
    return stopMoveList_.Add(npcId, Cell{x, y});
}

bool SeaMapObj::RemoveStopMovePos(const std::string& npcId) {
    if (!hasStopMoveList_) return false;
    stopMoveList_.Remove(npcId);
    // True means only that AddStopMovePos has run before, not that this npcId had an entry.
    return true;
}

bool SeaMapObj::CheckPos(int dirx, int diry, bool clear) {
    if (!hasStopMoveList_) return false;
    const Cell at{dirx, diry};
    const auto& slots = stopMoveList_.Slots();
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
        if (!slots[i].used || slots[i].value != at) continue;
        // Copied because the slot may be removed before the report, which still needs the id.
        const std::string npcId = slots[i].key;
        if (clear) stopMoveList_.RemoveSlot(i);
        dispaterStopNpc(npcId);
        return true;
    }
    return false;
}

void SeaMapObj::dispaterStopNpc(const std::string& npcId) {
    sea::ReportStopNpc(npcId);
}

void SeaMapObj::CleareObstacle() {
    obstacle_.clear();
    search_.MarkObstaclesChanged();
}

void SeaMapObj::AddObstacle(int x, int y) {
    obstacle_.push_back(Cell{x, y});
    search_.MarkObstaclesChanged();
}

SeaPathSearch& SeaMapObj::Prepared() {
    // Both sizes are public fields that can change between calls, so they are passed on every
    // time; unchanged bounds return at once. A mapWidth of 3 lets x run from -2 to 2.
    search_.SetBounds(mapWidth, mapHeight);
    search_.SetObstacles(&obstacle_);
    return search_;
}

void SeaMapObj::ClearSearchPath() {
    search_.Clear();
}

bool SeaMapObj::AStarSearchPath(Cell startPos, Cell endPos) {
    return Prepared().Search(startPos, endPos);
}

std::vector<SeaMapObj::Cell> SeaMapObj::GetNeighbors(Cell target) {
    return Prepared().Neighbors(target);
}

SeaMapObj::Cell SeaMapObj::GetShortestPos() {
    return search_.TakeShortest();
}

void SeaMapObj::SetShipDir(int dx, int dy, int tx, int ty) {
    platform::engine::Transform* p = player.Get();
    if (!p) return;
    if (!ship) ship = p->Owner()->GetComponent<ShipDir>();
    if (ship) ship->SetShipDir(dx, dy, tx, ty);
}

void SeaMapObj::ShowRandomEvent(int index) {
    platform::engine::Transform* markers = randomEvent.Get();
    platform::engine::Transform* p = player.Get();
    if (!markers || !p) return;
    for (int i = 0; i < markers->ChildCount(); ++i) {
        platform::engine::Transform* marker = markers->GetChild(i);
        if (i == index) {
            marker->SetLocalPosition(p->LocalPosition());
            marker->Owner()->SetActive(true);
        } else {
            marker->Owner()->SetActive(false);
        }
    }
}

}  // namespace corvanta
