// The disaster-rescue scene: rescue-vehicle models placed at the marked spots of one map
// section ("s_" + id) while the scene runs, and the helicopter flight record the scripts read
// for their timeline.
#pragma once

#include <vector>

#include "core/Base.h"
#include "platform/engine/math/Vector2.h"
#include "platform/engine/scene/Component.h"
#include "platform/engine/scene/ComponentRegistry.h"
#include "platform/engine/scene/FieldCodec.h"
#include "platform/engine/scene/SceneObject.h"

namespace corvanta::platform::engine {
class ObjectTemplate;
}

namespace corvanta {

// Sits on the map's root; its sections are its direct children "s_<id>", and every active
// object below a section marks a spot whose name says the heading ("LU", "LD", "RU", else
// "RD").
class DisasterRescueEffectController : public Base {
    CORVANTA_COMPONENT(DisasterRescueEffectController, Base)
  public:
    std::vector<platform::engine::Handle<platform::engine::SceneObject>> curShowObjs;

    // Shows the rescue models of manage type `manageType` at every active spot below the
    // section "s_<sectionId>", their lights on or off by showLight; the earlier ones go first.
    void EffectStart(int manageType, int sectionId, bool showLight);
    void EffectEnd();
    // Spots whose model is still being loaded (a later start or end drops them).
    int Pending() const { return pending_; }

  private:
    void Place(const platform::engine::ObjectTemplate& model, platform::engine::SceneObject& spot,
               bool showLight);
    int generation_ = 0;
    int pending_ = 0;
};

struct flyConfig {
    platform::engine::Vector2 pos;
    float time = 0;
};

}  // namespace corvanta

namespace corvanta::platform::engine {
// A flight record in a template: {"pos": [x, y], "time": seconds}.
template <>
struct FieldCodec<::corvanta::flyConfig> {
    static constexpr FieldType kType = FieldType::Json;
    static nlohmann::json Save(const ::corvanta::flyConfig& c, RefWriter&) {
        return {{"pos", {c.pos.x, c.pos.y}}, {"time", c.time}};
    }
    static void Load(::corvanta::flyConfig& c, const nlohmann::json& j, RefReader&) {
        if (j.is_null()) return;
        if (!j.is_object()) throw FieldValueError("expected {\"pos\": [x, y], \"time\": t}");
        if (j.contains("pos")) detail::LoadFloats<Vector2, 2>(c.pos, j["pos"]);
        if (j.contains("time")) c.time = detail::Number<float>(j["time"]);
    }
};
}  // namespace corvanta::platform::engine

namespace corvanta {

// Helicopter flight settings authored on the template; the host gives them no behaviour.
class CopterMgr : public platform::engine::Behaviour {
    CORVANTA_COMPONENT(CopterMgr, platform::engine::Behaviour)
  public:
    static constexpr int posNum = 2;
    std::vector<flyConfig> configList = std::vector<flyConfig>(posNum);
    platform::engine::Handle<platform::engine::Component> PD;  // the timeline player

    static void DeclareFields(platform::engine::FieldList<CopterMgr>& f);
};

}  // namespace corvanta
