// The icon the package installs is the program's own: each PNG beside the
// SVG in packaging/icons matches the window icon drawn at that size.

#include "ui/Identity.h"

#include <QImage>
#include <QTest>

#include <cstdlib>

class TstIcon : public QObject
{
    Q_OBJECT

private slots:
    void pngMatchesWindowIcon_data();
    void pngMatchesWindowIcon();
};

void TstIcon::pngMatchesWindowIcon_data()
{
    // Two renderers smooth edges differently, most at 16 px; a changed shape
    // or colour moves the mean difference well past these.
    QTest::addColumn<int>("size");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("16x16") << 16 << 0.015;
    QTest::newRow("32x32") << 32 << 0.004;
    QTest::newRow("64x64") << 64 << 0.004;
}

void TstIcon::pngMatchesWindowIcon()
{
    QFETCH(int, size);
    QFETCH(double, tolerance);
    const QImage drawn =
        identity::windowIcon().pixmap(size).toImage().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QString path = QStringLiteral(HB_ICON_DIR "/hygrobench-%1.png").arg(size);
    const QImage shipped = QImage(path).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QVERIFY2(!shipped.isNull(), qPrintable(path));
    QCOMPARE(drawn.size(), shipped.size());

    long long difference = 0;
    for (int y = 0; y < size; ++y) {
        const uchar *a = drawn.constScanLine(y);
        const uchar *b = shipped.constScanLine(y);
        for (int i = 0; i < size * 4; ++i)
            difference += std::abs(a[i] - b[i]);
    }
    const double mean = double(difference) / (size * size * 4) / 255;
    QVERIFY2(mean < tolerance, qPrintable(QStringLiteral("mean difference %1").arg(mean)));
}

QTEST_MAIN(TstIcon)
#include "tst_icon.moc"
