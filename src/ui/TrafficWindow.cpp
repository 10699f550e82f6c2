#include "ui/TrafficWindow.h"

#include "core/Csv.h"
#include "core/Exchange.h"
#include "core/FileGuard.h"
#include "ui/MessageSink.h"
#include "ui/PlaceBeside.h"
#include "gui/TrafficModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStaticText>
#include <QTableView>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace {

// The rows the table shows however little room the screen has.
constexpr int kRowsShownAtLeast = 12;

// Texts drawn from pictures of their words (a hex byte, a result, a count)
// and of the digits after their last point (a time's milliseconds, a round
// trip's hundredths), each made once per font and pair of colours and then
// copied: the table's and the summary's texts change with every batch, their
// words and digits seldom, so a new row or count costs no text layout.
// Some words come and go (a row's second, a count): the pictures not drawn
// during the last kGeneration new ones are forgotten, so their number stays
// bounded and polling for hours keeps the memory flat.
class TextPictures
{
public:
    // For painting in `font` (plain; its bold too) on `device`: the pictures
    // of another font or pixel ratio are forgotten.
    void use(const QFont &font, const QPaintDevice *device)
    {
        const qreal ratio = device->devicePixelRatioF();
        if (font != m_font || ratio != m_ratio) {
            m_styles.clear();
            m_font = font;
            m_bold = font;
            m_bold.setBold(true);
            m_ratio = ratio;
            m_dpiX = device->logicalDpiX();
            m_dpiY = device->logicalDpiY();
        }
    }

    // The text at the left of `box`, centred in its height, cut at its edge.
    void draw(QPainter &painter, const QRect &box, const QString &text, bool bold, const QColor &ink,
              const QColor &paper)
    {
        Pictures &pictures = picturesOf(bold, ink, paper);
        qreal x = box.left();
        forEachPart(text, [&](const QString &part) {
            if (x >= box.right() + 1)
                return;
            const Picture &shown = picture(pictures, part, bold, ink, paper);
            const QSizeF size = shown.image.deviceIndependentSize();
            const QPointF at(x, box.top() + std::floor((box.height() - size.height()) / 2));
            const qreal room = box.right() + 1 - x;
            if (size.width() <= room)
                painter.drawImage(at, shown.image);
            else
                painter.drawImage(at, shown.image, QRectF(0, 0, room * m_ratio, shown.image.height()));
            x += shown.advance;
        });
    }

    // How far the text moves the pen, from the same pictures.
    qreal width(const QString &text, bool bold, const QColor &ink, const QColor &paper)
    {
        Pictures &pictures = picturesOf(bold, ink, paper);
        qreal x = 0;
        forEachPart(text, [&](const QString &part) { x += picture(pictures, part, bold, ink, paper).advance; });
        return x;
    }

private:
    struct Picture
    {
        QImage image; // ink on paper
        qreal advance = 0;
    };
    // The pictures of one style in two generations: those made or drawn
    // since the last turn, and those before it; a turn forgets the older.
    struct Pictures
    {
        QHash<QString, Picture> recent;
        QHash<QString, Picture> older;
    };
    using Style = std::tuple<bool, QRgb, QRgb>; // bold, ink, paper
    // Far more than a screenful of rows draws, so the pictures in sight
    // always live through a turn.
    static constexpr qsizetype kGeneration = 512;

    Pictures &picturesOf(bool bold, const QColor &ink, const QColor &paper)
    {
        return m_styles[Style{bold, ink.rgba(), paper.rgba()}];
    }

    // The words, each with the spaces after it, and the digits after the last point one by one.
    template <typename F>
    static void forEachPart(const QString &text, F &&part)
    {
        const qsizetype point = text.lastIndexOf(QLatin1Char('.'));
        const QStringView tail = QStringView(text).mid(point + 1);
        const qsizetype digitsFrom =
            point >= 0 && std::all_of(tail.begin(), tail.end(), [](QChar c) { return c.isDigit(); })
            ? point + 1
            : text.size();
        for (qsizetype from = 0; from < text.size();) {
            qsizetype to = from + 1;
            if (from < digitsFrom) {
                to = text.indexOf(QLatin1Char(' '), from);
                to = to < 0 ? text.size() : to;
                while (to < text.size() && text[to] == QLatin1Char(' '))
                    ++to;
                to = std::min(to, digitsFrom);
            }
            part(text.mid(from, to - from));
            from = to;
        }
    }

    const Picture &picture(Pictures &pictures, const QString &text, bool bold, const QColor &ink, const QColor &paper)
    {
        const auto found = pictures.recent.constFind(text);
        if (found != pictures.recent.constEnd())
            return *found;
        if (pictures.recent.size() >= kGeneration) {
            pictures.older = std::move(pictures.recent);
            pictures.recent = QHash<QString, Picture>();
        }
        Picture &shown = pictures.recent[text];
        if (const auto kept = pictures.older.find(text); kept != pictures.older.end()) {
            shown = std::move(*kept);
            pictures.older.erase(kept);
            return shown;
        }
        const QFont &font = bold ? m_bold : m_font;
        QStaticText laidOut(text);
        laidOut.setTextFormat(Qt::PlainText);
        laidOut.prepare(QTransform(), font);
        const QSizeF size = laidOut.size();
        shown.advance = size.width();
        shown.image = QImage(qCeil(size.width() * m_ratio) + 1, qCeil(size.height() * m_ratio), QImage::Format_RGB32);
        shown.image.setDevicePixelRatio(m_ratio);
        shown.image.setDotsPerMeterX(qRound(m_dpiX / 0.0254));
        shown.image.setDotsPerMeterY(qRound(m_dpiY / 0.0254));
        shown.image.fill(paper);
        QPainter painter(&shown.image);
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawStaticText(QPointF(0, 0), laidOut);
        return shown;
    }

    std::map<Style, Pictures> m_styles;
    QFont m_font;
    QFont m_bold;
    qreal m_ratio = 0;
    int m_dpiX = 96;
    int m_dpiY = 96;
};

// The table, painted here rather than cell by cell through the style and an
// item delegate: polling brings a row every tick, and the style's item
// panels, laid-out texts and the view's own grid cost a new row many times
// its bytes. Texts are pictures (TextPictures) on the viewport's base (or on
// the selection's colour); the grid runs along each cell's last pixel column
// and row, where the view draws its own.
class TrafficTable : public QTableView
{
public:
    using QTableView::QTableView;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QAbstractItemModel *rows = model();
        const int rowCount = rows ? rows->rowCount(rootIndex()) : 0;
        const int columnCount = rows ? rows->columnCount(rootIndex()) : 0;
        const QRect area = event->rect();
        const int first = rowAt(area.top());
        if (rowCount == 0 || columnCount == 0 || first < 0)
            return;
        const int last = rowAt(area.bottom()) < 0 ? rowCount - 1 : rowAt(area.bottom());

        QStyleOptionViewItem option;
        initViewItemOption(&option);
        m_texts.use(option.font, viewport());
        QPainter painter(viewport());
        const int left = columnViewportPosition(0);
        const int right = columnViewportPosition(columnCount - 1) + columnWidth(columnCount - 1) - 1;
        for (int row = first; row <= last; ++row) {
            const int top = rowViewportPosition(row);
            const int height = rowHeight(row);
            const bool selected = selectionModel() && selectionModel()->isRowSelected(row, rootIndex());
            const QColor paper = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
            if (selected)
                painter.fillRect(QRect(left, top, right - left + 1, height), paper);
            for (int column = 0; column < columnCount; ++column) {
                const QRect cell(columnViewportPosition(column), top, columnWidth(column), height);
                if (!cell.intersects(area))
                    continue;
                const QModelIndex index = rows->index(row, column, rootIndex());
                const QVariant marked = index.data(Qt::ForegroundRole);
                const QColor ink = selected ? option.palette.color(QPalette::HighlightedText)
                    : marked.isValid()      ? marked.value<QColor>()
                                            : option.palette.color(QPalette::Text);
                const QVariant font = index.data(Qt::FontRole);
                m_texts.draw(painter, cell.adjusted(3, 0, -4, -1), index.data().toString(),
                             font.isValid() && font.value<QFont>().bold(), ink, paper);
            }
        }

        const int bottom = std::min(area.bottom(), rowViewportPosition(rowCount - 1) + rowHeight(rowCount - 1) - 1);
        const QColor grid = gridColor(option);
        for (int column = 0; column < columnCount; ++column) {
            const int x = columnViewportPosition(column) + columnWidth(column) - 1;
            if (x >= area.left() && x <= area.right())
                painter.fillRect(QRect(x, area.top(), 1, bottom - area.top() + 1), grid);
        }
        const int lineLeft = std::max(area.left(), left);
        const int lineRight = std::min(area.right(), right);
        for (int row = first; row <= last; ++row) {
            const int y = rowViewportPosition(row) + rowHeight(row) - 1;
            painter.fillRect(QRect(lineLeft, y, lineRight - lineLeft + 1, 1), grid);
        }
    }

private:
    // The colour the view would draw its grid in, asked of the style once per palette.
    QColor gridColor(const QStyleOptionViewItem &option)
    {
        const auto key = qMakePair(option.palette.cacheKey(), option.palette.currentColorGroup());
        if (key != m_gridKey) {
            m_gridKey = key;
            m_grid = QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
        }
        return m_grid;
    }

    TextPictures m_texts;
    QPair<qint64, QPalette::ColorGroup> m_gridKey{-1, QPalette::Active};
    QColor m_grid;
};

// The summary above the table. Its counts change with every batch of rows,
// so its size and its drawing come from the pictures of its words.
class SummaryLabel : public QLabel
{
public:
    explicit SummaryLabel(QWidget *parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
    }

    QSize sizeHint() const override
    {
        const QMargins margins = contentsMargins();
        m_texts.use(font(), this);
        return QSize(qCeil(m_texts.width(text(), false, ink(), paper())) + margins.left() + margins.right(),
                     fontMetrics().height() + margins.top() + margins.bottom());
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        m_texts.use(font(), this);
        QPainter painter(this);
        m_texts.draw(painter, contentsRect(), text(), false, ink(), paper());
    }

private:
    QColor ink() const { return palette().color(foregroundRole()); }
    QColor paper() const { return palette().color(backgroundRole()); }

    mutable TextPictures m_texts;
};

} // namespace

TrafficWindow::TrafficWindow(TrafficModel *model, MessageSink *sink, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_model(model)
    , m_sink(sink)
{
    setObjectName(QStringLiteral("frmTraffic"));
    setWindowTitle(QStringLiteral("通讯记录"));
    // A window takes the application's font, not its parent's: set the main
    // window's, so these read like its own controls.
    if (parent)
        setFont(parent->font());

    m_portNote = new QLabel(this);
    m_portNote->setObjectName(QStringLiteral("lblTrafficPortNote"));
    m_portNote->setWordWrap(true);
    {
        QPalette palette = m_portNote->palette();
        palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
        m_portNote->setPalette(palette);
    }
    m_portNote->hide();
    m_lineNote = new QLabel(this);
    m_lineNote->setObjectName(QStringLiteral("lblTrafficLine"));
    m_lineNote->hide();
    m_summary = new SummaryLabel(this);
    m_summary->setObjectName(QStringLiteral("lblTrafficSummary"));
    m_table = new TrafficTable(this);
    m_table->setObjectName(QStringLiteral("tblTraffic"));
    m_table->setModel(model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->setVisible(false);
    // Fixed row heights and column widths: appending rows never measures them.
    // The widths are those of the longest ordinary texts in the table's font
    // (a 9-byte reply, a round trip of a second), so no font clips them.
    const QFontMetrics cells = m_table->fontMetrics();
    const QFontMetrics headers = m_table->horizontalHeader()->fontMetrics();
    const int padding = 3 * cells.averageCharWidth();
    const auto widthFor = [&](int column, const QString &longest) {
        const QString title = model->headerData(column, Qt::Horizontal).toString();
        m_table->setColumnWidth(column, std::max(cells.horizontalAdvance(longest), headers.horizontalAdvance(title))
                                            + padding);
    };
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(cells.height() + cells.height() / 4);
    m_table->horizontalHeader()->setStretchLastSection(true);
    widthFor(TrafficModel::Time, QStringLiteral("0000-00-00 00:00:00.000"));
    widthFor(TrafficModel::Request, QStringLiteral("00 00 00 00 00 00 00 00"));
    widthFor(TrafficModel::Reply, QStringLiteral("00 00 00 00 00 00 00 00 00"));
    widthFor(TrafficModel::RoundTrip, QStringLiteral("1000.00"));

    auto *clear = new QPushButton(QStringLiteral("清空"), this);
    clear->setObjectName(QStringLiteral("cmdTrafficClear"));
    auto *save = new QPushButton(QStringLiteral("保存为 CSV…"), this);
    save->setObjectName(QStringLiteral("cmdTrafficSave"));

    m_failedOnly = new QCheckBox(QStringLiteral("只显示失败的"), this);
    m_failedOnly->setObjectName(QStringLiteral("chkTrafficFailedOnly"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_failedOnly);
    buttons->addStretch();
    buttons->addWidget(clear);
    buttons->addWidget(save);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_portNote);
    layout->addWidget(m_lineNote);
    layout->addWidget(m_summary);
    layout->addWidget(m_table);
    layout->addLayout(buttons);

    // Wide enough for every column, the longest result included, without scrolling.
    int tableWidth = cells.horizontalAdvance(QStringLiteral("异常应答 04 从站设备故障")) + padding
        + m_table->verticalScrollBar()->sizeHint().width() + 2 * m_table->frameWidth();
    for (int column = 0; column < TrafficModel::Result; ++column)
        tableWidth += m_table->columnWidth(column);
    const QMargins margins = layout->contentsMargins();
    resize(std::max(760, tableWidth + margins.left() + margins.right()), 420);
    // Placed where the screen has little room, it still shows every column
    // and a dozen rows.
    m_table->setMinimumSize(tableWidth, m_table->horizontalHeader()->sizeHint().height()
                                            + kRowsShownAtLeast * m_table->verticalHeader()->defaultSectionSize()
                                            + 2 * m_table->frameWidth());

    connect(clear, &QPushButton::clicked, model, &TrafficModel::clear);
    connect(save, &QPushButton::clicked, this, &TrafficWindow::saveCsv);
    connect(m_failedOnly, &QCheckBox::toggled, this, [this](bool failedOnly) {
        m_model->setFailedOnly(failedOnly);
        m_table->scrollToBottom();
    });
    connect(model, &TrafficModel::changed, this, &TrafficWindow::updateSummary);
    // Follow the newest row while the view is at the bottom; scrolled up, it
    // stays on the rows it shows.
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { m_followNewest = atBottom(); });
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] {
        if (isVisible() && m_followNewest)
            m_table->scrollToBottom();
    });
    connect(model, &TrafficModel::rowsShifted, this, &TrafficWindow::followShift);
    // The failed rows alone: the oldest leave at the top; scrolled up, the
    // view stays on the rows it shows.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { m_followNewest = atBottom(); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        if (!m_followNewest && first == 0)
            m_table->verticalScrollBar()->setValue(m_table->verticalScrollBar()->value() - rowStep() * (last + 1));
    });
    updateSummary();
}

QString TrafficWindow::summaryText() const
{
    static const Exchange::Result order[] = {Exchange::Correct, Exchange::CrcError, Exchange::Exception,
                                             Exchange::OtherSender, Exchange::Incomplete, Exchange::NoReply};
    QStringList parts;
    for (const Exchange::Result result : order) {
        const QString name = result == Exchange::Exception ? QStringLiteral("异常应答") : exchange::resultText(result);
        parts << QStringLiteral("%1 %2").arg(name).arg(m_model->counts()[static_cast<size_t>(result)]);
    }
    // Results a single sensor on a serial line never gives are named once they
    // occur, so that the counts always add up to the rows.
    for (const Exchange::Result result : {Exchange::TwoAnswers, Exchange::TransactionMismatch}) {
        if (const qsizetype count = m_model->counts()[static_cast<size_t>(result)]; count > 0)
            parts << QStringLiteral("%1 %2").arg(exchange::resultText(result)).arg(count);
    }
    const QString median = TrafficModel::roundTripText(m_model->roundTripQuantile(0.5));
    const QString p99 = TrafficModel::roundTripText(m_model->roundTripQuantile(0.99));
    const QString scans = m_model->scanExchanges() > 0
        ? QStringLiteral("    搜索设备 %1 次（不计入）").arg(m_model->scanExchanges())
        : QString();
    return parts.join(QStringLiteral("  "))
        + QStringLiteral("    往返中位数 %1 ms  99% %2 ms    迟到字节 %3")
              .arg(median.isEmpty() ? QStringLiteral("-") : median, p99.isEmpty() ? QStringLiteral("-") : p99)
              .arg(m_model->lateBytes())
        + scans;
}

void TrafficWindow::setPortNote(const QString &note)
{
    m_portNote->setText(note);
    m_portNote->setVisible(!note.isEmpty());
}

void TrafficWindow::setLineNote(const QString &note)
{
    m_lineNote->setText(note);
    m_lineNote->setVisible(!note.isEmpty());
}

void TrafficWindow::showEvent(QShowEvent *event)
{
    if (!m_placed && !event->spontaneous()) {
        m_placed = true;
        placeBesideOwner(this);
    }
    QWidget::showEvent(event);
    m_model->setLive(true);
    m_summary->setText(summaryText());
    m_table->scrollToBottom();
}

void TrafficWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_model->setLive(false);
}

bool TrafficWindow::atBottom() const
{
    const QScrollBar *bar = m_table->verticalScrollBar();
    return bar->value() == bar->maximum();
}

void TrafficWindow::followShift(int count)
{
    // The view stays at the bottom, or on the exchanges it shows; the
    // selection and the current row go up with their exchanges, and off the
    // top with the oldest (moving the current row alone would scroll to it).
    QScrollBar *bar = m_table->verticalScrollBar();
    const bool bottom = atBottom();
    const int shown = bar->value();
    QItemSelectionModel *selection = m_table->selectionModel();
    const QModelIndex current = selection->currentIndex();
    QItemSelection moved;
    for (const QItemSelectionRange &range : selection->selection()) {
        if (range.bottom() - count >= 0)
            moved.select(m_model->index(std::max(0, range.top() - count), range.left()),
                         m_model->index(range.bottom() - count, range.right()));
    }
    selection->select(moved, QItemSelectionModel::ClearAndSelect);
    selection->setCurrentIndex(current.isValid() && current.row() >= count
                                   ? m_model->index(current.row() - count, current.column())
                                   : QModelIndex(),
                               QItemSelectionModel::NoUpdate);
    if (bottom)
        m_table->scrollToBottom();
    else
        bar->setValue(shown - count * rowStep());
}

int TrafficWindow::rowStep() const
{
    return m_table->verticalScrollMode() == QAbstractItemView::ScrollPerItem
        ? 1
        : m_table->verticalHeader()->defaultSectionSize();
}

void TrafficWindow::updateSummary()
{
    // The summary is worth building only where it is seen.
    if (isVisible() || m_summary->text().isEmpty())
        m_summary->setText(summaryText());
}

void TrafficWindow::saveCsv()
{
    const QString path = m_sink->chooseSaveFile(this, QStringLiteral("保存为 CSV"),
                                                fileguard::suggestedCsvPath(QStringLiteral("traffic")),
                                                QStringLiteral("CSV (*.csv)"));
    QString reason;
    if (!path.isEmpty() && !fileguard::replace(path, csv::table(*m_model), &reason))
        m_sink->show(this, Message{Message::Warning, QStringLiteral("系统信息"),
                                   QStringLiteral("通讯记录保存失败：") + fileguard::cannotWriteText(path, reason)});
}
