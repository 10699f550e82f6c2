#include "ui/GlyphStamps.h"

#include <QPainter>
#include <QVarLengthArray>
#include <QtMath>

#include <algorithm>
#include <cstring>

namespace {

bool canStampChar(QChar c)
{
    if (c.unicode() >= 0x20 && c.unicode() < 0x7f)
        return true;
    switch (c.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_NotAssigned:
        return false;
    default:
        break;
    }
    switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
    case QChar::DirAN:
        return false;
    default:
        return true;
    }
}

} // namespace

bool GlyphStamps::canStamp(QStringView text)
{
    return std::all_of(text.begin(), text.end(), canStampChar);
}

void GlyphStamps::reset(const QFont &font, const QPaintDevice *device)
{
    m_font = font;
    m_metrics = QFontMetricsF(font, device);
    m_dpr = device->devicePixelRatio();
    m_height = m_metrics.height();
    m_heightPx = qCeil(m_height * m_dpr);
    m_advances.clear();
    m_sets.clear();
    m_line = QImage();
}

void GlyphStamps::ensureFor(const QFont &font, const QPaintDevice *device)
{
    if (font != m_font || device->devicePixelRatio() != m_dpr)
        reset(font, device);
}

qreal GlyphStamps::advance(char16_t c)
{
    auto it = m_advances.constFind(c);
    if (it == m_advances.constEnd()) {
        if (size_t(m_advances.size()) > kMaxGlyphs)
            m_advances.clear();
        it = m_advances.insert(c, m_metrics.horizontalAdvance(QString(QChar(c))));
    }
    return *it;
}

qreal GlyphStamps::width(QStringView text, const QFont &font, const QPaintDevice *device)
{
    if (!canStamp(text))
        return QFontMetricsF(font, device).horizontalAdvance(text.toString());
    ensureFor(font, device);
    qreal x = 0;
    for (const QChar c : text)
        x += advance(c.unicode());
    return x;
}

const GlyphStamps::Glyph &GlyphStamps::glyph(GlyphSet &set, char16_t c, QColor foreground, QColor background)
{
    if (c < set.ascii.size()) {
        if (const Glyph *g = set.ascii[c])
            return *g;
    } else if (const Glyph *g = set.others.value(c)) {
        return *g;
    }
    return makeGlyph(set, c, foreground, background);
}

const GlyphStamps::Glyph &GlyphStamps::makeGlyph(GlyphSet &set, char16_t c, QColor foreground, QColor background)
{
    Glyph &g = set.glyphs.emplace_back();
    g.advance = advance(c);
    // Wide enough for the columns its advance covers, wherever it starts.
    g.image = QImage(qCeil(g.advance * m_dpr) + 1, m_heightPx, QImage::Format_RGB32);
    g.image.setDevicePixelRatio(m_dpr);
    g.image.fill(background);
    {
        QPainter painter(&g.image);
        painter.setFont(m_font);
        painter.setPen(foreground);
        painter.drawText(QPointF(0, m_metrics.ascent()), QString(QChar(c)));
    }
    const QRgb blank = background.rgb() | 0xff000000;
    const auto rowIsBlank = [&](int y) {
        const auto *row = reinterpret_cast<const QRgb *>(g.image.constScanLine(y));
        return std::all_of(row, row + g.image.width(), [&](QRgb p) { return p == blank; });
    };
    g.inkTop = 0;
    while (g.inkTop < m_heightPx && rowIsBlank(g.inkTop))
        ++g.inkTop;
    g.inkBottom = m_heightPx;
    while (g.inkBottom > g.inkTop && rowIsBlank(g.inkBottom - 1))
        --g.inkBottom;
    if (c < set.ascii.size())
        set.ascii[c] = &g;
    else
        set.others.insert(c, &g);
    return g;
}

void GlyphStamps::draw(QPainter *painter, const QRect &rect, QStringView text, const QFont &font, QColor foreground,
                       QColor background)
{
    if (text.isEmpty() || rect.isEmpty())
        return;
    if (!canStamp(text) || painter->worldTransform().type() > QTransform::TxTranslate) {
        painter->setFont(font);
        painter->setPen(foreground);
        painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text.toString());
        return;
    }
    ensureFor(font, painter->device());
    GlyphSet &set = m_sets[quint64(foreground.rgba()) << 32 | background.rgba()];
    if (set.glyphs.size() > kMaxGlyphs)
        set = GlyphSet();
    if (set.lines.size() > kMaxLines)
        set.lines.clear();
    if (set.seenOnce.size() > kMaxSeen)
        set.seenOnce.clear();

    const int widthPx = qFloor(rect.width() * m_dpr);
    const size_t key = qHash(text);
    const auto kept = set.lines.constFind(key);
    if (kept != set.lines.constEnd() && kept->text == text) {
        put(painter, rect, kept->image, kept->inkTop, std::min(widthPx, kept->image.width()), kept->image.height());
        return;
    }

    // Where each glyph goes, in device pixels, up to the rect's right edge,
    // and the rows that any of them inks: only those are copied and drawn.
    struct Placed
    {
        const Glyph *glyph;
        int x;
        int width;
    };
    QVarLengthArray<Placed, 64> placed;
    int inkTop = m_heightPx;
    int inkBottom = 0;
    qreal x = 0;
    int px = 0;
    bool cut = false;
    for (const QChar c : text) {
        if (px >= widthPx) {
            cut = true;
            break;
        }
        const Glyph &g = glyph(set, c.unicode(), foreground, background);
        x += g.advance;
        const int end = qRound(x * m_dpr);
        cut = cut || end > widthPx;
        const int next = std::min(end, widthPx);
        placed.append({&g, px, next - px});
        if (g.inkTop < g.inkBottom) {
            inkTop = std::min(inkTop, g.inkTop);
            inkBottom = std::max(inkBottom, g.inkBottom);
        }
        px = next;
    }
    if (px <= 0 || inkTop >= inkBottom)
        return;

    if (m_line.width() < widthPx || m_line.height() != m_heightPx) {
        m_line = QImage(std::max(widthPx, m_line.width()), m_heightPx, QImage::Format_RGB32);
        m_line.setDevicePixelRatio(m_dpr);
    }
    uchar *const line = m_line.bits();
    const qsizetype lineStride = m_line.bytesPerLine();
    for (const Placed &p : placed) {
        const uchar *source = p.glyph->image.constBits();
        const qsizetype sourceStride = p.glyph->image.bytesPerLine();
        const size_t bytes = size_t(p.width) * sizeof(QRgb);
        for (int y = inkTop; y < inkBottom; ++y)
            std::memcpy(line + (y - inkTop) * lineStride + p.x * qsizetype(sizeof(QRgb)), source + y * sourceStride,
                        bytes);
    }
    put(painter, rect, m_line, inkTop, px, inkBottom - inkTop);

    if (!cut) {
        if (set.seenOnce.remove(key))
            set.lines.insert(key, Line{text.toString(), m_line.copy(0, 0, px, inkBottom - inkTop), inkTop});
        else
            set.seenOnce.insert(key);
    }
}

void GlyphStamps::put(QPainter *painter, const QRect &rect, const QImage &line, int inkTop, int widthPx,
                      int heightPx) const
{
    // The line centred as drawText centres it, on whole device pixels, and
    // cut at the rect's top and bottom.
    const qreal lineTop = qRound((rect.top() + (rect.height() - m_height) / 2) * m_dpr) / m_dpr;
    QRectF target(rect.left(), lineTop + inkTop / m_dpr, widthPx / m_dpr, heightPx / m_dpr);
    QRectF source(0, 0, widthPx, heightPx);
    const QRectF bounds(rect);
    if (target.top() < bounds.top()) {
        source.setTop((bounds.top() - target.top()) * m_dpr);
        target.setTop(bounds.top());
    }
    if (target.bottom() > bounds.bottom()) {
        source.setBottom(source.bottom() - (target.bottom() - bounds.bottom()) * m_dpr);
        target.setBottom(bounds.bottom());
    }
    if (!target.isEmpty())
        painter->drawImage(target, line, source);
}
