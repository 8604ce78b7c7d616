/*
 * Evaluate is checked in two ways: a sweep over the whole enum for rules common to the curves,
 * then a table of single values worked out from the formulas. Most comparisons allow a small float
 * tolerance.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/tween/Ease.h"

using namespace corvanta::platform::tween;

TEST(Ease, EveryCurveRunsFromZeroToOneAndClampsItsInput) {
    // Starts at 0, below Linear's 1, so the unset value is swept too.
    for (int i = 0; i < kEaseCount; ++i) {
        const Ease e = static_cast<Ease>(i);
        EXPECT_FLOAT_EQ(Evaluate(e, 0.0f), 0.0f) << EaseName(e);
        EXPECT_FLOAT_EQ(Evaluate(e, 1.0f), 1.0f) << EaseName(e);
        EXPECT_FLOAT_EQ(Evaluate(e, -3.0f), 0.0f) << EaseName(e);
        EXPECT_FLOAT_EQ(Evaluate(e, 7.0f), 1.0f) << EaseName(e);
        const std::string name = EaseName(e);
        // The in-out curves are symmetric about their middle.
        if (name.rfind("InOut", 0) == 0) {
            EXPECT_NEAR(Evaluate(e, 0.5f), 0.5f, 1e-5f) << name;
            EXPECT_NEAR(Evaluate(e, 0.3f) + Evaluate(e, 0.7f), 1.0f, 1e-5f) << name;
        }
    }
}

TEST(Ease, KnownValues) {
    // InQuint gives 0.5^5 = 0.03125, and InExpo gives 2^(10 * (0.5 - 1)), the same number.
    // OutBounce first touches 1 at t = 1 / 2.75, as 7.5625 * t^2 is 1 there; InBounce mirrors it
    // and is 0 at 1 - 1 / 2.75.
    struct Case {
        Ease ease;
        float t;
        float expected;
    } cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::Unset, 0.5f, 0.75f},  // the default curve is OutQuad
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::InQuint, 0.5f, 0.03125f},
        {Ease::InSine, 0.5f, 0.29289322f},
        {Ease::OutSine, 0.5f, 0.70710678f},
        {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutCirc, 0.5f, 0.8660254f},
        {Ease::OutBounce, 1.0f / 2.75f, 1.0f},
        {Ease::InBounce, 1.0f - 1.0f / 2.75f, 0.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f) << EaseName(c.ease) << " " << c.t;
    EXPECT_LT(Evaluate(Ease::InBack, 0.2f), 0.0f);   // pulls back before it goes
    EXPECT_GT(Evaluate(Ease::OutBack, 0.8f), 1.0f);  // overshoots before it settles
    EXPECT_GT(Evaluate(Ease::OutElastic, 0.2f), 1.0f);
    EXPECT_FLOAT_EQ(Evaluate(static_cast<Ease>(99), 0.4f), 0.4f);  // unknown: linear
    EXPECT_STREQ(EaseName(Ease::InOutBounce), "InOutBounce");
    // Pins the number, so that reordering the enum is noticed.
    EXPECT_EQ(static_cast<int>(Ease::Linear), 1);
}
