// A headless engine for tests: fixed-step frames, the test log sink, nothing on the console.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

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
    // Steps until the condition holds or `maxFrames` have run; answers the condition.
    template <class F>
    bool StepUntil(F&& condition, int maxFrames = 1000, float dt = 0.02f) {
        for (int i = 0; i < maxFrames && !condition(); ++i) engine->Step(dt);
        return condition();
    }

    std::shared_ptr<platform::engine::TestLogSink> log;
    std::unique_ptr<platform::engine::Engine> engine = std::make_unique<platform::engine::Engine>();
};

}  // namespace corvanta::test
