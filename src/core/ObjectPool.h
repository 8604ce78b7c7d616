// A stack of reusable plain objects for host code. It never creates elements: callers put them
// in with Release and take them out again with Get; the optional callbacks prepare an element on
// its way out and tidy it on its way back. Elements are compared with ==, so pool pointers or
// shared pointers when identity matters.
#pragma once

#include <concepts>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace corvanta {

namespace detail {
// Logs the error about an element released twice in a row (kept out of the template).
void LogReleasedTwice();
}  // namespace detail

template <class T>
class ObjectPool {
  public:
    using Action = std::function<void(T&)>;

    explicit ObjectPool(Action actionOnGet = {}, Action actionOnRelease = {})
        : m_ActionOnGet(std::move(actionOnGet)), m_ActionOnRelease(std::move(actionOnRelease)) {}

    // How many elements the owner says exist; the pool itself never changes it.
    int countAll = 0;
    int countInactive() const { return static_cast<int>(m_Stack.size()); }
    int countActive() const { return countAll - countInactive(); }

    // The element released last. Throws std::logic_error when the pool is empty, since the pool
    // has no way to make one.
    T Get() {
        if (m_Stack.empty()) throw std::logic_error("ObjectPool.Get: the pool is empty");
        T element = std::move(m_Stack.back());
        m_Stack.pop_back();
        if (m_ActionOnGet) m_ActionOnGet(element);
        return element;
    }

    // Releasing the element that is already on top is reported, yet the release still happens:
    // the element then sits in the pool twice.
    void Release(T element) {
        if constexpr (std::equality_comparable<T>) {
            if (!m_Stack.empty() && m_Stack.back() == element) detail::LogReleasedTwice();
        }
        if (m_ActionOnRelease) m_ActionOnRelease(element);
        m_Stack.push_back(std::move(element));
    }

  private:
    std::vector<T> m_Stack;
    Action m_ActionOnGet;
    Action m_ActionOnRelease;
};

}  // namespace corvanta
