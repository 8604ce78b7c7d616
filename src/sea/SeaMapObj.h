// The component at the root of the sea map: the sea's integer grid (its half-extents and
// blocked cells), the cells where NPCs stop the player's ship, and the path search the ship sails
// by. The sea camera fills the obstacles and runs the search on each tap; the map manager
// forwards the scripts' stop positions, obstacles and random-event markers here.
#pragma once

#include <string>
#include <vector>

#include "platform/engine/math/Vector2Int.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/Transform.h"
#include "sea/SeaPathSearch.h"
#include "sea/ShipDir.h"
#include "sea/SlotTable.h"

namespace corvanta {

class SeaMapObj : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(SeaMapObj, platform::engine::Behaviour)
  public:
    using Cell = platform::engine::Vector2Int;

    platform::engine::Handle<platform::engine::Transform> player;
    platform::engine::Handle<platform::engine::Transform> npc;
    platform::engine::Handle<platform::engine::Transform> randomEvent;
    int mapWidth = 0;
    int mapHeight = 0;

    // --- stop positions ---
    bool AddStopMovePos(int x, int y, const std::string& npcId);
    bool RemoveStopMovePos(const std::string& npcId);
    // The first stop position (in the table's order) at (dirx, diry): consumed when `clear`,
    // reported through "StopNpc"; false when none is there.
    bool CheckPos(int dirx, int diry, bool clear);
    void dispaterStopNpc(const std::string& npcId);
    bool HasStopMoveList() const { return hasStopMoveList_; }

    // --- obstacles and the search ---
    void CleareObstacle();
    void AddObstacle(int x, int y);
    const std::vector<Cell>& Obstacles() const { return obstacle_; }
    void ClearSearchPath();
    bool AStarSearchPath(Cell startPos, Cell endPos);
    // The parent of a discovered cell; an undiscovered one is a missing-key error.
    Cell GetPathData(Cell key) const { return search_.ParentOf(key); }
    std::vector<Cell> GetNeighbors(Cell target);
    int GetHeuristic(Cell posA, Cell posB) const { return SeaPathSearch::Heuristic(posA, posB); }
    Cell GetShortestPos();
    const SeaPathSearch& Search() const { return search_; }

    // --- the ship and the markers ---
    // Turns the ship (its ShipDir, taken from `player` on first use) from cell (dx, dy) towards
    // cell (tx, ty).
    void SetShipDir(int dx, int dy, int tx, int ty);
    // Shows the marker at `index` among randomEvent's children at the ship's place and hides the
    // others; an index outside them hides all.
    void ShowRandomEvent(int index);
    platform::engine::Handle<ShipDir> ship;

    static void DeclareFields(platform::engine::FieldList<SeaMapObj>& f);

  private:
    SeaPathSearch& Prepared();

    bool hasStopMoveList_ = false;
    SlotTable<std::string, Cell> stopMoveList_;
    std::vector<Cell> obstacle_;
    SeaPathSearch search_;
};

}  // namespace corvanta
