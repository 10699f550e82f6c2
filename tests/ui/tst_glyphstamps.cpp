// Stamped texts against QPainter::drawText: the same place, size and ink,
// cut at the rect, and the same pixels when drawn again from what was kept.

#include "ui/GlyphStamps.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

constexpr QRgb kPaper = 0xffffffff;
constexpr QRgb kSentinel = 0xff00ff00; // outside the rect, never drawn on

struct Ink
{
    QRect box; // in device pixels
    qint64 amount = 0;
};

// What differs from the paper inside the image.
Ink inkOf(const QImage &image)
{
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] == kPaper || row[x] == kSentinel)
                continue;
            ink.box |= QRect(x, y, 1, 1);
            ink.amount += 255 - qGray(row[x]);
        }
    }
    return ink;
}

// A canvas whose cell (the rect) shows the paper and the rest the sentinel.
QImage canvas(const QRect &cell, qreal dpr)
{
    QImage image(QSize(cell.right() + 20, cell.bottom() + 10) * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(kSentinel);
    QPainter painter(&image);
    painter.fillRect(cell, QColor::fromRgb(kPaper));
    return image;
}

QFont tableFont()
{
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPointSize(9);
    return font;
}

} // namespace

class TstGlyphStamps : public QObject
{
    Q_OBJECT

private slots:
    void likeDrawText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("dpr");
        const QString texts[] = {QStringLiteral("01 04 04 0A 02 11 94 55 D4"), QStringLiteral("2026-12-31 23:59:59.040"),
                                 QStringLiteral("异常应答 02 非法数据地址"), QStringLiteral("55 55 …")};
        for (const QString &text : texts) {
            for (const qreal dpr : {1.0, 1.5, 2.0})
                QTest::newRow(qPrintable(QStringLiteral("%1 @%2").arg(text).arg(dpr))) << text << dpr;
        }
    }
    void likeDrawText()
    {
        QFETCH(QString, text);
        QFETCH(qreal, dpr);
        const QRect cell(5, 3, 400, 40); // tall, so a line placed off centre shows
        QImage drawn = canvas(cell, dpr);
        QImage stamped = canvas(cell, dpr);
        {
            QPainter painter(&drawn);
            painter.setFont(tableFont());
            painter.setPen(Qt::black);
            painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        }
        GlyphStamps stamps;
        {
            QPainter painter(&stamped);
            stamps.draw(&painter, cell, text, tableFont(), Qt::black, QColor::fromRgb(kPaper));
        }
        const Ink expected = inkOf(drawn);
        const Ink got = inkOf(stamped);
        QVERIFY(!expected.box.isEmpty());
        // Glyphs sit on whole pixels, so edges may move by a pixel each.
        const int slack = qCeil(dpr) + 1;
        QVERIFY2(std::abs(got.box.left() - expected.box.left()) <= slack
                     && std::abs(got.box.right() - expected.box.right()) <= slack + text.size() / 8
                     && std::abs(got.box.top() - expected.box.top()) <= slack
                     && std::abs(got.box.bottom() - expected.box.bottom()) <= slack,
                 qPrintable(QStringLiteral("stamped %1,%2 %3x%4, drawn %5,%6 %7x%8")
                                .arg(got.box.x()).arg(got.box.y()).arg(got.box.width()).arg(got.box.height())
                                .arg(expected.box.x()).arg(expected.box.y()).arg(expected.box.width())
                                .arg(expected.box.height())));
        QVERIFY2(std::abs(got.amount - expected.amount) <= expected.amount / 10,
                 qPrintable(QStringLiteral("ink %1 against %2").arg(got.amount).arg(expected.amount)));

        // The width it reports is where the text ends.
        const qreal width = stamps.width(text, tableFont(), &stamped);
        QVERIFY2(std::abs(cell.left() + width - got.box.right() / dpr) <= 3,
                 qPrintable(QStringLiteral("width %1, ink ends at %2").arg(width).arg(got.box.right() / dpr)));
    }

    // A text drawn again comes from what was kept, pixel for pixel; one cut at
    // a narrow rect stays inside it, and is drawn whole in a wide one after.
    void keptAndCutTexts()
    {
        const QString text = QStringLiteral("01 04 00 00 00 02 71 CB");
        const QRect wide(2, 2, 300, 20);
        const QRect narrow(2, 2, 40, 20);
        const auto drawOnce = [&](GlyphStamps &stamps, const QRect &cell) {
            QImage image = canvas(wide, 1.0);
            QPainter painter(&image);
            painter.fillRect(wide, QColor::fromRgb(kSentinel));
            painter.fillRect(cell, QColor::fromRgb(kPaper));
            stamps.draw(&painter, cell, text, tableFont(), Qt::black, QColor::fromRgb(kPaper));
            return image;
        };
        GlyphStamps fresh;
        const QImage whole = drawOnce(fresh, wide);

        GlyphStamps stamps;
        for (int i = 0; i < 3; ++i) {
            const QImage cut = drawOnce(stamps, narrow);
            const Ink ink = inkOf(cut);
            QVERIFY(!ink.box.isEmpty());
            QVERIFY2(narrow.contains(ink.box), qPrintable(QString::number(ink.box.right())));
            for (int x = narrow.right() + 1; x < cut.width(); ++x)
                QCOMPARE(cut.pixel(x, 10), kSentinel);
        }
        for (int i = 0; i < 3; ++i)
            QCOMPARE(drawOnce(stamps, wide), whole);
    }

    // Texts that need shaping are drawText's, exactly.
    void shapedTextsGoToDrawText()
    {
        const QString texts[] = {QStringLiteral("שלום 01"), QStringLiteral("e\u0301"), QStringLiteral("a\tb")};
        for (const QString &text : texts) {
            QVERIFY(!GlyphStamps::canStamp(text));
            const QRect cell(0, 0, 200, 20);
            QImage drawn = canvas(cell, 1.0);
            QImage stamped = canvas(cell, 1.0);
            {
                QPainter painter(&drawn);
                painter.setFont(tableFont());
                painter.setPen(Qt::black);
                painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            }
            {
                QPainter painter(&stamped);
                GlyphStamps().draw(&painter, cell, text, tableFont(), Qt::black, QColor::fromRgb(kPaper));
            }
            QCOMPARE(stamped, drawn);
        }
        QVERIFY(GlyphStamps::canStamp(QStringLiteral("正确 01 04 …")));
    }
};

QTEST_MAIN(TstGlyphStamps)
#include "tst_glyphstamps.moc"
