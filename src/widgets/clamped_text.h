#pragma once

#include <QFont>
#include <QLabel>
#include <QString>
#include <QStringList>

// `text` broken into the lines it takes at `width` in `font`, at most
// `maxLines` of them (0: no limit): a line break in the text starts a new
// line, wrapped lines lose their trailing blanks, and the last line shown
// takes the rest of the text, cut with an ellipsis when it does not fit. A
// single line longer than the width (one long word) is cut too.
QStringList clampTextToLines(const QString &text, const QFont &font, double width, int maxLines);

// A label that keeps its text to `maxLines` lines (0: any), cut with an
// ellipsis, at any width; the whole text is its tool tip.
class ClampedTextLabel : public QLabel
{
    Q_OBJECT
public:
    ClampedTextLabel(const QString &text, int maxLines, QWidget *parent);
    const QString &fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void place();
    QString m_full;
    int m_maxLines;
};
