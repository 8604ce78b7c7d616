#include "map/BuildingItem.h"

#include "map/MapMgr.h"
#include "platform/engine/render/Camera.h"
#include "platform/engine/scene/Transform.h"
#include "platform/engine/system/Log.h"

namespace corvanta {

namespace eng = platform::engine;
using eng::Vector3;

void BuildingItem::DeclareFields(eng::FieldList<BuildingItem>& f) {
    f.Add("buildingEffext", &BuildingItem::buildingEffext)
        .Add("shopBuilding", &BuildingItem::shopBuilding)
        .Add("building_bottom", &BuildingItem::building_bottom)
        .Add("building_middle", &BuildingItem::building_middle)
        .Add("building_roof", &BuildingItem::building_roof)
        .Add("flag", &BuildingItem::flag)
        .Add("buildingPolygon", &BuildingItem::buildingPolygon);
    f.Add("middleHeight", &BuildingItem::middleHeight)
        .Add("middleNum", &BuildingItem::middleNum)
        .Add("maxMiddleNum", &BuildingItem::maxMiddleNum)
        .Add("defultColor", &BuildingItem::defultColor)
        .Add("dayObj", &BuildingItem::dayObj)
        .Add("nightObj", &BuildingItem::nightObj);
}

bool BuildingItem::OnMessage(std::string_view method, const std::any& argument) {
    if (method != "SetBuildToNight") return false;
    if (const bool* v = std::any_cast<bool>(&argument)) SetBuildToNight(*v);
    return true;
}

void BuildingItem::OnStart() {
    buildingObjs.clear();
    if (eng::SceneObject* shop = shopBuilding.Get()) {
        polygon = eng::Handle<eng::PolygonCollider2D>(shop->GetComponent<eng::PolygonCollider2D>());
        box = eng::Handle<eng::BoxCollider2D>(shop->GetComponent<eng::BoxCollider2D>());
        orgVector = shop->GetTransform()->LocalPosition();
        buildingObjs.emplace_back(shop);
    } else {
        if (eng::SceneObject* bottom = building_bottom.Get()) {
            polygon =
                eng::Handle<eng::PolygonCollider2D>(bottom->GetComponent<eng::PolygonCollider2D>());
            orgVector = bottom->GetTransform()->LocalPosition();
        }
        eng::Transform* t = GetTransform();
        for (int i = middleNum + 1; i <= maxMiddleNum; ++i) {
            const std::string name = "middle" + std::to_string(i);
            for (eng::Transform* c : t->Children())
                if (c->Owner()->Name() == name) {
                    c->SetParent(nullptr);
                    eng::Object::Destroy(c->Owner());
                    break;
                }
        }
        if (eng::SceneObject* roof = building_roof.Get()) {
            Vector3 p = roof->GetTransform()->LocalPosition();
            p.y -= middleHeight * static_cast<float>(maxMiddleNum - middleNum);
            roof->GetTransform()->SetLocalPosition(p);
        } else {
            eng::Log::Warning("BuildingItem: " + Owner()->Name() + " has no roof");
        }
        Owner()->VisitSubtree(false, [&](const eng::SceneObject& o) {
            buildingObjs.emplace_back(const_cast<eng::SceneObject*>(&o));
            return true;
        });
        SetColor("#FFFFFF");
    }
    SetColor(defultColor.empty() ? "#FFFFFF" : defultColor);
    if (eng::SceneObject* d = dayObj.Get())
        daySprite = eng::Handle<eng::SpriteRenderer>(d->GetComponent<eng::SpriteRenderer>());
    if (eng::SceneObject* n = nightObj.Get())
        nightSprite = eng::Handle<eng::SpriteRenderer>(n->GetComponent<eng::SpriteRenderer>());
}

void BuildingItem::SetColor(const std::string& colorString) {
    eng::Color c;
    eng::Color::TryParseHtmlString(colorString, c);
    for (auto& h : buildingObjs)
        if (eng::SceneObject* o = h.Get())
            for (auto* sprite : o->GetComponentsInChildren<eng::SpriteRenderer>())
                sprite->SetColor(c);
}

void BuildingItem::SetToCenterPos(bool center) {
    isCenter = center;
    ShowPos();
}

void BuildingItem::ShowPos() {
    if (eng::SceneObject* shop = shopBuilding.Get()) {
        shop->GetTransform()->SetLocalPosition(isCenter ? Vector3{0, 0, 0} : orgVector);
        return;
    }
    for (auto& h : buildingObjs)
        if (eng::SceneObject* o = h.Get()) {
            eng::Transform* t = o->GetTransform();
            t->SetLocalPosition(isCenter ? t->LocalPosition() - orgVector
                                         : t->LocalPosition() + orgVector);
        }
}

bool BuildingItem::WorldPoint(const Vector3& screenPos) {
    eng::Camera* camera = MapMgr::MainCamera();
    if (!camera) return false;
    const Vector3 w = camera->ScreenToWorldPoint(screenPos);
    checkPoint = eng::Vector2{w.x, w.y};
    return true;
}

bool BuildingItem::BoxContains() const {
    eng::BoxCollider2D* b = box.Get();
    return b && b->IsActiveAndEnabled() && b->OverlapPoint(checkPoint);
}

bool BuildingItem::Isclick(const Vector3& screenPos) {
    if (!WorldPoint(screenPos)) return false;
    if (eng::PolygonCollider2D* p = polygon.Get(); p && p->OverlapPoint(checkPoint)) return true;
    for (auto& h : buildingObjs)
        if (eng::SceneObject* o = h.Get())
            if (auto* p = o->GetComponent<eng::PolygonCollider2D>();
                p && p->OverlapPoint(checkPoint))
                return true;
    return BoxContains();
}

bool BuildingItem::IsClickBox(const Vector3& screenPos) {
    return WorldPoint(screenPos) && BoxContains();
}

void BuildingItem::SetShopLv(int num) {
    middleNum = std::min(num, maxMiddleNum);
}

void BuildingItem::SetBuildEffect(bool value) {
    if (eng::SceneObject* e = buildingEffext.Get()) e->SetActive(value);
}

void BuildingItem::SetBuildToNight(bool value) {
    if (!daySprite.Get())
        if (eng::SceneObject* d = dayObj.Get())
            daySprite = eng::Handle<eng::SpriteRenderer>(d->GetComponent<eng::SpriteRenderer>());
    if (!nightSprite.Get())
        if (eng::SceneObject* n = nightObj.Get())
            nightSprite = eng::Handle<eng::SpriteRenderer>(n->GetComponent<eng::SpriteRenderer>());
    eng::SpriteRenderer* day = daySprite.Get();
    eng::SpriteRenderer* night = nightSprite.Get();
    int a = day && day->SortingOrder() <= 99998 ? day->SortingOrder() : 99999;
    if (night && night->SortingOrder() < a) a = night->SortingOrder();
    if (day) day->SetSortingOrder(a);
    if (night) night->SetSortingOrder(a);
    if (eng::SceneObject* d = dayObj.Get()) d->SetActive(!value);
    if (eng::SceneObject* n = nightObj.Get()) n->SetActive(value);
}

void BuildingItem::SetFlag(const std::string& url) {
    if (flagObj* f = flag.Get()) {
        f->Owner()->SetActive(true);
        f->SetFlag(url);
    }
}

void BuildingItem::SetFlagPole(const std::string& url) {
    if (flagObj* f = flag.Get()) {
        f->Owner()->SetActive(true);
        f->SetFlagPole(url);
    }
}

void BuildingItem::SetFlagShow(bool value) {
    if (flagObj* f = flag.Get()) f->Owner()->SetActive(value);
}

void BuildingItem::SetToNomalPolygon() {
    if (eng::SceneObject* shop = shopBuilding.Get())
        polygon = eng::Handle<eng::PolygonCollider2D>(shop->GetComponent<eng::PolygonCollider2D>());
}

void BuildingItem::ResetPolygon(int value) {
    if (buildingPolygon.empty()) return;
    if (value < 0) {
        eng::Log::Warning("BuildingItem: ResetPolygon(" + std::to_string(value) +
                          ") names no outline");
        return;
    }
    const int n = static_cast<int>(buildingPolygon.size());
    for (int i = 0; i < n - 1; ++i)
        if (i != value)
            if (eng::SceneObject* o = buildingPolygon[static_cast<std::size_t>(i)].Get())
                o->SetActive(false);
    if (value >= n) {
        SetToNomalPolygon();
        return;
    }
    eng::SceneObject* chosen = buildingPolygon[static_cast<std::size_t>(value)].Get();
    auto* p = chosen ? chosen->GetComponent<eng::PolygonCollider2D>() : nullptr;
    if (p)
        polygon = eng::Handle<eng::PolygonCollider2D>(p);
    else
        SetToNomalPolygon();
}

}  // namespace corvanta
