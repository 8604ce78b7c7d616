/*
 * Steers a ship over a grid map of the sea and keeps the camera on it. A tap either reports the
 * NPC under it or asks the SeaMapObj for a path, which is kept as a list of cells. Each update
 * moves the ship towards _targetPosition, and on reaching it Arrive picks the next cell, so the
 * path and the target together drive the movement. Obstacles come from the wall colliders and are
 * marked once at start, if showMark is set.
 */
#include "sea/CameraForSea.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/math/Bounds.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Time.h"
#include "platform/gesture/GestureManager.h"
#include "sea/SeaDispatch.h"
#include "sea/SeaNpcObj.h"

namespace corvanta {

namespace eng = platform::engine;
using eng::Vector2;

namespace {

// A coordinate cut toward zero; values beyond the 32-bit range (or not numbers) are held at
// its ends (0 for NaN), so a wild point still maps to a cell outside the sea.
int Truncate(float v) {
    if (std::isnan(v)) return 0;
    constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
    // The clamp must come before the cast, because casting a float outside the int range is
    // undefined behaviour. In range, 1.7 gives 1 and -1.7 gives -1.
    return static_cast<int>(std::clamp(v, -kLimit, kLimit));
}

Vector2 Xy(const eng::Vector3& v) {
    return Vector2(v.x, v.y);
}

}  // namespace

void CameraForSea::DeclareFields(eng::FieldList<CameraForSea>& f) {
    f.Add("seaMapObj", &CameraForSea::seaMapObj)
        .Add("movementSpeed", &CameraForSea::movementSpeed)
        .Add("showMark", &CameraForSea::showMark)
        .Add("walls", &CameraForSea::walls);
}

// World position to cell. Ship and taps both go through here, so their cells can be compared.
CameraForSea::Cell CameraForSea::getintPos(float x, float y) {
    return Cell{Truncate(x), Truncate(y)};
}

// Null when either the sea map or its player is missing; callers must check.
eng::Transform* CameraForSea::Ship() const {
    SeaMapObj* sea = seaMapObj.Get();
    return sea ? sea->player.Get() : nullptr;
}

// Makes the ship's own position its target, so it rests until a tap gives it a path.
void CameraForSea::SetShipDir() {
    eng::Transform* ship = Ship();
    if (!ship) return;
    const eng::Vector3 p = ship->Position();
    _targetPosition = Vector2(p.x, p.y);
    startPos = getintPos(p.x, p.y);
}

bool CameraForSea::isObstacle(int i, int j, eng::PolygonCollider2D& polygon) {
    // Points outside the polygon's bounds cannot lie inside it.
    const eng::Bounds b = polygon.GetBounds();
    const float x = static_cast<float>(i), y = static_cast<float>(j);
    if (x + 0.4f < b.min().x || x - 0.4f > b.max().x || y + 0.4f < b.min().y ||
        y - 0.4f > b.max().y)
        return false;
    // Samples a 9 by 9 grid of points 0.1 apart around the cell's point. For cell 3 that covers
    // 2.6 to 3.4, and a single hit is enough.
    for (int a = -4; a <= 4; ++a)
        for (int c = -4; c <= 4; ++c)
            if (polygon.OverlapPoint(Vector2(x + a * 0.1f, y + c * 0.1f))) return true;
    return false;
}

void CameraForSea::CreateObstacle() {
    SeaMapObj* sea = seaMapObj.Get();
    eng::Transform* wallRoot = walls.Get();
    if (!sea) return;
    // Old obstacles are cleared before the walls are checked, so a sea without walls ends up with
    // none.
    sea->CleareObstacle();
    if (!wallRoot) return;
    const int w = sea->mapWidth, h = sea->mapHeight;
    // Only cells within the colliders' bounds can be marked, so the scan (x outer, then y, both
    // from -extent to +extent) visits just those, in the same order.
    auto scan = [&](const std::vector<eng::Collider2D*>& colliders, auto&& visit) {
        // With no colliders the limits below would keep their extreme start values, which do not
        // fit the integer casts.
        if (colliders.empty()) return;
        float lx = std::numeric_limits<float>::max(), ly = lx, hx = -lx, hy = -lx;
        for (eng::Collider2D* c : colliders) {
            const eng::Bounds b = c->GetBounds();
            lx = std::min(lx, b.min().x);
            ly = std::min(ly, b.min().y);
            hx = std::max(hx, b.max().x);
            hy = std::max(hy, b.max().y);
        }
        // One extra cell on each side leaves room for the 0.4 reach of isObstacle, and the map's
        // extent caps the range. With w = 50 and colliders from 2.3 to 5.1, x runs from 1 to 7.
        const long long x0 = std::max<long long>(-w, static_cast<long long>(std::floor(lx)) - 1);
        const long long x1 = std::min<long long>(w, static_cast<long long>(std::ceil(hx)) + 1);
        const long long y0 = std::max<long long>(-h, static_cast<long long>(std::floor(ly)) - 1);
        const long long y1 = std::min<long long>(h, static_cast<long long>(std::ceil(hy)) + 1);
        for (long long x = x0; x <= x1; ++x)
            for (long long y = y0; y <= y1; ++y) visit(static_cast<int>(x), static_cast<int>(y));
    };

    std::vector<eng::PolygonCollider2D*> polygons =
        wallRoot->Owner()->GetComponentsInChildren<eng::PolygonCollider2D>();
    scan({polygons.begin(), polygons.end()}, [&](int x, int y) {
        for (eng::PolygonCollider2D* p : polygons) {
            if (isObstacle(x, y, *p)) {
                sea->AddObstacle(x, y);
                // One polygon is enough, so a cell is added once even where polygons overlap.
                break;
            }
        }
    });
    // Switched off only after the whole scan, since one polygon can cover many cells.
    for (eng::PolygonCollider2D* p : polygons) p->SetEnabled(false);

    // A box marks only the first cell (in scan order) whose point it contains.
    std::vector<eng::BoxCollider2D*> boxes =
        wallRoot->Owner()->GetComponentsInChildren<eng::BoxCollider2D>();
    scan({boxes.begin(), boxes.end()}, [&](int x, int y) {
        for (auto it = boxes.begin(); it != boxes.end(); ++it) {
            if ((*it)->OverlapPoint(Vector2(static_cast<float>(x), static_cast<float>(y)))) {
                sea->AddObstacle(x, y);
                (*it)->SetEnabled(false);
                // Erasing makes the iterator invalid, so the loop must stop here. scan works on
                // its own copy of the list and is not disturbed. If two boxes contain this cell,
                // the second stays listed and can mark a later one.
                boxes.erase(it);
                break;
            }
        }
    });
}

void CameraForSea::dispaterOnSeaNpc(const std::string& npcId, bool hasOpen) {
    sea::ReportSeaNpc(npcId, hasOpen);
}

// Stores the transform FollowShip moves; until then that method returns early.
void CameraForSea::OnStart() {
    cameraTransform = eng::Handle<eng::Transform>(GetTransform());
    SetShipDir();
    if (seaMapObj && showMark && walls) CreateObstacle();
}

void CameraForSea::OnEnable() {
    tapGesture = std::make_shared<platform::gesture::TapRecognizer>();
    tapGesture->SetTouchRange(1, 10);
    // The handler holds a raw this, so OnDisable has to take the recognizer out of the manager
    // again.
    tapGesture->SetHandler([this](platform::gesture::GestureRecognizer& g) {
        if (g.State() == platform::gesture::GestureState::Ended) Tap(g.FocusPoint());
    });
    if (auto* gestures = platform::gesture::GestureManager::Instance())
        gestures->AddRecognizer(tapGesture);
}

void CameraForSea::OnDisable() {
    if (!tapGesture) return;
    if (auto* gestures = platform::gesture::GestureManager::Existing())
        gestures->RemoveRecognizer(*tapGesture);
    tapGesture.reset();
}

void CameraForSea::Tap(const Vector2& screenPoint) {
    SeaMapObj* sea = seaMapObj.Get();
    eng::Transform* ship = Ship();
    if (!sea || !ship) return;
    eng::Camera* camera = Owner()->GetComponent<eng::Camera>();
    if (!camera) {
        eng::Log::Warning("CameraForSea on " + Owner()->Name() +
                          ": no Camera on its object, so a tap has no place on the sea");
        return;
    }
    const eng::Vector3 w =
        camera->ScreenToWorldPoint(eng::Vector3(screenPoint.x, screenPoint.y, 0));
    // NPCs come first. A tap on one returns before the path is touched, so a ship under way keeps
    // sailing.
    if (eng::Transform* npcs = sea->npc.Get()) {
        for (int i = 0; i < npcs->ChildCount(); ++i) {
            SeaNpcObj* npc = npcs->GetChild(i)->Owner()->GetComponent<SeaNpcObj>();
            if (npc && npc->CheckPos(w.x, w.y)) {
                dispaterOnSeaNpc(npc->GetNpcId(), npc->hasOpne());
                return;
            }
        }
    }
    sea->ClearSearchPath();
    const eng::Vector3 at = ship->Position();
    startPos = getintPos(at.x, at.y);
    endPos = getintPos(w.x, w.y);
    // When no path is found the old movePathList is still in place, and the ship goes on along it.
    if (!sea->AStarSearchPath(startPos, endPos)) return;
    movePathList.clear();
    // Walks back from the destination through GetPathData, so the list runs from goal to start.
    // From (0,0) to (2,0) it holds (2,0), (1,0), (0,0). If both ends are the same cell it holds
    // just that one.
    for (Cell c = endPos; c != startPos; c = sea->GetPathData(c)) movePathList.push_back(c);
    movePathList.push_back(startPos);
    // Aiming at the present position makes the next OnUpdate count as an arrival, and Arrive then
    // picks the first step.
    _targetPosition = Xy(at);
}

void CameraForSea::OnUpdate() {
    eng::Transform* ship = Ship();
    if (!seaMapObj || !ship) return;
    // The step grows with the frame time, so speed does not depend on frame rate, and MoveTowards
    // does not overshoot the target.
    const Vector2 moved = Vector2::MoveTowards(Xy(ship->Position()), _targetPosition,
                                               eng::Time::DeltaTime() * movementSpeed);
    ship->SetPosition(eng::Vector3(moved.x, moved.y, 0));
    FollowShip(moved);
    if (Vector2::Distance(moved, _targetPosition) < 0.01f) Arrive(*ship);
}

void CameraForSea::FollowShip(const Vector2& at) {
    eng::Transform* self = cameraTransform.Get();
    SeaMapObj* sea = seaMapObj.Get();
    if (!self || !sea) return;
    // Without a camera both stay 0, and only the centre is kept inside the map.
    float halfHeight = 0, halfWidth = 0;
    if (eng::Camera* camera = Owner()->GetComponent<eng::Camera>()) {
        halfHeight = camera->OrthographicSize();
        halfWidth = halfHeight * camera->Aspect();
    }
    const float w = static_cast<float>(sea->mapWidth), h = static_cast<float>(sea->mapHeight);
    float x = at.x, y = at.y;
    if (x - halfWidth < -w) x = -w + halfWidth;
    // With w = 50 and halfWidth = 8, a ship at x = 47 leaves the camera at 42, so the view ends at
    // the map's edge.
    if (x + halfWidth > w) x = w - halfWidth;
    if (y - halfHeight < -h) y = -h + halfHeight;
    if (y + halfHeight > h) y = h - halfHeight;
    self->SetPosition(eng::Vector3(x, y, 0) + eng::Vector3(0, 0, -10));
}

void CameraForSea::Arrive(eng::Transform& ship) {
    if (movePathList.empty()) return;
    SeaMapObj* sea = seaMapObj.Get();
    const eng::Vector3 p = ship.Position();
    const Cell c = getintPos(p.x, p.y);
    const int last = static_cast<int>(movePathList.size()) - 1;
    int found = -1;
    // Index 0 is left out because the destination has no next cell; it is handled below.
    for (int k = last; k >= 1; --k) {
        if (movePathList[static_cast<std::size_t>(k)] == c) {
            found = k;
            break;
        }
    }
    Cell next;
    if (found >= 1) {
        // The list runs backwards, so the next step is one index lower: at (1,0) in the example
        // from Tap, found is 1 and next is (2,0).
        next = movePathList[static_cast<std::size_t>(found - 1)];
    } else if (movePathList[0] == c) {
        movePathList.clear();  // at the destination
        return;
    } else {
        // A ship on none of the path's cells heads straight for the destination.
        next = movePathList[0];
    }
    if (sea->CheckPos(c.x, c.y, true)) {
        // An NPC stops the ship here: it stays at this cell.
        movePathList.clear();
        // With the path gone and the target under the ship, later updates leave it in place until
        // another tap.
        _targetPosition = Xy(p);
        return;
    }
    _targetPosition = Vector2(static_cast<float>(next.x), static_cast<float>(next.y));
    sea->SetShipDir(c.x, c.y, next.x, next.y);
}

}  // namespace corvanta
