/*
 * Covers the 2D Rect and the 3D Bounds, whose edge rules differ. Rect is built from a corner and a
 * size, is half-open, and needs shared area to overlap. Bounds is built from a centre and a full
 * size, includes its faces, and counts a shared face as an intersection.
 */
#include <gtest/gtest.h>

#include "platform/engine/math/Bounds.h"
#include "platform/engine/math/Rect.h"

using namespace corvanta::platform::engine;

TEST(Rect, ContainsMinEdgesButNotMaxEdges) {
    const Rect r(10, 20, 30, 40);
    struct Case {
        Vector2 p;
        bool inside;
    };
    // The rect covers x from 10 up to 40 and y from 20 up to 60, with 40 and 60 themselves
    // outside, so rects laid side by side do not both claim a point on their common edge.
    const Case cases[] = {{{10, 20}, true},  {{39.99f, 59.99f}, true}, {{40, 30}, false},
                          {{20, 60}, false}, {{9.99f, 30}, false},     {{25, 40}, true}};
    for (const Case& c : cases) EXPECT_EQ(r.Contains(c.p), c.inside) << c.p.ToString();
    EXPECT_EQ(r.center(), Vector2(25, 40));
    EXPECT_EQ(r.xMax(), 40.0f);
    EXPECT_EQ(Rect::MinMaxRect(1, 2, 4, 6), Rect(1, 2, 3, 4));
    Rect s = r;
    // Moving the left edge keeps the right one at 40, so the width grows from 30 to 40.
    s.SetXMin(0);
    EXPECT_EQ(s, Rect(0, 20, 40, 40));
}

TEST(Rect, OverlapsNeedsSharedArea) {
    const Rect r(0, 0, 10, 10);
    EXPECT_TRUE(r.Overlaps({5, 5, 10, 10}));
    EXPECT_TRUE(r.Overlaps({2, 2, 1, 1}));
    EXPECT_FALSE(r.Overlaps({10, 0, 5, 5}));  // touching edges
    EXPECT_FALSE(r.Overlaps({0, -6, 5, 5}));
}

TEST(Bounds, MinMaxEncapsulateExpand) {
    // Half the size lies on each side of the centre: in z, 1 - 3 = -2 and 1 + 3 = 4.
    Bounds b({1, 1, 1}, {2, 4, 6});
    EXPECT_EQ(b.min(), Vector3(0, -1, -2));
    EXPECT_EQ(b.max(), Vector3(2, 3, 4));
    EXPECT_TRUE(b.Contains({2, 3, 4}));
    EXPECT_FALSE(b.Contains({2.01f, 0, 0}));
    b.Encapsulate(Vector3(5, 0, 0));
    EXPECT_EQ(b.min(), Vector3(0, -1, -2));
    EXPECT_EQ(b.max(), Vector3(5, 3, 4));
    b.Encapsulate(Bounds({0, 0, 0}, {20, 2, 2}));
    // The added box spans x from -10 to 10 but y and z just from -1 to 1, so x is the axis that
    // changes.
    EXPECT_EQ(b.min(), Vector3(-10, -1, -2));
    EXPECT_EQ(b.max(), Vector3(10, 3, 4));
    // The amount is added to the full size, so each face moves out by 1 and 20 becomes 22.
    b.Expand(2);
    EXPECT_EQ(b.size(), Vector3(22, 6, 8));
    b.SetMinMax({0, 0, 0}, {1, 1, 1});
    EXPECT_EQ(b.center, Vector3(0.5f, 0.5f, 0.5f));
    // Each coordinate is clamped on its own: 3 to 1, 0.5 kept, -1 to 0.
    EXPECT_EQ(b.ClosestPoint({3, 0.5f, -1}), Vector3(1, 0.5f, 0));
    EXPECT_TRUE(b.Intersects(Bounds({1.5f, 0.5f, 0.5f}, {1, 1, 1})));  // shared face
    EXPECT_FALSE(b.Intersects(Bounds({1.6f, 0.5f, 0.5f}, {1, 1, 1})));
}

TEST(Bounds, IntersectRaySlabTest) {
    const Bounds box({0, 0, 10}, {2, 2, 2});  // z from 9 to 11
    struct Case {
        Vector3 origin, direction;
        bool hit;
        float distance;
    };
    // Distances are in world units, not multiples of the direction. The last ray meets z = 9 after
    // 9 * sqrt(1.01) = 9.0449. The diagonal one is inside the x slab until x = 1 but reaches the z
    // slab at 9, so the intervals never meet.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, true, 9},     // straight on
        {{0, 0, 0}, {0, 0, 5}, true, 9},     // direction length does not matter
        {{0, 0, 0}, {0, 0, -1}, false, 0},   // box behind
        {{0, 0, 10}, {1, 0, 0}, true, 0},    // origin inside
        {{0, 2, 0}, {0, 0, 1}, false, 0},    // parallel, outside the y slab
        {{0, 1, 0}, {0, 0, 1}, true, 9},     // parallel, grazing the face
        {{-10, 0, 10}, {1, 0, 0}, true, 9},  // from the side
        {{0, 0, 0}, {1, 0, 1}, false, 0},    // diagonal that passes by
        {{0, 0, 0}, {0.1f, 0, 1}, true, 9.0449f},
    };
    for (const Case& c : cases) {
        // Starts at a value no hit can give, so a hit that fails to write its distance is noticed,
        // even where 0 is expected.
        float distance = -1;
        EXPECT_EQ(box.IntersectRay(c.origin, c.direction, distance), c.hit)
            << c.origin.ToString() << c.direction.ToString();
        if (c.hit) {
            EXPECT_NEAR(distance, c.distance, 1e-3f) << c.direction.ToString();
        }
    }
}
