#pragma once

#include "features/registers/ui/register_sheet_form.h"
#include "features/modules/vehiculos/models/vehiculo.h"
#include "features/general/tercero_sheet_result.h"

#include <QDate>

#include <array>
#include <functional>
#include <optional>

class CircularProgressIndicator;
class KorvanLabeledField;
class KorvanMoneyField;
class KorvanQuantityField;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class VehiculosController;
template <typename T>
class ModuleSheet;

// The form that creates, edits or bins a vehicle: plate with its lookup and
// prefill, vehicle data, certificate and capacity, and the optional
// depreciation data; before the bin it asks for the retirement date when the
// stored vehicle depreciates.
class VehiculoSheetForm : public RegisterSheetForm
{
    Q_OBJECT
public:
    // The twelve fields, in the order of the save's checks.
    enum class Field { placa, nombre, marca, modelo, anio, tipo, constancia, capacidad, costo, inicioUso, tasa, fechaBaja };
    static constexpr int fieldCount = 12;

    VehiculoSheetForm(VehiculosController &controller, std::optional<Vehiculo> vehiculo,
                      ModuleSheet<TerceroSheetResult> &sheet, QWidget *parent = nullptr);
    ~VehiculoSheetForm() override;

    QLineEdit *field(Field which) const { return m_fields.at(size_t(which)); }
    // The error under a field, none when it shows none.
    std::optional<QString> fieldError(Field which) const;
    QToolButton *consultarPlacaButton() const { return m_consultar; }
    QToolButton *inicioUsoCalendarButton() const { return m_inicioCalendar; }
    QToolButton *fechaBajaCalendarButton() const { return m_bajaCalendar; }
    // The plate field's end shows the progress ring (true) or the search button.
    bool showsLookupRunning() const;

    // Looks the plate up at once when it is a valid plate (search button, leaving the field).
    QCoro::Task<void> lookupPlacaNow();
    // The date picker of a date field; a picked date is written into it.
    QCoro::Task<void> pickDateInto(Field which);

    // The field texts of a stored vehicle: tonnes, the amount, percent.
    static QString capacidadText(const std::optional<Decimal> &kg);
    static QString costoText(const std::optional<Decimal> &costo);
    static QString tasaText(const std::optional<Decimal> &tasa);
    // A date field's text as a date: an ISO 8601 date or date-time of at least ten characters.
    static std::optional<QDate> readDate(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool checkBeforeSave() override;
    QCoro::Task<void> writeRecord() override;
    void showSaveError(const QString &message) override;
    QCoro::Task<bool> prepareTrash() override;
    QCoro::Task<void> deactivateRecord() override;
    void closeAsDeleted() override;

private:
    // The fields a lookup fills, each with its own edited and prefilled marks.
    enum Prefillable { pMarca, pModelo, pAnio, pTipo, pConstancia, prefillableCount };

    KorvanLabeledField *decorate(Field which, const QString &label, const QString &icon, const QString &hint = {},
                                 QWidget *suffix = nullptr);
    QToolButton *calendarButton(Field which);
    void setFieldError(Field which, const std::optional<QString> &message);
    void onControllerChanged();
    void applyLookupIfNeeded();
    void applyPlacaDisplayForm();
    static std::optional<Prefillable> prefillableOf(Field which);

    VehiculosController &m_controller;
    std::optional<Vehiculo> m_vehiculo;
    ModuleSheet<TerceroSheetResult> &m_sheet;
    std::array<QLineEdit *, fieldCount> m_fields{};
    std::array<KorvanLabeledField *, fieldCount> m_decorations{};
    KorvanQuantityField *m_capacidad = nullptr;
    KorvanMoneyField *m_costo = nullptr;
    std::array<bool, prefillableCount> m_edited{};
    std::array<bool, prefillableCount> m_prefilled{};
    QToolButton *m_consultar = nullptr;
    CircularProgressIndicator *m_lookupRing = nullptr;
    QStackedWidget *m_placaTrailing = nullptr;
    QToolButton *m_inicioCalendar = nullptr;
    QToolButton *m_bajaCalendar = nullptr;
    const std::optional<QString> m_storedPlaca;
    std::optional<QString> m_appliedPlaca;
    std::optional<QString> m_clearedPlaca;
    // Only a lookup that ended while this sheet was open is applied.
    quint64 m_lookupsEndedAtOpen = 0;
    std::optional<QString> m_fechaBajaPapelera;
    bool m_started = false;
};

// Opens the vehicle sheet over `context` and calls `done` with how it closed
// (none when cancelled or dismissed). Returns at once.
ModuleSheet<TerceroSheetResult> *openVehiculoSheet(QWidget *context, VehiculosController &controller,
                                                   std::optional<Vehiculo> vehiculo,
                                                   std::function<void(std::optional<TerceroSheetResult>)> done);
