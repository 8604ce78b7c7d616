// Small static services for the host and the scripts: files, bundle paths, text resources and
// calls into Lua by module and function name.
#pragma once

namespace corvanta {

class Util {
  public:
    Util() = delete;

    // Whether the host may start. This build has no precondition to check.
    static bool CheckEnvironment();
};

}  // namespace corvanta
