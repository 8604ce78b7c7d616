/*
 * Holds two process-wide flags, off at start, in atomics so that one thread can read them while
 * another switches them on.
 */
#include "platform/ui/TextFlags.h"

#include <atomic>

namespace corvanta::platform::ui {
namespace {
std::atomic<bool> g_turkish{false};
std::atomic<bool> g_russian{false};
}  // namespace

bool TextFlags::Turkish() {
    return g_turkish.load();
}
bool TextFlags::Russian() {
    return g_russian.load();
}
void TextFlags::EnableTurkish() {
    g_turkish.store(true);
}
void TextFlags::EnableRussian() {
    g_russian.store(true);
}

}  // namespace corvanta::platform::ui
