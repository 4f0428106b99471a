/*
 * Looks zoom steps up in one table. larger and smaller use binary searches, so the table must stay
 * in ascending order, and bounded clamps to its two ends.
 */
#include "web/zoomlevels.h"

#include <algorithm>

const QVector<int> &ZoomLevels::steps()
{
    static const QVector<int> levels{50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};
    return levels;
}

int ZoomLevels::larger(int level)
{
    const QVector<int> &all = steps();
    // upper_bound gives the first step above level: 100 and 105 both give 110, and 300 or more
    // stays at 300.
    const auto next = std::upper_bound(all.begin(), all.end(), level);
    return next == all.end() ? all.last() : *next;
}

int ZoomLevels::smaller(int level)
{
    const QVector<int> &all = steps();
    // lower_bound finds the first step not below level, so the step before it is smaller: 105
    // gives 100, 100 gives 90, and 50 or less stays at 50.
    const auto next = std::lower_bound(all.begin(), all.end(), level);
    return next == all.begin() ? all.first() : *(next - 1);
}

int ZoomLevels::bounded(int level)
{
    return std::clamp(level, steps().first(), steps().last());
}
