/*
 * Places an object in the world by combining its local position, rotation and scale with those of
 * its parents. World values are not stored: each world query climbs the parent_ chain, and each
 * world setter converts its input into the parent's space and writes only local fields. The same
 * links form the hierarchy, where a transform sits either in its parent's children_ or, without a
 * parent, in its scene's root list if it has a scene. SetParent and SetSiblingIndex keep both
 * sides of those links in step and then tell the current engine, if there is one, that the order
 * changed.
 */
#include "platform/engine/scene/Transform.h"

#include <algorithm>

#include "platform/engine/Engine.h"
#include "platform/engine/scene/SceneObject.h"
#include "platform/engine/system/Log.h"

namespace corvanta::platform::engine {
namespace {

// A zero divisor gives 0 instead of infinity or NaN, so an axis flattened by zero scale maps back
// to 0.
float SafeDivide(float a, float b) {
    return b == 0.0f ? 0.0f : a / b;
}

Vector3 DivideScale(const Vector3& v, const Vector3& s) {
    return {SafeDivide(v.x, s.x), SafeDivide(v.y, s.y), SafeDivide(v.z, s.z)};
}

}  // namespace

Vector3 Transform::Position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}

// Inverts Position(): the world point is brought into the parent's space, which is where
// localPosition_ is measured.
void Transform::SetPosition(const Vector3& p) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
}

Quaternion Transform::Rotation() const {
    return parent_ ? parent_->Rotation() * localRotation_ : localRotation_;
}

Quaternion Transform::ParentRotation() const {
    return parent_ ? parent_->Rotation() : Quaternion::Identity();
}

// World rotation is parent * local, so local is inverse(parent) * q. Normalizing keeps rounding
// errors from building up over repeated updates.
void Transform::SetRotation(const Quaternion& q) {
    localRotation_ = (Quaternion::Inverse(ParentRotation()) * q).Normalized();
}

// Multiplies the scales axis by axis up the chain: a parent of (2,2,2) and a local scale of
// (1,3,1) give (2,6,2). Rotations between the levels are ignored.
Vector3 Transform::LossyScale() const {
    return parent_ ? Vector3::Scale(parent_->LossyScale(), localScale_) : localScale_;
}

Matrix4x4 Transform::LocalToWorldMatrix() const {
    Matrix4x4 local = Matrix4x4::TRS(localPosition_, localRotation_, localScale_);
    return parent_ ? parent_->LocalToWorldMatrix() * local : local;
}

Matrix4x4 Transform::WorldToLocalMatrix() const {
    return LocalToWorldMatrix().Inverse();
}

// Scales, then rotates, then offsets, and hands the result to the parent. With local position
// (1,0,0), no rotation, scale 2 and no parent, the point (3,0,0) becomes (7,0,0).
Vector3 Transform::TransformPoint(const Vector3& p) const {
    Vector3 inParent = localPosition_ + localRotation_ * Vector3::Scale(localScale_, p);
    return parent_ ? parent_->TransformPoint(inParent) : inParent;
}

// Undoes TransformPoint in reverse order, outermost parent first. In the same example (7,0,0)
// loses the offset to give (6,0,0) and is divided by 2 to give (3,0,0).
Vector3 Transform::InverseTransformPoint(const Vector3& p) const {
    Vector3 inParent = parent_ ? parent_->InverseTransformPoint(p) : p;
    return DivideScale(Quaternion::Inverse(localRotation_) * (inParent - localPosition_),
                       localScale_);
}

Vector3 Transform::TransformDirection(const Vector3& d) const {
    return Rotation() * d;
}

Vector3 Transform::InverseTransformDirection(const Vector3& d) const {
    return Quaternion::Inverse(Rotation()) * d;
}

Vector3 Transform::TransformVector(const Vector3& v) const {
    Vector3 inParent = localRotation_ * Vector3::Scale(localScale_, v);
    return parent_ ? parent_->TransformVector(inParent) : inParent;
}

// A Self delta is turned by the world rotation but not scaled, so its length is in world units
// even under a scaled parent.
void Transform::Translate(const Vector3& delta, Space space) {
    SetPosition(Position() + (space == Space::Self ? TransformDirection(delta) : delta));
}

void Transform::Rotate(const Vector3& eulerDegrees, Space space) {
    Quaternion q = Quaternion::Euler(eulerDegrees);
    if (space == Space::Self) {
        // Multiplying on the right turns about the object's own axes; the World branch multiplies
        // on the left to turn about the world axes.
        SetLocalRotation(localRotation_ * q);
    } else {
        SetRotation(q * Rotation());
    }
}

void Transform::Rotate(const Vector3& axis, float degrees, Space space) {
    Quaternion q = Quaternion::AngleAxis(degrees, axis);
    if (space == Space::Self) {
        SetLocalRotation(localRotation_ * q);
    } else {
        SetRotation(q * Rotation());
    }
}

// Swings the offset from the pivot, then turns the object by the same amount. Half a turn about
// the y axis through (1,0,0) takes an object at (3,0,0) to (-1,0,0).
void Transform::RotateAround(const Vector3& point, const Vector3& axis, float degrees) {
    Quaternion q = Quaternion::AngleAxis(degrees, axis);
    SetPosition(point + q * (Position() - point));
    SetRotation(q * Rotation());
}

void Transform::LookAt(const Vector3& worldPoint, const Vector3& worldUp) {
    Vector3 direction = worldPoint - Position();
    // Closer than about 1e-6 units there is no usable direction, so the current rotation stays.
    if (direction.SqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(direction, worldUp));
}

Transform* Transform::Root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return t;
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= ChildCount()) return nullptr;
    return children_[index];
}

// Walks down one path segment at a time, taking the first matching child in sibling order without
// going back to try a later namesake. Empty segments are skipped, so "a//b" equals "a/b" and an
// empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view segment = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (segment.empty()) continue;
        const Transform* next = nullptr;
        for (Transform* child : current->children_) {
            if (!child->Owner()->IsDestroyRequested() && child->Owner()->Name() == segment) {
                next = child;
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
    }
    return const_cast<Transform*>(current);
}

// The walk starts at this transform, so it counts as its own child. SetParent relies on that to
// refuse parenting an object to itself.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

void Transform::RemoveChild(Transform* child) {
    children_.erase(std::remove(children_.begin(), children_.end(), child), children_.end());
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    SceneObject* self = Owner();
    if (parent && parent->IsChildOf(this)) {
        Log::Error("Cannot parent " + self->Name() + " below itself or one of its children");
        return;
    }
    // World values must be read before parent_ changes, since they are computed through the old
    // chain.
    Vector3 worldPosition = Position();
    Quaternion worldRotation = Rotation();
    Vector3 worldScale = LossyScale();

    if (parent_) {
        parent_->RemoveChild(this);
    } else if (self->scene_) {
        self->scene_->RemoveRoot(self);
    }
    parent_ = parent;
    // Without a new parent the object stays in its present scene and becomes a root there.
    Scene* scene = parent ? parent->Owner()->scene_ : self->scene_;
    if (parent) {
        parent->children_.push_back(this);
    } else if (scene) {
        scene->AddRoot(self);
    }
    if (scene != self->scene_) {
        self->VisitSubtree(true, [scene](const SceneObject& o) {
            const_cast<SceneObject&>(o).scene_ = scene;
            return true;
        });
    }
    if (worldPositionStays) {
        SetPosition(worldPosition);
        SetRotation(worldRotation);
        // Divides out the new parent's scale: world 4 under a parent of 2 gives local 2.
        localScale_ = parent ? DivideScale(worldScale, parent->LossyScale()) : worldScale;
    }
    // Notified last, when links, scene and placement already agree.
    if (Engine* engine = Engine::TryCurrent()) {
        engine->OrderChanged();
        engine->ActivationChanged(*self);
    }
}

int Transform::GetSiblingIndex() const {
    if (parent_) {
        auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
        return static_cast<int>(it - parent_->children_.begin());
    }
    const SceneObject* self = Owner();
    return self->scene_ ? std::max(0, self->scene_->RootIndex(self)) : 0;
}

void Transform::SetSiblingIndex(int index) {
    std::vector<Transform*>* siblings = parent_ ? &parent_->children_ : nullptr;
    if (siblings) {
        auto it = std::find(siblings->begin(), siblings->end(), this);
        siblings->erase(it);
        // Clamped after the removal, so the index is the final position: moving a to 2 in [a,b,c]
        // leaves [b,c], then gives [b,c,a].
        index = std::clamp(index, 0, static_cast<int>(siblings->size()));
        siblings->insert(siblings->begin() + index, this);
    } else if (Scene* scene = Owner()->scene_) {
        scene->RemoveRoot(Owner());
        index = std::clamp(index, 0, scene->RootCount());
        scene->AddRoot(Owner(), index);
    }
    if (Engine* engine = Engine::TryCurrent()) engine->OrderChanged();
}

void Transform::SetAsLastSibling() {
    int count =
        parent_ ? parent_->ChildCount() : (Owner()->scene_ ? Owner()->scene_->RootCount() : 1);
    SetSiblingIndex(count - 1);
}

void Transform::DetachChildren() {
    // Iterates over a copy because each SetParent call erases the child from children_.
    auto children = children_;
    for (Transform* child : children) child->SetParent(nullptr, true);
}

}  // namespace corvanta::platform::engine
