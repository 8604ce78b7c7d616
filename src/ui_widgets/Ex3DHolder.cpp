/*
 * Shows a 3D model inside a UI component. SetModel finds the prefab, directly or through a bundle
 * request, and LoadModel replaces the current model, wraps the new one and places it in the
 * "holder" graph. For a model from a bundle, bundles_ holds the reference and modelBundle_ its
 * name, so DestroyModel can give it back along with the model. The shared flag alive_ tells a late
 * answer whether the holder still exists.
 */
#include "ui_widgets/Ex3DHolder.h"

#include "core/AppConst.h"
#include "core/AppFacade.h"
#include "core/ManagerName.h"
#include "platform/engine/system/Log.h"
#include "platform/ui/UiStage.h"
#include "resources/BundlePaths.h"
#include "resources/ResourceManager.h"
#include "scripting/Util.h"

namespace corvanta {

namespace eng = platform::engine;
namespace ui = platform::ui;
using eng::Log;

// Shared by all holders and read at each SetModel call, so a change does not affect requests
// already under way.
bool Ex3DHolder::bundleMode = AppConst::LuaBundleMode;

Ex3DHolder::~Ex3DHolder() {
    *alive_ = false;
    // alive_ is cleared before this, so a late answer no longer touches the holder. References
    // without a model go back when bundles_ is destroyed.
    DestroyModel();
}

void Ex3DHolder::ConstructFromXML() {
    holder = dynamic_cast<ui::UiGraph*>(GetChild("holder"));
    if (!holder) Log::Error("Ex3DHolder \"" + name + "\": no graph named \"holder\"");
}

void Ex3DHolder::DestroyModel() {
    if (auto* m = model_.Get()) {
        // Destruction waits for the end of the frame; hidden now, so only one model shows.
        m->SetActive(false);
        eng::Object::Destroy(m);
    }
    model_ = nullptr;
    // Empty for a model that came without a bundle request, which then has nothing to give back.
    if (!modelBundle_.empty()) bundles_.Release(modelBundle_);
    modelBundle_.clear();
}

void Ex3DHolder::LoadModel(const eng::ObjectTemplate& prefab, Vector3 scale, Vector3 eulerAngles,
                           bool /*isListModel*/, float /*psScale*/) {
    DestroyModel();
    eng::SceneObject* m = prefab.Instantiate();
    // The old model is already gone here, so a failed instantiation leaves the holder empty.
    if (!m) return;
    model_ = m;
    auto* t = m->GetTransform();
    // Puts the model at the pivot, with y negated: a 200 by 300 component with pivot 0.5, 0.5
    // gives x 100 and y -150.
    t->SetLocalPosition({Width() * PivotX(), -(Height() * PivotY()), 1000.0f});
    const auto* stage = ui::UiStage::TryInstance();
    if (stage && stage->rightToLeft) scale.z = -scale.z;
    t->SetLocalScale(scale);
    t->SetLocalEulerAngles(eulerAngles);
    // Each model gets a new wrapper, and the previous one is disposed first.
    if (m_goWrapper) m_goWrapper->Dispose();
    m_goWrapper = std::make_shared<ui::UiSceneObjectWrapper>();
    m_goWrapper->SetTarget(m);
    m_goWrapper->Refresh();
    m_goWrapper->stencilClip = true;
    if (holder) {
        m_goWrapper->SetSize(holder->Width(), holder->Height());
        holder->SetNativeObject(m_goWrapper);
    }
    // A building's preview shows it by day.
    m->SendMessage("SetBuildToNight", false);
}

void Ex3DHolder::SetModel(const std::string& uri, Vector3 scale, Vector3 eulerAngles,
                          bool isListModel, Callback func, bool check,
                          const std::string& defaultUrl) {
    // Without bundles the prefab is loaded at once, so func runs before SetModel returns and no
    // bundle reference is held.
    if (!bundleMode) {
        auto prefab = std::dynamic_pointer_cast<eng::ObjectTemplate>(
            Util::LoadAsset(eng::ObjectTemplate::kTypeName, uri, false, false));
        if (!prefab) {
            Log::Error("prefab=null load bundle fail:" + uri);
            if (func) func(nullptr);
            return;
        }
        LoadModel(*prefab, scale, eulerAngles, isListModel);
        if (func) func(Model());
        return;
    }
    std::string chosen = uri;
    // The default replaces uri only when the check is asked for, the file is missing and the
    // default is longer than one character. The failure logs still name uri.
    if (check && !BundlePaths::HasExABFile(uri, '@', '$') && defaultUrl.size() > 1)
        chosen = defaultUrl;
    std::string bundle, asset;
    BundlePaths::ParseBundleAssetURI(chosen, bundle, asset, '@');
    auto* rm = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    if (!rm) {
        Log::Error("objs.Length=0 load bundle fail:" + uri);
        if (func) func(nullptr);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    rm->LoadPrefab(bundle, asset,
                   [this, alive, uri, bundle, scale, eulerAngles, isListModel, func](
                       const std::shared_ptr<eng::AssetBundle>& ab, const AssetList* objs,
                       const std::string&) {
                       // A served request holds a reference on its bundle.
                       const std::string held = ab ? bundle : std::string();
                       // The order matters: Disposed() reads the holder, so it may be asked only
                       // after the flag shows that the holder still exists. GiveBack is static and
                       // works without it.
                       if (alive.expired() || !*alive.lock() || Disposed()) {
                           BundleRefs::GiveBack(held);
                           return;
                       }
                       if (!objs || objs->empty()) {
                           Log::Error("objs.Length=0 load bundle fail:" + uri);
                           // No model will release this reference, so it stays in bundles_ until
                           // the holder is disposed. The previous model stays on show.
                           bundles_.Hold(held);
                           if (func) func(nullptr);
                           return;
                       }
                       auto prefab = std::dynamic_pointer_cast<eng::ObjectTemplate>(objs->front());
                       if (!prefab) {
                           Log::Error("prefab=null load bundle fail:" + uri);
                           bundles_.Hold(held);
                           if (func) func(nullptr);
                           return;
                       }
                       LoadModel(*prefab, scale, eulerAngles, isListModel);
                       bundles_.Hold(held);
                       // Must follow LoadModel, whose DestroyModel releases the bundle named in
                       // modelBundle_ and clears it. Set earlier, the name would be lost and the
                       // new reference would not go back with its model.
                       if (Model()) modelBundle_ = held;
                       if (func) func(Model());
                   });
}

void Ex3DHolder::SetModelFromResource(const std::string& uri, Vector3 scale, Vector3 eulerAngles,
                                      bool isListModel, Callback func) {
    auto prefab = std::dynamic_pointer_cast<eng::ObjectTemplate>(
        Util::LoadAsset(eng::ObjectTemplate::kTypeName, uri, false, false));
    if (!prefab) return;
    LoadModel(*prefab, scale, eulerAngles, isListModel);
    // Reached only when the prefab was found; func gets null if instantiation then failed.
    if (func) func(Model());
}

void Ex3DHolder::SetZ(float z) {
    if (auto* m = Model()) {
        Vector3 p = m->GetTransform()->LocalPosition();
        p.z = z;
        m->GetTransform()->SetLocalPosition(p);
    }
}

void Ex3DHolder::ModelVisible(bool visible) {
    if (auto* m = Model()) m->SetActive(visible);
}

// Drops the wrapper only; the model and its bundle reference stay until DestroyModel.
void Ex3DHolder::Release() {
    if (m_goWrapper) m_goWrapper->Dispose();
    m_goWrapper.reset();
}

void Ex3DHolder::DisposeModel() {
    Release();
    DestroyModel();
}

void Ex3DHolder::Dispose() {
    if (Disposed()) return;
    DisposeModel();
    // Returns what DisposeModel leaves behind: the references of requests that gave no model.
    bundles_.ReleaseAll();
    UiComponent::Dispose();
}

// Without a model the getters answer a default Vector3 and the setters do nothing; a value set
// then is not kept for the next model.
Ex3DHolder::Vector3 Ex3DHolder::ModelPosition() const {
    return Model() ? Model()->GetTransform()->LocalPosition() : Vector3();
}
void Ex3DHolder::SetModelPosition(const Vector3& p) {
    if (auto* m = Model()) m->GetTransform()->SetLocalPosition(p);
}
Ex3DHolder::Vector3 Ex3DHolder::ModelScale() const {
    return Model() ? Model()->GetTransform()->LocalScale() : Vector3();
}
void Ex3DHolder::SetModelScale(const Vector3& s) {
    if (auto* m = Model()) m->GetTransform()->SetLocalScale(s);
}
Ex3DHolder::Vector3 Ex3DHolder::ModelEulerAngles() const {
    return Model() ? Model()->GetTransform()->LocalEulerAngles() : Vector3();
}
void Ex3DHolder::SetModelEulerAngles(const Vector3& e) {
    if (auto* m = Model()) m->GetTransform()->SetLocalEulerAngles(e);
}

}  // namespace corvanta
