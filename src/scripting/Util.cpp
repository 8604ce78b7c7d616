#include "scripting/Util.h"

namespace corvanta {

bool Util::CheckEnvironment() {
    return true;
}

}  // namespace corvanta
