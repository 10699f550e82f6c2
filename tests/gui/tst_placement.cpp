// Where F2 and F3 open: beside the main window and each other, on the screen.

#include "gui/Placement.h"

#include <QTest>

// Gives besideRect a screen, an owner window and the places already taken, and compares the
// rectangle it returns with the expected one. Each result must also lie wholly on the screen and,
// except where nothing fits, clear of the owner and the taken places.
class TstPlacement : public QObject
{
    Q_OBJECT

private slots:
    void beside_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QList<QRect>>("taken");
        QTest::addColumn<QRect>("expected");
        const QSize window(760, 420);
        // The gap is 8 pixels: the owner ends at 100 + 647 = 747, so the window starts at 755.
        QTest::newRow("right of it") << QRect(0, 0, 1920, 1080) << QRect(100, 100, 647, 395) << QList<QRect>{}
                                     << QRect(QPoint(755, 100), window);
        QTest::newRow("left where the right has no room")
            << QRect(0, 0, 1920, 1080) << QRect(1200, 100, 647, 395) << QList<QRect>{}
            << QRect(QPoint(432, 100), window);
        // Directly below the owner, at 503, the window would still overlap the taken one, which
        // ends at 520. It goes 8 below that instead, at 528.
        QTest::newRow("below the first one") << QRect(0, 0, 1920, 1080) << QRect(100, 100, 647, 395)
                                             << QList<QRect>{QRect(QPoint(755, 100), window)}
                                             << QRect(QPoint(100, 528), window);
        // Centred on a 1920 x 1080 screen, panels aside: no side has room for 760 x 420.
        QTest::newRow("smaller beside a centred window")
            << QRect(0, 0, 1920, 1040) << QRect(636, 322, 647, 395) << QList<QRect>{}
            << QRect(1291, 322, 608, 420); // eight tenths as wide
        // Eight tenths of the height, 336, would start at 314 - 8 - 336 = -30, off the screen.
        // Seven tenths, 294, starts at 12.
        QTest::newRow("lower, above a centred window") << QRect(0, 0, 1280, 1024) << QRect(316, 314, 647, 395)
                                                      << QList<QRect>{} << QRect(316, 12, 760, 294);
        QTest::newRow("lower, below it when above is taken")
            << QRect(0, 0, 1280, 1024) << QRect(316, 314, 647, 395) << QList<QRect>{QRect(316, 12, 760, 294)}
            << QRect(316, 717, 760, 294);
        QTest::newRow("screen not at the origin")
            << QRect(1920, 40, 1920, 1040) << QRect(1940, 60, 647, 395) << QList<QRect>{}
            << QRect(QPoint(2595, 60), window);
        // No room at six tenths either: the designed size, over the least of the others.
        QTest::newRow("no room") << QRect(0, 0, 800, 600) << QRect(76, 102, 647, 395) << QList<QRect>{}
                                 << QRect(QPoint(40, 180), window);
    }
    void beside()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, owner);
        QFETCH(QList<QRect>, taken);
        QFETCH(QRect, expected);
        // The second size is the smallest allowed, six tenths of the first each way.
        const QRect place = besideRect(owner, taken, QSize(760, 420), QSize(456, 252), screen);
        QCOMPARE(place, expected);
        QVERIFY(screen.contains(place));
        // Comparing with a QByteArray compares the tag's text, not its address. In the exempt row
        // an overlap is unavoidable: at the bottom edge it covers 317 pixel rows of the owner, at
        // the top edge 318.
        if (QTest::currentDataTag() != QByteArrayLiteral("no room")) {
            QVERIFY(!place.intersects(owner));
            for (const QRect &other : taken)
                QVERIFY(!place.intersects(other));
        }
    }
};

QTEST_APPLESS_MAIN(TstPlacement)
#include "tst_placement.moc"
