#pragma once

#include "theme/korvan_text_style.h"

#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QValidator;

// An input with its label above the box and its error text below it. Qt fields
// have no floating label, so the label sits over the box instead of inside it.
class KorvanLabeledField : public QWidget
{
    Q_OBJECT
public:
    // Takes the editor into the field.
    explicit KorvanLabeledField(QWidget *editor, QWidget *parent = nullptr);

    QWidget *editor() const { return m_editor; }
    QLabel *labelView() const { return m_label; }
    QLabel *errorView() const { return m_error; }

    // Empty texts hide their line; an error text also draws the editor's error border.
    void setLabelText(const QString &text);
    void setErrorText(const QString &text);
    QString errorText() const;
    void setLabelStyle(const KorvanTextStyle &style);

private:
    QWidget *m_editor;
    QLabel *m_label;
    QLabel *m_error;
};

struct ModuleMasterSheetInputOptions
{
    bool alignLabelWithHint = false; // multi-line editors: the label stays at the top
    std::optional<QMargins> contentPadding;
    QString errorText;
    QString hintText;
    bool isDense = false;
    QString prefixIcon; // Material icon name
    std::optional<KorvanTextStyle> prefixStyle;
    QString prefixText;
    QWidget *suffixIcon = nullptr; // placed inside the box at its trailing edge
};

// Master-data sheet field: half-transparent surfaceContainerLowest fill, radius 12,
// outlineVariant border at rest and a 2 px accent border with focus.
KorvanLabeledField *moduleMasterSheetInputDecoration(QLineEdit *field, const QString &label,
                                                     const ModuleMasterSheetInputOptions &options = {});
// The same look on a field already wrapped around `field` (a field class of its own).
void applyModuleMasterSheetInputLook(KorvanLabeledField *wrapper, QLineEdit *field, const QString &label,
                                     const ModuleMasterSheetInputOptions &options = {});

// The master-data sheet field look on a drop-down: label above, the icon in
// front inside the box (none when `prefixIcon` is empty), the hint shown
// while nothing is chosen; a disabled box is drawn faded.
KorvanLabeledField *moduleMasterSheetDropdownDecoration(QComboBox *box, const QString &label, const QString &prefixIcon,
                                                        const QString &hintText = QString());

// Search field of list screens: the search icon leading, dense insets 14 × 12, an
// outline border; filled only in the dark theme.
void searchDecoration(QLineEdit *field, const QString &hintText, QWidget *suffixIcon = nullptr);

// Labelled filter drop-down, `filterLabeledControlHeight` high. With a label the
// text stands above the box; without one it is the hint shown while nothing is chosen.
KorvanLabeledField *filterLabeledDropdownDecoration(QComboBox *box, bool withLabel, const QString &label);

// Filter bar box of list screens: surfaceContainerLow, radius 12, outlineVariant at 0.5.
void moduleDataListFilterBarDecoration(QFrame *bar);

// Takes whatever is typed in capitals (document numbers are written so).
QValidator *mayusculasValidator(QObject *parent);
