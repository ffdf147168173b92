#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// `text` broken into the lines it takes at `width` in `font`, at most
// `maxLines` of them (0: no limit): a line break in the text starts a new
// line, wrapped lines lose their trailing blanks, and the last line shown
// takes the rest of the text, cut with an ellipsis when it does not fit. A
// single line longer than the width (one long word) is cut too.
QStringList clampTextToLines(const QString &text, const QFont &font, double width, int maxLines);
