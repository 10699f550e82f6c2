#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QSet>

#include <array>
#include <deque>
#include <map>

class QPaintDevice;
class QPainter;
class QRect;

// Short one-line texts drawn from glyph images made once per character, font
// and colours. A table that takes a new row every polling tick would
// otherwise lay out, shape and blend every glyph of every new row again;
// copying prepared pixels costs a small part of that. Glyphs sit on whole
// device pixels and overhangs beyond a glyph's advance are cut, which at a
// table's text sizes does not show. Texts that need shaping (combining
// marks, surrogate pairs, right-to-left, control characters) go to
// QPainter::drawText.
class GlyphStamps
{
public:
    // Draws text left-aligned and centred vertically in rect, cut at its
    // edges, in font and foreground on background. The rect must already
    // show the background: only the text's own width is drawn.
    void draw(QPainter *painter, const QRect &rect, QStringView text, const QFont &font, QColor foreground,
              QColor background);
    // The width draw() gives text on device, without laying it out.
    qreal width(QStringView text, const QFont &font, const QPaintDevice *device);

    // Whether draw() stamps this text rather than handing it to drawText.
    static bool canStamp(QStringView text);

private:
    struct Glyph
    {
        QImage image;
        qreal advance = 0;
        int inkTop = 0;    // the rows of the image that differ from the background
        int inkBottom = 0; // (one past the last)
    };
    // A whole text as drawn: the rows from inkTop that any glyph inks.
    struct Line
    {
        QString text;
        QImage image;
        int inkTop = 0;
    };
    // The glyphs made for one pair of colours; ASCII found without hashing.
    // Texts drawn more than once are kept whole: a column of few distinct
    // texts (the same request polled again and again) then costs one copy.
    struct GlyphSet
    {
        std::array<const Glyph *, 128> ascii{};
        QHash<char16_t, const Glyph *> others;
        std::deque<Glyph> glyphs; // keeps each glyph in place as more are made
        QHash<size_t, Line> lines; // by the text's hash
        QSet<size_t> seenOnce;
    };

    void ensureFor(const QFont &font, const QPaintDevice *device);
    void reset(const QFont &font, const QPaintDevice *device);
    qreal advance(char16_t c);
    const Glyph &glyph(GlyphSet &set, char16_t c, QColor foreground, QColor background);
    const Glyph &makeGlyph(GlyphSet &set, char16_t c, QColor foreground, QColor background);
    void put(QPainter *painter, const QRect &rect, const QImage &line, int inkTop, int widthPx, int heightPx) const;

    // Bounds on what is kept for each pair of colours.
    static constexpr size_t kMaxGlyphs = 1024;
    static constexpr qsizetype kMaxLines = 256;
    static constexpr qsizetype kMaxSeen = 4096;

    QFont m_font;
    QFontMetricsF m_metrics{QFont()};
    qreal m_dpr = 0;
    qreal m_height = 0;
    int m_heightPx = 0;
    QHash<char16_t, qreal> m_advances;      // for width(), which has no colours
    std::map<quint64, GlyphSet> m_sets;     // per foreground and background
    QImage m_line;                          // a text put together before it is drawn
};
