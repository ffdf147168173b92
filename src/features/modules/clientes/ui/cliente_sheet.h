#pragma once

#include "features/modules/clientes/models/cliente.h"
#include "features/modules/shared/registers/ui/register_sheet_frame.h"
#include "features/shared/terceros/tercero_sheet_result.h"

#include <QTimer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <variant>

class ClientesController;
class KorvanLabeledField;
class ModuleMasterSheetSaveButton;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class CircularProgressIndicator;
class UbigeosApi;
template <typename T>
class ModuleSheet;

// A saved customer and whether it was created (true) or updated.
struct ClienteSheetSaved
{
    Cliente cliente;
    bool isNew = false;
};
// How the customer sheet closed: saved, or sent to the bin (TerceroSheetResult::deleted).
using ClienteSheetOutcome = std::variant<ClienteSheetSaved, TerceroSheetResult>;

// The form that creates, edits or bins a customer: RUC with its lookup,
// commercial data, location from the ubigeo catalogue, contact.
class ClienteSheetForm : public RegisterSheetFrame
{
    Q_OBJECT
public:
    ClienteSheetForm(ClientesController &controller, UbigeosApi &ubigeos, std::optional<Cliente> cliente,
                     ModuleSheet<ClienteSheetOutcome> &sheet, QWidget *parent = nullptr);
    ~ClienteSheetForm() override;

    QLineEdit *rucField() const { return m_ruc; }
    QLineEdit *razonSocialField() const { return m_razon; }
    QLineEdit *nombreComercialField() const { return m_comercial; }
    QLineEdit *direccionField() const { return m_direccion; }
    QLineEdit *telefonoField() const { return m_telefono; }
    QLineEdit *emailField() const { return m_email; }
    QComboBox *departamentoBox() const { return m_dpto; }
    QComboBox *provinciaBox() const { return m_prov; }
    QComboBox *distritoBox() const { return m_dist; }
    QToolButton *consultarRucButton() const { return m_consultar; }
    std::optional<QString> rucMessage() const;
    std::optional<QString> emailMessage() const;
    const std::optional<QString> &chosenDepartamento() const { return m_chosenDep; }
    const std::optional<QString> &chosenProvincia() const { return m_chosenProv; }
    const std::optional<QString> &chosenDistrito() const { return m_chosenDist; }

    // The RUC field's pause before an automatic lookup.
    void setLookupDebounceMs(int ms) { m_debounce.setInterval(ms); }

    QCoro::Task<void> save();
    QCoro::Task<void> sendToTrash();
    QCoro::Task<void> lookupRuc(bool manual);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct OptionList
    {
        QStringList names;
        bool loading = false;
    };

    QCoro::Task<void> start();
    QCoro::Task<void> loadDepartamentos();
    QCoro::Task<void> loadProvincias(QString departamento);
    QCoro::Task<void> loadDistritos(QString departamento, QString provincia);
    QCoro::Task<void> chooseAndLoad(QString departamento, QString provincia, QString distrito);
    QCoro::Task<void> hydrateLocation();
    // Chooses the ubigeo of a six-digit code; false when the code or its lookup gives none.
    QCoro::Task<bool> chooseFromCode(QString code);
    QCoro::Task<void> applyRucLocation(RucLookupResult reply);
    QCoro::Task<std::optional<ClienteUbicacionInput>> resolveLocation();

    void onRucEdited();
    void onDebounce();
    void chooseDepartamento(const QString &name);
    void chooseProvincia(const QString &name);
    void syncLists();
    void syncRucTrailing();
    void setSaving(bool saving) override;
    void setRucMessage(const std::optional<QString> &message);
    void setEmailMessage(const std::optional<QString> &message);

    ClientesController &m_controller;
    UbigeosApi &m_ubigeos;
    std::optional<Cliente> m_cliente;
    ModuleSheet<ClienteSheetOutcome> &m_sheet;

    QLineEdit *m_ruc;
    QLineEdit *m_razon;
    QLineEdit *m_comercial;
    QLineEdit *m_direccion;
    QLineEdit *m_telefono;
    QLineEdit *m_email;
    KorvanLabeledField *m_rucField = nullptr;
    KorvanLabeledField *m_emailField = nullptr;
    QComboBox *m_dpto;
    QComboBox *m_prov;
    QComboBox *m_dist;
    CircularProgressIndicator *m_dptoSpinner = nullptr;
    CircularProgressIndicator *m_provSpinner = nullptr;
    CircularProgressIndicator *m_distSpinner = nullptr;
    QToolButton *m_consultar;
    CircularProgressIndicator *m_rucSpinner;

    OptionList m_dptos;
    OptionList m_provs;
    OptionList m_dists;
    std::optional<QString> m_chosenDep;
    std::optional<QString> m_chosenProv;
    std::optional<QString> m_chosenDist;
    std::optional<QString> m_lastAutoRuc;
    QTimer m_debounce;
    bool m_saveRunning = false;
    bool m_started = false;
};

// Opens the customer sheet over `context` and calls `done` with how it closed
// (none when cancelled or dismissed). Returns at once.
ModuleSheet<ClienteSheetOutcome> *openClienteSheet(QWidget *context, ClientesController &controller, UbigeosApi &ubigeos,
                                                  std::optional<Cliente> cliente,
                                                  std::function<void(std::optional<ClienteSheetOutcome>)> done);
