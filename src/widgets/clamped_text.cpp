/*
 * Wraps text with a QTextLayout and shortens what exceeds the allowed lines. The label keeps the
 * whole text apart from the shown one and computes the shown one anew from it when built, resized
 * or given another font, so a wider label gets back words it had lost.
 */
#include "widgets/clamped_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

QStringList clampTextToLines(const QString &source, const QFont &font, double width, int maxLines)
{
    const double w = std::max(1.0, width);
    QString text = source;
    // QTextLayout breaks lines at the separator, not at a newline. One character replaces one, so
    // the positions stay valid.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);

    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QPair<int, int>> ranges;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(w);
        ranges.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();

    const QFontMetricsF metrics(font);
    QStringList lines;
    // Five wrapped lines with a limit of 2 keep 2, and the second is then cut from the remaining
    // text; without a limit all five stay.
    const qsizetype keep = maxLines > 0 ? std::min<qsizetype>(ranges.size(), maxLines) : ranges.size();
    for (qsizetype i = 0; i < keep; ++i) {
        QString piece = text.mid(ranges[i].first, ranges[i].second);
        if (maxLines > 0 && i == keep - 1 && ranges.size() > keep) {
            // The last line shown takes the rest of the text and ends in an ellipsis.
            piece = text.mid(ranges[i].first);
            // The remainder becomes a single line here, so its breaks turn into blanks; just
            // removing them, as done below, would join the words around them.
            piece.replace(QChar::LineSeparator, QLatin1Char(' '));
            piece = metrics.elidedText(piece, Qt::ElideRight, w);
        }
        piece.remove(QChar::LineSeparator);
        // A wrapped line keeps its trailing blank; it must not shift centred or trailing text.
        while (piece.endsWith(QLatin1Char(' ')))
            piece.chop(1);
        lines.append(piece);
    }
    if (maxLines == 1 && !lines.isEmpty() && metrics.horizontalAdvance(lines.first()) > w)
        lines.first() = metrics.elidedText(text, Qt::ElideRight, w);
    return lines;
}

ClampedTextLabel::ClampedTextLabel(const QString &text, int maxLines, QWidget *parent)
    : QLabel(parent), m_full(text), m_maxLines(maxLines)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setToolTip(text);
    // The width hint is ignored, so a long text does not push its layout wider; the label takes
    // the width it is given and cuts to that.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    place();
}

void ClampedTextLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    place();
}

void ClampedTextLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        place();
}

void ClampedTextLabel::place()
{
    // Before the first layout the width is not known yet.
    const int w = width() > 20 ? width() : 240;
    const QString shown = clampTextToLines(m_full, font(), w, m_maxLines).join(QLatin1Char('\n'));
    // Setting a text can bring a new layout and with it another resize that ends up here; leaving
    // an equal text alone ends that round.
    if (shown != text())
        setText(shown);
}
