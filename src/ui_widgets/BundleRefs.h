// References on bundles held by widgets for the models they show: every request the resource
// manager serves holds one reference on its bundle, which the widget gives back when the model
// made from it goes (or, for a request that gave no model, when the widget is disposed).
#pragma once

#include <string>
#include <vector>

namespace corvanta {

class BundleRefs {
  public:
    BundleRefs() = default;
    BundleRefs(const BundleRefs&) = delete;
    BundleRefs& operator=(const BundleRefs&) = delete;
    ~BundleRefs() { ReleaseAll(); }

    void Hold(const std::string& bundle) {
        if (!bundle.empty()) held_.push_back(bundle);
    }
    // Gives back one reference of the bundle, when one is held.
    void Release(const std::string& bundle);
    void ReleaseAll();
    // Gives back a reference nobody holds (a request answered after its widget went).
    static void GiveBack(const std::string& bundle);
    std::size_t Count() const { return held_.size(); }

  private:
    std::vector<std::string> held_;
};

}  // namespace corvanta
