#pragma once

#include <QVector>

// The page's zoom levels in percent, the steps browsers use from 50 % to 300 %. A level that
// is not a step (an older setting, a hand-edited file) moves to the next step in the direction
// asked and is otherwise clamped into the range.
class ZoomLevels
{
public:
    static constexpr int Normal = 100;

    static const QVector<int> &steps();
    // The next step above or below level; the last step stays where it is.
    static int larger(int level);
    static int smaller(int level);
    // A level within the range; anything else is the nearest end of it.
    static int bounded(int level);
};
