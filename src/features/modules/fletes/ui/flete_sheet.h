#pragma once

#include "features/modules/fletes/models/flete.h"
#include "features/lookups/ubigeo_pick.h"
#include "features/registers/ui/register_sheet_form.h"
#include "widgets/korvan_number_fields.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class ClientesController;
class FletesController;
class KorvanLabeledField;
class ModuleMasterChoiceChip;
class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;
class UbigeoSelector;
class UbigeosApi;
template <typename T>
class ModuleSheet;

// How the freight-rate sheet closed.
enum class FleteSheetAction { created, updated, precioUpdated, deleted, duplicateAbrirEdicion, cancelled };

struct FleteSheetResult
{
    FleteSheetAction action = FleteSheetAction::cancelled;
    // "updated" and "precioUpdated": the rate as reloaded (or as given to the sheet).
    std::optional<Flete> flete;
    // "duplicateAbrirEdicion": the existing active rate.
    std::optional<qint64> idFleteExistente;
    // "precioUpdated": the amounts before and after.
    std::optional<Decimal> montoAnterior;
    std::optional<Decimal> montoNuevo;
};

// The form that creates a freight rate (customer, origin and destination,
// rate type, price with IGV) or, for an existing rate, changes its price as a
// new version or sends it to the bin. Customer, route, type and currency of an
// existing rate are shown but never change.
class FleteSheet : public RegisterSheetForm
{
    Q_OBJECT
public:
    FleteSheet(FletesController &fletes, ClientesController &clientes, UbigeosApi &ubigeos, std::optional<Flete> flete,
               ModuleSheet<FleteSheetResult> &sheet, QWidget *parent = nullptr);

    QComboBox *clienteBox() const { return m_cliente; }
    UbigeoSelector *origenSelector() const { return m_origen; }
    UbigeoSelector *destinoSelector() const { return m_destino; }
    QLineEdit *origenPlace() const { return m_origenPlace; }
    QLineEdit *destinoPlace() const { return m_destinoPlace; }
    QLineEdit *montoField() const { return m_monto; }
    KorvanMoneyField *montoDecoration() const { return m_montoField; }
    QList<ModuleMasterChoiceChip *> tarifaChips() const { return m_chips; }
    const QString &tipoTarifa() const { return m_tipo; }
    const QString &moneda() const { return m_moneda; }
    // The banner's text; none while it is hidden.
    std::optional<QString> errorText() const { return m_error; }
    QString clienteMessage() const;
    QString montoMessage() const;
    // The amount label for a rate type ("Precio por viaje (con IGV) *", …).
    static QString montoLabel(const QString &tipoTarifa);
    // An amount as the field shows it at first: the shortest decimal text,
    // whole numbers with ".0" ("350.0", "12.5").
    static QString montoText(Decimal amount);

    // Deadline of each ubigeo request of the sheet.
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_requestTimeout = timeout; }

protected:
    void showEvent(QShowEvent *event) override;
    bool checkBeforeSave() override;
    QCoro::Task<void> writeRecord() override;
    void showSaveError(const QString &message) override;
    QString saveFailureText(const std::exception_ptr &error) const override;
    QCoro::Task<void> deactivateRecord() override;
    void closeAsDeleted() override;
    QString trashConfirmMessage() const override;
    void showTrashFailure(const std::exception_ptr &error) override;

private:
    QCoro::Task<void> start();
    QCoro::Task<std::optional<UbigeoPick>> loadPick(qint64 idUbigeo, QString lugar);
    QCoro::Task<void> writeNew(FleteNuevo nuevo);
    QCoro::Task<void> writeEdit(Decimal amount);
    void fillClientes();
    void setTipo(const QString &code);
    void setError(const std::optional<QString> &text);
    void applyCurrency();

    FletesController &m_fletes;
    ClientesController &m_clientes;
    UbigeosApi &m_ubigeos;
    std::optional<Flete> m_flete;
    ModuleSheet<FleteSheetResult> &m_sheet;
    std::chrono::milliseconds m_requestTimeout{60000};

    std::optional<qint64> m_idCliente;
    std::optional<qint64> m_idOrigen;
    std::optional<qint64> m_idDestino;
    QString m_tipo = QStringLiteral("viaje");
    QString m_moneda = QStringLiteral("PEN");
    std::optional<Decimal> m_montoAnterior;
    std::optional<QString> m_error;
    bool m_started = false;
    bool m_clientesFilled = false;
    quint64 m_clientesGeneration = 0;

    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QComboBox *m_cliente = nullptr;
    KorvanLabeledField *m_clienteField = nullptr;
    UbigeoSelector *m_origen = nullptr;
    UbigeoSelector *m_destino = nullptr;
    QLineEdit *m_origenPlace = nullptr;
    QLineEdit *m_destinoPlace = nullptr;
    QList<ModuleMasterChoiceChip *> m_chips;
    QLineEdit *m_monto = nullptr;
    KorvanMoneyField *m_montoField = nullptr;
};

// Opens the freight-rate sheet over `context` (none: a new rate) and calls
// `done` with how it closed (none when cancelled or dismissed). Returns at once.
ModuleSheet<FleteSheetResult> *openFleteSheet(QWidget *context, FletesController &fletes, ClientesController &clientes,
                                              UbigeosApi &ubigeos, std::optional<Flete> flete,
                                              std::function<void(std::optional<FleteSheetResult>)> done);

// Asks whether to open the existing rate a new one duplicates: true for
// "Abrir flete", false for "Cancelar", none when dismissed.
QCoro::Task<std::optional<bool>> showFleteDuplicadoDialog(QWidget *context, qint64 idFleteExistente);
