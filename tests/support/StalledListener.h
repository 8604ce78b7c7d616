// A listening socket on 127.0.0.1 whose accept queue is full and never drained: further
// connection attempts get no answer at all, which is how tests see a connect time out.
#pragma once

#include <cstdint>
#include <vector>

namespace corvanta::test {

class StalledListener {
  public:
    StalledListener();
    ~StalledListener();
    StalledListener(const StalledListener&) = delete;
    StalledListener& operator=(const StalledListener&) = delete;

    std::uint16_t port() const { return port_; }
    // False when the system answered every attempt anyway (the test should then skip).
    bool stalled() const { return stalled_; }

  private:
    int listenFd_ = -1;
    std::vector<int> fillers_;
    std::uint16_t port_ = 0;
    bool stalled_ = false;
};

}  // namespace corvanta::test
