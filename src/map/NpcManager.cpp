/*
 * Creates NPCs on the map and drives each along a route of world points. NpcManager::CreateNpc
 * reads the route from JSON, copies the NpcObj template below the manager, asks for one model per
 * diagonal direction and hands the route to the copy's NpcController. The controller then runs by
 * itself in OnUpdate: it moves, switches models at the turns, hides after the last point, rests
 * and starts again. Models may arrive after the call that asked for them, so callbacks hold
 * handles and the light state is stored for lights still to come.
 */
#include "map/NpcManager.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/AppConst.h"
#include "effects/DecorAnimation.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/scene/SceneLoader.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"
#include "platform/engine/system/Time.h"
#include "resources/ResourceManager.h"
#include "scripting/Util.h"

namespace corvanta {

namespace eng = platform::engine;
using eng::Vector3;

namespace {

// Both light queues lie above the model queue; keep them so, or the lights no longer sort after
// the body they belong to.
constexpr int kModelQueue = 3050;
constexpr int kOwnLightQueue = 3051;
constexpr int kTaggedLightQueue = 3060;

void SetQueue(eng::SceneObject& o, int queue) {
    if (auto* sprite = o.GetComponent<eng::SpriteRenderer>())
        if (auto m = sprite->GetMaterial()) m->SetRenderQueue(queue);
}

void SetAlpha(eng::SceneObject& o, float alpha) {
    auto* sprite = o.GetComponent<eng::SpriteRenderer>();
    if (!sprite || !sprite->GetMaterial()) return;
    eng::Color c = sprite->GetColor();
    c.a = alpha;
    sprite->SetColor(c);
}

bool IsDecoration(const std::string& name) {
    return name.find("uieffect") != std::string::npos || name.find("night") != std::string::npos;
}

bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every active object below `root` (itself included) tagged "CarLight".
std::vector<eng::SceneObject*> TaggedLights(eng::SceneObject& root) {
    std::vector<eng::SceneObject*> out;
    root.VisitSubtree(false, [&](const eng::SceneObject& o) {
        if (o.CompareTag("CarLight")) out.push_back(const_cast<eng::SceneObject*>(&o));
        return true;
    });
    return out;
}

}  // namespace

// Failures that are found here call done with null, so callers need a null check and no other
// error path. Without bundle mode done runs before this function returns; otherwise the loader
// decides when, so callers must cope with both.
void LoadNpcModel(ResourceManager* resources, const std::string& uri,
                  std::function<void(std::shared_ptr<eng::ObjectTemplate>)> done) {
    if (!AppConst::LuaBundleMode) {
        done(
            std::dynamic_pointer_cast<eng::ObjectTemplate>(Util::LoadAsset("", uri, false, false)));
        return;
    }
    if (!resources) {
        eng::Log::Warning("NpcManager: no resource manager; " + uri + " is not loaded");
        done(nullptr);
        return;
    }
    // "bundle@asset": the bundle's name is everything before the mark, the asset's after it.
    const std::size_t at = uri.rfind('@');
    if (at == std::string::npos) {
        eng::Log::Warning("NpcManager: " + uri + " names no bundle");
        done(nullptr);
        return;
    }
    // Only the bundle's name is lowered: "Model/Npc/npc@CarLight" asks for the asset "CarLight" in
    // the bundle "model/npc/npc".
    std::string bundle = uri.substr(0, at);
    std::transform(bundle.begin(), bundle.end(), bundle.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    resources->LoadPrefab(
        bundle, uri.substr(at + 1),
        [done](const std::shared_ptr<eng::AssetBundle>&, const AssetList* objects,
               const std::string&) {
            std::shared_ptr<eng::ObjectTemplate> first;
            if (objects && !objects->empty())
                first = std::dynamic_pointer_cast<eng::ObjectTemplate>(objects->front());
            done(first);
        });
}

// --- NpcController ---

void NpcController::DeclareFields(eng::FieldList<NpcController>& f) {
    f.Add("Speed", &NpcController::Speed).Add("CD", &NpcController::CD);
}

// Emptying the route is what stops the NPC, since OnUpdate returns at once without one; switching
// the children off hides the direction model that was showing.
void NpcController::KeepStill(const std::string& why) {
    eng::Log::Error("NpcController: " + Owner()->Name() + " keeps still: " + why);
    // A route refused while another one drives stops that one too.
    MovePointList.clear();
    MoveEnd = true;
    for (eng::Transform* c : GetTransform()->Children()) c->Owner()->SetActive(false);
}

// Nothing of the new route is stored until speed, rest time and points have all passed. The form
// !(speed > 0) also catches NaN, which a test for speed <= 0 would let through.
void NpcController::NpcMoveStart(const std::vector<Vector3>& movePoints, float speed, int cd) {
    if (!(speed > 0) || !std::isfinite(speed) || cd < 0)
        return KeepStill("speed " + std::to_string(speed) + " and rest time " + std::to_string(cd) +
                         " must be above 0 and at least 0");
    for (const Vector3& p : movePoints)
        if (!Finite(p)) return KeepStill("its route has a point that is not a number");
    // A repeated point would make a leg of no length: it is dropped, and a route needs two
    // distinct points to drive at all.
    std::vector<Vector3> route;
    // Only neighbours are compared: A, A, B becomes A, B, while A, B, A keeps its three points.
    for (const Vector3& p : movePoints)
        if (route.empty() || !(route.back() == p)) route.push_back(p);
    if (route.size() < 2)
        return KeepStill("its route has fewer than two distinct points (" +
                         std::to_string(movePoints.size()) + " given)");
    MovePointList = std::move(route);
    // Has to be 0 before ChangeDirection runs, because that value selects the fade-in at the start
    // of a route.
    Index = 0;
    CurrPoint = MovePointList[0];
    NextPoint = MovePointList[1];
    Speed = speed;
    ChangeDirection(CurrPoint, NextPoint);
    CD = cd;
    MoveEnd = false;
}

// Picks the model by the signs of the step: from (0, 0) to (-3, 2) x falls and y rises, which
// gives "LU". A leg along one axis matches none of the four cases and keeps the direction set
// before. Children are then matched by the name that PlaceModel gave them.
void NpcController::ChangeDirection(const Vector3& curr, const Vector3& next) {
    if (curr.x > next.x && curr.y < next.y)
        CurrDirection = "LU";
    else if (curr.x < next.x && curr.y < next.y)
        CurrDirection = "RU";
    else if (curr.x > next.x && curr.y > next.y)
        CurrDirection = "LD";
    else if (curr.x < next.x && curr.y > next.y)
        CurrDirection = "RD";
    eng::Transform* t = GetTransform();
    const std::vector<eng::Transform*> children = t->Children();
    for (eng::Transform* ct : children) {
        eng::SceneObject& child = *ct->Owner();
        if (child.Name() != CurrDirection) {
            child.SetActive(false);
            continue;
        }
        auto* fade = child.GetComponent<effects::FadeInAndFadeOut>();
        if (fade) fade->IsFadeIn = fade->IsFadeOut = false;
        // While Index is 0 the model starts invisible and fades in; with a higher Index it appears
        // at full alpha at once.
        if (Index == 0) {
            SetAlpha(child, 0);
            if (fade) fade->IsFadeIn = true;
        } else {
            SetAlpha(child, 1);
            for (eng::SceneObject* light : TaggedLights(*Owner())) SetAlpha(*light, 1);
            std::vector<eng::SceneObject*> decorations;
            Owner()->VisitSubtree(false, [&](const eng::SceneObject& o) {
                if (IsDecoration(o.Name()))
                    decorations.push_back(const_cast<eng::SceneObject*>(&o));
                return true;
            });
            for (eng::SceneObject* d : decorations) d->SetActive(true);
            // Index + 1 is the point being driven to, so with four points the test holds at Index
            // 2: the model fades out on the leg to point 3, the last one.
            if (fade && static_cast<int>(MovePointList.size()) == Index + 2) fade->IsFadeOut = true;
        }
        child.SetActive(true);
    }
}

// Takes one step per frame. While MoveEnd is false the NPC drives; once it is true the next point
// is taken, or, after the last one, the NPC hides and rests. An empty route means that none was
// accepted, and nothing happens.
void NpcController::OnUpdate() {
    if (MovePointList.empty()) return;
    const float dt = eng::Time::DeltaTime();
    eng::Transform* t = GetTransform();
    const int last = static_cast<int>(MovePointList.size()) - 1;
    if (!MoveEnd) {
        // Arrival is tested by equality, so the movement step has to end exactly on NextPoint and
        // not run past it. The turn waits for the next frame.
        if (t->Position() == NextPoint) {
            MoveEnd = true;
            return;
        }
        t->SetPosition(Vector3::MoveTowards(t->Position(), NextPoint, dt * Speed));
        return;
    }
    if (Index + 1 <= last) {
        CurrPoint = NextPoint;
        NextPoint = MovePointList[static_cast<std::size_t>(Index) + 1];
        ChangeDirection(CurrPoint, NextPoint);
        ++Index;
        MoveEnd = false;
        return;
    }
    for (eng::Transform* c : t->Children())
        if (c->Owner()->ActiveSelf()) c->Owner()->SetActive(false);
    // The rest is counted in whole minutes of frame time and the surplus is kept: 60.02 seconds
    // become one minute and 0.02 seconds. With CD at 2 and both counters at 0, the NPC returns
    // after about 120 seconds.
    CountTime += dt;
    if (CountTime >= 60) {
        ++CountMinute;
        CountTime -= 60;
    }
    if (CountMinute != CD) return;
    Index = 0;
    if (MovePointList.size() < 2) return;
    // Jumps to the first point instead of driving back, which stays unseen because the children
    // were switched off above.
    t->SetPosition(MovePointList[0]);
    CurrPoint = MovePointList[0];
    NextPoint = MovePointList[1];
    ChangeDirection(CurrPoint, NextPoint);
    CountMinute = 0;
    MoveEnd = false;
}

// --- NpcManager ---

void NpcManager::DeclareFields(eng::FieldList<NpcManager>& f) {
    f.Add("NpcObj", &NpcManager::NpcObj).Add("showCarLight", &NpcManager::showCarLight);
}

// An empty optional means the text is not a usable list, and one bad point rejects the whole
// route. A valid empty list gives an empty vector, which CreateNpc turns down as well. For
// example, [{"x":1,"y":2}] gives the single point (1, 2, 0).
std::optional<std::vector<Vector3>> NpcManager::ParseRoute(const std::string& json) {
    if (json == "null") return std::nullopt;
    // Read as the array member of a wrapper object, as every list the scripts send is.
    const nlohmann::json doc = nlohmann::json::parse("{\"data\":" + json + "}", nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc["data"].is_array()) return std::nullopt;
    std::vector<Vector3> out;
    for (const auto& p : doc["data"]) {
        if (!p.is_object()) return std::nullopt;
        float v[3] = {0, 0, 0};
        const char* keys[3] = {"x", "y", "z"};
        for (int i = 0; i < 3; ++i) {
            auto it = p.find(keys[i]);
            if (it == p.end()) continue;  // a missing member reads as 0
            if (!it->is_number()) return std::nullopt;
            v[i] = it->get<float>();
        }
        out.push_back(Vector3{v[0], v[1], v[2]});
    }
    return out;
}

void NpcManager::CreateNpc(const std::string& npcName, const std::string& posTableJson, int /*len*/,
                           float speed, int cd) {
    const auto route = ParseRoute(posTableJson);
    if (!route || route->empty()) {
        eng::Log::Error("NpcManager: no NPC " + npcName +
                        ": its route is not a list of points: " + posTableJson.substr(0, 200));
        return;
    }
    eng::SceneObject* templateObject = NpcObj.Get();
    if (!templateObject) {
        eng::Log::Error("NpcManager: no NPC " + npcName + ": NpcObj is not set");
        return;
    }
    eng::SceneObject* npc = eng::Instantiate(*templateObject, GetTransform(), false);
    // Route points are world positions, and NpcController moves in world space too, so the
    // manager's own position must not be added.
    npc->GetTransform()->SetPosition((*route)[0]);
    npc->GetTransform()->SetRotation(eng::Quaternion::Identity());
    npc->SetName(npcName);
    const std::string base = "Model/Npc/npc@" + npcName;
    // Requested before NpcMoveStart, so that models answered at once are in place when the first
    // direction is switched on. One that comes later stays hidden until ChangeDirection next picks
    // its direction.
    for (const char* d : {"LU", "LD", "RU", "RD"}) SetModel(base + "_" + d, npc, d, false);
    NPC = eng::Handle<eng::SceneObject>(npc);
    if (auto* controller = npc->GetComponent<NpcController>())
        controller->NpcMoveStart(*route, speed, cd);
    else
        eng::Log::Error("NpcManager: NpcObj carries no NpcController; " + npcName + " keeps still");
}

void NpcManager::SetModel(const std::string& url, eng::SceneObject* npc, const std::string& name,
                          bool /*autoBundle*/) {
    if (!npc) return;
    eng::Handle<NpcManager> self(this);
    eng::Handle<eng::SceneObject> target(npc);
    LoadNpcModel(
        ResManager(), url, [self, target, name, url](std::shared_ptr<eng::ObjectTemplate> model) {
            NpcManager* m = self.Get();
            eng::SceneObject* n = target.Get();
            if (!m || !n) return;
            if (!model) {
                eng::Log::Warning("NpcManager: " + n->Name() + " has no direction model " + url);
                return;
            }
            m->PlaceModel(*model, n, name);
        });
}

void NpcManager::PlaceModel(const eng::ObjectTemplate& model, eng::SceneObject* npc,
                            const std::string& name) {
    eng::SceneObject* o = model.Instantiate(npc->GetTransform());
    o->GetTransform()->SetLocalPosition(Vector3{0, 0, 0});
    o->SetName(name);
    SetQueue(*o, kModelQueue);
    for (eng::SceneObject* light : TaggedLights(*o)) {
        light->SetActive(showCarLight == 1);
        SetQueue(*light, kTaggedLightQueue);
        carLights.emplace_back(light);
    }
    // Must come after the loop: TaggedLights visits active objects only, so a model switched off
    // earlier would keep its lights out of carLights.
    o->SetActive(false);
}

// Stored as well as applied, so that models placed later follow it. Only 1 means on; handles whose
// light was destroyed are skipped.
void NpcManager::SetCarLight(int value) {
    showCarLight = value;
    for (auto& h : carLights)
        if (eng::SceneObject* light = h.Get()) light->SetActive(value == 1);
}

// --- CarLight ---

void CarLight::DeclareFields(eng::FieldList<CarLight>& f) {
    f.Add("showLight", &CarLight::showLight);
}

void CarLight::SetCarLight(bool value) {
    showLight = value;
    if (eng::SceneObject* l = carLightObj.Get()) l->SetActive(value);
}

void CarLight::CreateCarLight() {
    eng::Handle<CarLight> self(this);
    LoadNpcModel(ResManager(), "Model/Npc/npc@CarLight",
                 [self](std::shared_ptr<eng::ObjectTemplate> model) {
                     CarLight* c = self.Get();
                     if (!c || !model) return;
                     eng::SceneObject* light = model->Instantiate(c->GetTransform());
                     light->GetTransform()->SetLocalPosition(Vector3{0, 0, 0});
                     light->SetName("CarLight");
                     SetQueue(*light, kOwnLightQueue);
                     light->SetActive(c->showLight);
                     c->carLightObj = eng::Handle<eng::SceneObject>(light);
                     const std::string& n = c->Owner()->Name();
                     eng::Transform* t = light->GetTransform();
                     // One light model serves all four directions: it is turned by 180 degrees
                     // about y for "RU", about x for "LD" and about both for "RD", then moved to
                     // that corner's offset. The owner's name is searched in the order LU, RU, LD,
                     // RD and the first hit decides; without one the light stays at the owner's
                     // origin.
                     if (n.find("LU") != std::string::npos) {
                         t->SetLocalPosition(Vector3{-0.49f, 0.28f, 0});
                     } else if (n.find("RU") != std::string::npos) {
                         t->SetEulerAngles(Vector3{0, 180, 0});
                         t->SetLocalPosition(Vector3{0.46f, 0.29f, 0});
                     } else if (n.find("LD") != std::string::npos) {
                         t->SetEulerAngles(Vector3{180, 0, 0});
                         t->SetLocalPosition(Vector3{-0.48f, -0.28f, 0});
                     } else if (n.find("RD") != std::string::npos) {
                         t->SetEulerAngles(Vector3{180, 180, 0});
                         t->SetLocalPosition(Vector3{0.46f, -0.30f, 0});
                     }
                 });
}

}  // namespace corvanta
