#pragma once

#include <QRect>
#include <QtGlobal>

// Places and sizes of the window's layout are kept in twips, as designed;
// 15 twips make one device-independent pixel (96 DPI). Qt scales those
// pixels to the screen on high-DPI displays.
constexpr int twipsPerPixel = 15;

inline int twips(int t) { return qRound(t / double(twipsPerPixel)); }

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twips(left), twips(top), twips(width), twips(height));
}
