/*
 * Empty hook bodies let a manager without start or frame work omit both.
 */
#include "core/Manager.h"

namespace corvanta {

void Manager::OnStart() {}
void Manager::OnUpdate() {}

}  // namespace corvanta
