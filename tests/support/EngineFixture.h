// A headless engine for tests: fixed-step frames, the test log sink, nothing on the console.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/engine/Engine.h"
#include "platform/engine/system/Log.h"

namespace corvanta::test {

class EngineTest : public ::testing::Test {
  protected:
    EngineTest() {
        platform::engine::Log::SetConsole(false);
        log = platform::engine::TestLogSink::Install();
    }
    ~EngineTest() override {
        engine.reset();
        platform::engine::Log::RemoveSink(log);
    }
    void Step(int frames = 1, float dt = 0.02f) {
        for (int i = 0; i < frames; ++i) engine->Step(dt);
    }
    // Steps until the condition holds; answers the condition. Gives up after `maxFrames`, but
    // waits for work on other threads or sockets (downloads, extraction) at least a few
    // seconds of real time, so a loaded machine does not fail a test that is merely slow.
    template <class F>
    bool StepUntil(F&& condition, int maxFrames = 1000, float dt = 0.02f) {
        using Clock = std::chrono::steady_clock;
        const auto patience = Clock::now() + std::chrono::seconds(10);
        for (int i = 0; !condition(); ++i) {
            if (i >= maxFrames) {
                if (Clock::now() > patience) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            engine->Step(dt);
        }
        return condition();
    }

    std::shared_ptr<platform::engine::TestLogSink> log;
    std::unique_ptr<platform::engine::Engine> engine = std::make_unique<platform::engine::Engine>();
};

}  // namespace corvanta::test
