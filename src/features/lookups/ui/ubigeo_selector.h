#pragma once

#include "features/lookups/ubigeo_pick.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

class CircularProgressIndicator;
class KorvanLabeledField;
class ModuleSheetDialog;
class QLabel;
class QLineEdit;
class UbigeoLineText;
class UbigeosApi;

struct UbigeoSelectorOptions
{
    QString label; // "Origen", "Destino", …
    std::function<void(const UbigeoPick &)> onChanged;
    bool requirePlace = false;
    std::optional<UbigeoPick> initialValue;
    // The caller's place text input, kept equal to the pick's place text both ways.
    QLineEdit *placeController = nullptr;
    QString placeLabel = QStringLiteral("Lugar");
    QString placeHint;
    bool readOnly = false;
    // Deadline of each catalogue request, so no spinner turns for ever.
    std::chrono::milliseconds requestTimeout{60000};
    // Deadline of the id resolution when saving.
    std::chrono::milliseconds resolveTimeout{60000};
};

// A form field whose value is a department, province and district of Peru
// (with the district's ubigeo id) and an optional place text. One tappable
// line shows the pick; the tap opens the picker sheet with the cascading
// drop-downs. The enclosing form calls validate(); nothing validates while typing.
class UbigeoSelector : public QWidget
{
    Q_OBJECT
public:
    enum class TrailingSign { spinner, lock, arrow };

    UbigeoSelector(UbigeosApi &api, UbigeoSelectorOptions options, QWidget *parent = nullptr);

    const std::optional<UbigeoPick> &value() const { return m_value; }
    // The form puts a value back (a reset to its initial values); no change callback.
    void setValue(const std::optional<UbigeoPick> &value);
    // Moves the place listener to another caller input (or none).
    void setPlaceController(QLineEdit *controller);

    // The message of the first rule the value breaks, also shown under the field.
    std::optional<QString> validate();

    // What the line shows (before eliding) and its trailing sign.
    QString lineText() const;
    TrailingSign trailingSign() const;
    // What the error line shows: the validation message, else the load error.
    QString errorText() const;
    const QStringList &departamentos() const { return m_departamentos; }

    // Opens the picker sheet (modal, not blocking); nothing when read-only.
    void openPicker();
    // The picker sheet while it is open, else null.
    ModuleSheetDialog *pickerSheet() const;

signals:
    // The value changed through the sheet or the place input.
    void valueChanged();

private:
    QCoro::Task<void> loadDepartamentos();
    void takeDepartamentos(const QStringList &list);
    void onPlaceTextChanged(const QString &text);
    void applySheetPick(const UbigeoPick &pick);
    void writePlaceController(const QString &text);
    QString placeLabelText() const;
    void refresh();

    UbigeosApi *m_api;
    UbigeoSelectorOptions m_options;
    std::optional<UbigeoPick> m_value;

    QStringList m_departamentos;
    bool m_loadingDepartamentos = false;
    QString m_loadError;
    QString m_validationError;
    std::optional<UbigeoPick> m_lastSeen; // to tell outside changes from our own
    bool m_syncing = false;
    QPointer<QLineEdit> m_placeController;
    QMetaObject::Connection m_placeListener;

    KorvanLabeledField *m_field = nullptr;
    QWidget *m_line = nullptr;
    UbigeoLineText *m_text = nullptr;
    CircularProgressIndicator *m_spinner = nullptr;
    QLabel *m_trailingIcon = nullptr;
    QPointer<ModuleSheetDialog> m_sheet;
};
