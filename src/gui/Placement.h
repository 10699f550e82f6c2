#pragma once

#include <QList>
#include <QRect>
#include <QSize>

// Where a window opens beside its owner's frame `owner`: inside `available`
// (the screen less its panels), over neither the owner nor any of `taken`
// (the owner's other windows open), the nearest such place to the owner, to
// its right first. Its frame is `preferred` in size where that fits, else
// the largest that fits, narrower or lower by tenths down to `smallest`;
// where even that does not, it keeps `preferred` and covers the least of the
// others.
QRect besideRect(const QRect &owner, const QList<QRect> &taken, const QSize &preferred, const QSize &smallest,
                 const QRect &available);
