#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Cleans what the user typed before it is compared or sent. White space is
// every Unicode space character (blanks, tabs, line breaks, no-break spaces…);
// a byte-order mark (U+FEFF, pasted along with text from a file) is dropped
// wherever it stands; case changes follow Unicode, so ñ/Ñ and é/É change too;
// accents are never removed. Every normaliser but foldKey gives none when
// nothing is left.
class TextNormalizers
{
public:
    TextNormalizers() = delete;

    // Trimmed of white space, byte-order marks dropped: what the field
    // validators check, so they judge the text that will be saved.
    static QString trimBlanks(const QString &text);
    // Trimmed, white-space runs made one blank, lower-cased; none gives "".
    static QString foldKey(const std::optional<QString> &text);
    // Exactly `length` characters, each an ASCII digit 0–9 (RUCs, ubigeo codes).
    static bool isAsciiDigits(const QString &text, qsizetype length);
    // Trimmed, white-space runs made one blank, upper-cased.
    static std::optional<QString> normTextUpper(const std::optional<QString> &text);
    // Trimmed, all white space removed, upper-cased.
    static std::optional<QString> normCodeUpper(const std::optional<QString> &text);
    // Trimmed and lower-cased; no format check.
    static std::optional<QString> normEmail(const std::optional<QString> &text);
    // Only the digits 0-9 and "+" kept, each "+" where it was typed.
    static std::optional<QString> normPhone(const std::optional<QString> &text);
    // Only the digits 0-9 kept.
    static std::optional<QString> normDigits(const std::optional<QString> &text);
    // Only A-Z, a-z and 0-9 kept, upper-cased; accepted only as six characters.
    static std::optional<QString> normPlaca(const std::optional<QString> &text);
    // An accepted plate as "ABC-123"; otherwise the trimmed text upper-cased.
    static std::optional<QString> placaDisplay(const QString &text);
    // Trimmed, only A-Z, a-z and 0-9 kept with their case; accepted only as twelve characters.
    static std::optional<QString> normConstanciaMTC(const std::optional<QString> &text);
    // Distinct trimmed texts (first spelling of each folded key wins), sorted
    // by their folded keys code unit by code unit, without locale collation.
    static QStringList uniqueSortedDisplay(const QStringList &values);
};
