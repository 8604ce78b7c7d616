#include "core/View.h"

namespace corvanta {

void View::OnMessage(const MessagePtr& /*message*/) {}

}  // namespace corvanta
