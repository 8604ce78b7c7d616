/*
 * Puts a rescue vehicle model on the active spots of one map section and takes the models away
 * again when the scene ends or restarts. EffectStart finds the section, lists its spots and asks
 * LoadNpcModel for one model per spot; an answer, at once or later, goes to Place, which records
 * the new object in curShowObjs for EffectEnd to destroy. generation_ ties an answer to the start
 * that asked for it, so a later start or end turns it away.
 */
#include "map/RescueScene.h"

#include "core/AppConst.h"
#include "map/NpcManager.h"
#include "platform/engine/assets/ObjectTemplate.h"
#include "platform/engine/render/Material.h"
#include "platform/engine/render/RenderComponents.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"

namespace corvanta {

namespace eng = platform::engine;
using eng::Vector3;

namespace {

constexpr int kModelQueue = 3050;
constexpr int kTaggedLightQueue = 3060;

void SetQueue(eng::SceneObject& o, int queue) {
    if (auto* sprite = o.GetComponent<eng::SpriteRenderer>())
        if (auto m = sprite->GetMaterial()) m->SetRenderQueue(queue);
}

// The tests run in order and the first match wins, so "LU_RD" gives "_LU"; a name with none of the
// three marks gives "_RD".
const char* SuffixOf(const std::string& name) {
    if (name.find("LU") != std::string::npos) return "_LU";
    if (name.find("LD") != std::string::npos) return "_LD";
    if (name.find("RU") != std::string::npos) return "_RU";
    return "_RD";
}

}  // namespace

// With manageType 2 and sectionId 5 the section is the child "s_5", and a spot named "LU1" asks
// for "Model/Npc/npc@Dis_2_LU".
void DisasterRescueEffectController::EffectStart(int manageType, int sectionId, bool showLight) {
    // A start or an end makes every answer still on its way stale.
    ++generation_;
    // Stale answers return before they count down, so the count has to be cleared here.
    pending_ = 0;
    if (!curShowObjs.empty()) EffectEnd();
    eng::Transform* section = nullptr;
    const std::string sectionName = "s_" + std::to_string(sectionId);
    for (eng::Transform* c : GetTransform()->Children())
        if (c->Owner()->Name() == sectionName) {
            section = c;
            break;
        }
    // By now the earlier models are gone, so an unknown section leaves the map without any.
    if (!section) return;
    // The spots are taken first: the models placed below them are not spots.
    std::vector<eng::Handle<eng::SceneObject>> spots;
    section->Owner()->VisitSubtree(false, [&](const eng::SceneObject& o) {
        if (&o != section->Owner()) spots.emplace_back(const_cast<eng::SceneObject*>(&o));
        return true;
    });
    const std::string base = "Model/Npc/npc@Dis_" + std::to_string(manageType);
    eng::Handle<DisasterRescueEffectController> self(this);
    const int generation = generation_;
    for (const auto& spot : spots) {
        eng::SceneObject* s = spot.Get();
        if (!s) continue;
        const std::string uri = base + SuffixOf(s->Name());
        // Without bundles the answer comes at once, and a missing model ends the placing.
        auto missing = std::make_shared<bool>(false);
        // Counted before the call, because the answer may come inside it and count down at once.
        ++pending_;
        LoadNpcModel(
            ResManager(), uri,
            [self, spot, generation, showLight, uri,
             missing](std::shared_ptr<eng::ObjectTemplate> model) {
                DisasterRescueEffectController* c = self.Get();
                if (!c || c->generation_ != generation) return;
                --c->pending_;
                if (!model) {
                    *missing = true;
                    eng::Log::Warning("DisasterRescueEffectController: no rescue model " + uri);
                    return;
                }
                // The spot may have gone while its model was loading; the answer is then counted
                // but nothing is placed.
                if (eng::SceneObject* at = spot.Get()) c->Place(*model, *at, showLight);
            });
        if (*missing && !AppConst::LuaBundleMode) break;
    }
}

void DisasterRescueEffectController::Place(const eng::ObjectTemplate& model, eng::SceneObject& spot,
                                           bool showLight) {
    eng::SceneObject* o = model.Instantiate(spot.GetTransform());
    o->GetTransform()->SetLocalPosition(Vector3{0, 0, 0});
    SetQueue(*o, kModelQueue);
    // The lights are gathered first, so no active flag changes while the subtree is being walked.
    std::vector<eng::SceneObject*> lights;
    o->VisitSubtree(false, [&](const eng::SceneObject& l) {
        if (l.CompareTag("CarLight")) lights.push_back(const_cast<eng::SceneObject*>(&l));
        return true;
    });
    for (eng::SceneObject* l : lights) {
        l->SetActive(showLight);
        SetQueue(*l, kTaggedLightQueue);
    }
    curShowObjs.emplace_back(o);
}

// Raising generation_ keeps models still being loaded from appearing after the end.
void DisasterRescueEffectController::EffectEnd() {
    ++generation_;
    pending_ = 0;
    for (auto& h : curShowObjs)
        if (eng::SceneObject* o = h.Get()) eng::Object::Destroy(o);
    curShowObjs.clear();
}

void CopterMgr::DeclareFields(eng::FieldList<CopterMgr>& f) {
    f.Add("configList", &CopterMgr::configList).Add("PD", &CopterMgr::PD);
}

}  // namespace corvanta
