#include "gui/Placement.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

constexpr int kGap = 8;

qint64 overlap(const QRect &a, const QRect &b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

// How far a place is from the owner: between their nearest edges; at one
// distance the right of the owner before its left, before below or above;
// then the one whose edges line up with the owner's.
qint64 distance(const QRect &place, const QRect &owner)
{
    const qint64 dx = std::max({0, owner.left() - place.right(), place.left() - owner.right()});
    const qint64 dy = std::max({0, owner.top() - place.bottom(), place.top() - owner.bottom()});
    const qint64 side = place.left() > owner.right() ? 0 : place.right() < owner.left() ? 1 : 2;
    const qint64 misaligned = std::abs(place.top() - owner.top()) + std::abs(place.left() - owner.left());
    return ((dx + dy) * 4 + side) * 100'000 + misaligned;
}

struct Place
{
    QRect rect;
    qint64 covered = std::numeric_limits<qint64>::max();
    qint64 away = std::numeric_limits<qint64>::max();
};

// The best place of this size: along the edges of the others and of the screen.
Place bestPlace(const QList<QRect> &others, const QRect &owner, const QSize &size, const QRect &available)
{
    QList<int> xs{available.left(), available.right() + 1 - size.width()};
    QList<int> ys{available.top(), available.bottom() + 1 - size.height()};
    for (const QRect &r : others) {
        xs << r.right() + 1 + kGap << r.left() - kGap - size.width() << r.left() << r.right() + 1 - size.width();
        ys << r.top() << r.bottom() + 1 + kGap << r.top() - kGap - size.height() << r.bottom() + 1 - size.height();
    }
    const auto inside = [](int v, int low, int high) { return std::clamp(v, low, std::max(low, high)); };
    Place best;
    for (const int x : xs) {
        for (const int y : ys) {
            Place place;
            place.rect = QRect(QPoint(inside(x, available.left(), available.right() + 1 - size.width()),
                                      inside(y, available.top(), available.bottom() + 1 - size.height())),
                               size);
            place.covered = 0;
            for (const QRect &r : others)
                place.covered += overlap(place.rect, r);
            place.away = distance(place.rect, owner);
            if (place.covered < best.covered || (place.covered == best.covered && place.away < best.away))
                best = place;
        }
    }
    return best;
}

} // namespace

QRect besideRect(const QRect &owner, const QList<QRect> &taken, const QSize &preferred, const QSize &smallest,
                 const QRect &available)
{
    QList<QRect> others = taken;
    others.prepend(owner);
    // Narrower or lower by tenths, each side down to its least: the largest
    // size that has a free place.
    QList<QSize> sizes;
    for (int wide = 10; wide >= 0; --wide) {
        for (int high = 10; high >= 0; --high)
            sizes << QSize(std::max(smallest.width(), preferred.width() * wide / 10),
                           std::max(smallest.height(), preferred.height() * high / 10));
    }
    std::stable_sort(sizes.begin(), sizes.end(), [](const QSize &a, const QSize &b) {
        return qint64(a.width()) * a.height() > qint64(b.width()) * b.height();
    });
    for (const QSize &size : sizes) {
        const Place place = bestPlace(others, owner, size, available);
        if (place.covered == 0)
            return place.rect;
    }
    return bestPlace(others, owner, preferred, available).rect;
}
