#pragma once
// The block search and its revision over rows of one pyramid level (see
// MotionLevel), one body for every kernel level: each includes this once
// with a Sad type that measures one block against candidates,
//   Sad(block, stride); at(match) (the blockSad of the block at `match`),
//   quarter(match, fx, fy) (its blockSadQuarter),
// so that the differences are computed where the candidates are chosen
// (everything here has internal linkage).
#include "analysis/motion_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace motion {
namespace {

inline int32_t magnitude(int32_t v)
{
    return v < 0 ? -v : v;
}

// The vectors of a block at (x0, y0) whose match, with the samples
// interpolation reads before it (one) and after it (two), stays inside the
// border.
struct Reach {
    int32_t lowX, highX, lowY, highY;
    Reach(const MotionLevel& g, int32_t x0, int32_t y0)
        : lowX(-g.border + 1 - x0), highX(g.width + g.border - kMotionBlock - 2 - x0),
          lowY(-g.border + 1 - y0), highY(g.height + g.border - kMotionBlock - 2 - y0)
    {
    }
    int32_t clampX(int32_t x) const { return std::min(std::max(x, lowX), highX); }
    int32_t clampY(int32_t y) const { return std::min(std::max(y, lowY), highY); }
};

// Samples from the prediction or from no motion, whichever is nearer: a block
// may always stand still at no extra cost.
inline uint32_t distance(int32_t x, int32_t y, MotionVector guess)
{
    return static_cast<uint32_t>(
        std::min(magnitude(x - guess.x) + magnitude(y - guess.y), magnitude(x) + magnitude(y)));
}

// A block of the level as both passes see it: where its vectors reach, its
// difference against a candidate, and a candidate's cost (the difference plus
// the penalty of its distance from what the level above found for it).
template <class Sad> struct Site {
    Reach reach;
    Sad sad;
    const uint16_t* match;
    int32_t stride;
    MotionVector guess;
    uint32_t weight;

    Site(const MotionLevel& g, int32_t bx, int32_t by)
        : reach(g, kMotionBlock * bx, kMotionBlock * by),
          sad(g.current + offsetOf(g, bx, by), g.stride), match(g.reference + offsetOf(g, bx, by)),
          stride(g.stride), guess(predicted(g, bx, by)), weight(g.weight)
    {
    }
    static ptrdiff_t offsetOf(const MotionLevel& g, int32_t bx, int32_t by)
    {
        return static_cast<ptrdiff_t>(kMotionBlock * by) * g.stride + kMotionBlock * bx;
    }
    // Twice the vector of the block's own block on the level above (zero on
    // the coarsest level).
    static MotionVector predicted(const MotionLevel& g, int32_t bx, int32_t by)
    {
        if (!g.parent)
            return MotionVector{0, 0};
        const MotionVector v =
            g.parent[static_cast<size_t>(std::min(by / 2, g.parentHigh - 1)) * g.parentWide +
                     std::min(bx / 2, g.parentWide - 1)];
        return MotionVector{static_cast<int16_t>(2 * v.x), static_cast<int16_t>(2 * v.y)};
    }
    uint32_t cost(int32_t x, int32_t y) const
    {
        return sad.at(match + static_cast<ptrdiff_t>(y) * stride + x) +
               weight * distance(x, y, guess);
    }
};

// Each block of rows [first, end): on the coarsest level every vector within
// `search`; below it the block's vector of the frame before, zero and the
// vectors of the 3x3 blocks around its own on the level above, then
// one-sample steps from the best until none is better (`rounds` at most).
// The least cost wins, the first of equal ones; so a candidate tried again
// changes nothing, and none is looked for among those tried (the look costs
// more than the difference).
template <class Sad> void searchRows(const MotionLevel& g, int32_t first, int32_t end)
{
    for (int32_t by = first; by < end; ++by)
        for (int32_t bx = 0; bx < g.wide; ++bx) {
            const Site<Sad> site(g, bx, by);
            const Reach& reach = site.reach;
            uint32_t best = UINT32_MAX;
            int32_t bestX = 0, bestY = 0;
            auto consider = [&](int32_t vx, int32_t vy) {
                vx = reach.clampX(vx);
                vy = reach.clampY(vy);
                const uint32_t cost = site.cost(vx, vy);
                if (cost < best) {
                    best = cost;
                    bestX = vx;
                    bestY = vy;
                }
            };
            // The block's vector in the frame before, at this level.
            const MotionVector last =
                g.last[static_cast<size_t>(std::min(by << g.level, g.lastHigh - 1)) * g.lastWide +
                       std::min(bx << g.level, g.lastWide - 1)];
            consider(wholeOf(last.x) >> g.level, wholeOf(last.y) >> g.level);
            if (!g.parent) {
                for (int32_t vy = -g.search; vy <= g.search; ++vy)
                    for (int32_t vx = -g.search; vx <= g.search; ++vx)
                        consider(vx, vy);
            } else {
                consider(0, 0);
                const int32_t px = std::min(bx / 2, g.parentWide - 1);
                const int32_t py = std::min(by / 2, g.parentHigh - 1);
                for (int32_t n = 0; n < 9; ++n) {
                    const int32_t nx = px + n % 3 - 1, ny = py + n / 3 - 1;
                    if (nx < 0 || ny < 0 || nx >= g.parentWide || ny >= g.parentHigh)
                        continue;
                    const MotionVector v = g.parent[static_cast<size_t>(ny) * g.parentWide + nx];
                    consider(2 * v.x, 2 * v.y);
                }
                // A round after the first skips the places next to the
                // centre before, which that round tried.
                int32_t lastX = INT32_MIN / 2, lastY = INT32_MIN / 2;
                for (int round = 0; round < g.rounds; ++round) {
                    const int32_t cx = bestX, cy = bestY;
                    for (int32_t dy = -1; dy <= 1; ++dy)
                        for (int32_t dx = -1; dx <= 1; ++dx) {
                            const int32_t x = cx + dx, y = cy + dy;
                            if ((dx || dy) &&
                                (magnitude(x - lastX) > 1 || magnitude(y - lastY) > 1))
                                consider(x, y);
                        }
                    if (bestX == cx && bestY == cy)
                        break;
                    lastX = cx;
                    lastY = cy;
                }
            }
            g.out[static_cast<size_t>(by) * g.wide + bx] =
                MotionVector{static_cast<int16_t>(bestX), static_cast<int16_t>(bestY)};
        }
}

// Each block of rows [first, end) against the vectors of its eight neighbours
// in `found` (its own first, then each in reach, the least cost winning, the
// first of equal ones), into `out`.
template <class Sad> void reviseRows(const MotionLevel& g, int32_t first, int32_t end)
{
    for (int32_t by = first; by < end; ++by)
        for (int32_t bx = 0; bx < g.wide; ++bx) {
            const Site<Sad> site(g, bx, by);
            const Reach& reach = site.reach;
            const MotionVector own = g.found[static_cast<size_t>(by) * g.wide + bx];
            uint32_t best = UINT32_MAX;
            MotionVector chosen = own;
            for (int32_t n = -1; n < 9; ++n) {
                MotionVector v = own;
                if (n >= 0) {
                    const int32_t nx = bx + n % 3 - 1, ny = by + n / 3 - 1;
                    if (n == 4 || nx < 0 || ny < 0 || nx >= g.wide || ny >= g.high)
                        continue;
                    v = g.found[static_cast<size_t>(ny) * g.wide + nx];
                }
                if (v.x < reach.lowX || v.x > reach.highX || v.y < reach.lowY ||
                    v.y > reach.highY)
                    continue;
                const uint32_t cost = site.cost(v.x, v.y);
                if (cost < best) {
                    best = cost;
                    chosen = v;
                }
            }
            g.out[static_cast<size_t>(by) * g.wide + bx] = chosen;
        }
}

// The fraction of one component from the differences at -1, 0 and +1: the
// minimum of the V through them, in quarters (-2 .. 2), 0 where it is flat
// or rises by less than leastRise.
inline int32_t fractionOf(uint32_t before, uint32_t at, uint32_t after, uint32_t leastRise)
{
    const uint32_t high = std::max(before, after);
    if (high < at + leastRise || high <= at)
        return 0;
    const int64_t num = 4 * (static_cast<int64_t>(before) - static_cast<int64_t>(after));
    const int64_t den = 2 * static_cast<int64_t>(high - at);
    // Rounded to the nearest quarter, halves away from zero.
    const int64_t q = num >= 0 ? (2 * num + den) / (2 * den) : -((-2 * num + den) / (2 * den));
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(q, -2), 2));
}

// Each block of rows [first, end) of the plane: its whole-sample vector in
// `found` to a quarter sample, into `out`, and the difference there into
// `errors`. Per component the fraction of the V of the differences one
// sample either side; where one is taken, the quarter positions around the
// fit are kept only where one matches better than the whole position by
// more than leastRise (the interpolation's lowering of the noise).
template <class Sad> void refineRows(const MotionLevel& g, int32_t first, int32_t end)
{
    for (int32_t by = first; by < end; ++by)
        for (int32_t bx = 0; bx < g.wide; ++bx) {
            const size_t i = static_cast<size_t>(by) * g.wide + bx;
            const int32_t x0 = kMotionBlock * bx, y0 = kMotionBlock * by;
            const Reach reach(g, x0, y0);
            const ptrdiff_t offset = static_cast<ptrdiff_t>(y0) * g.stride + x0;
            const Sad sad(g.current + offset, g.stride);
            const uint16_t* match = g.reference + offset;
            const int32_t vx = g.found[i].x, vy = g.found[i].y;
            auto whole = [&](int32_t x, int32_t y) {
                return sad.at(match + static_cast<ptrdiff_t>(y) * g.stride + x);
            };
            const uint32_t centre = whole(vx, vy);
            int32_t qx = 4 * vx, qy = 4 * vy;
            if (vx > reach.lowX && vx < reach.highX)
                qx += fractionOf(whole(vx - 1, vy), centre, whole(vx + 1, vy), g.leastRise);
            if (vy > reach.lowY && vy < reach.highY)
                qy += fractionOf(whole(vx, vy - 1), centre, whole(vx, vy + 1), g.leastRise);
            uint32_t error = centre;
            if ((qx | qy) & 3) {
                uint32_t least = UINT32_MAX;
                int32_t bestX = 4 * vx, bestY = 4 * vy;
                const int32_t fitX = qx, fitY = qy;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        const int32_t x = fitX + dx, y = fitY + dy;
                        if (!((x | y) & 3) || x < 4 * reach.lowX || y < 4 * reach.lowY ||
                            x > 4 * reach.highX || y > 4 * reach.highY)
                            continue;
                        const uint32_t e = sad.quarter(
                            match + static_cast<ptrdiff_t>(wholeOf(y)) * g.stride + wholeOf(x),
                            phaseOf(x), phaseOf(y));
                        if (e < least) {
                            least = e;
                            bestX = x;
                            bestY = y;
                        }
                    }
                if (least + g.leastRise < centre) {
                    error = least;
                    qx = bestX;
                    qy = bestY;
                } else {
                    qx = 4 * vx;
                    qy = 4 * vy;
                }
            }
            g.out[i] = MotionVector{static_cast<int16_t>(qx), static_cast<int16_t>(qy)};
            g.errors[i] = error;
        }
}

} // namespace
} // namespace motion
