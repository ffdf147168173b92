#pragma once

#include "features/finance/models/cuenta_bancaria.h"
#include "features/modules/proveedores/models/proveedor.h"
#include "features/registers/ui/register_sheet_form.h"
#include "features/general/tercero_sheet_result.h"

#include <QList>

#include <functional>
#include <optional>

class CircularProgressIndicator;
class ProveedoresController;
class ProveedoresRepository;
class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QStringListModel;
class QVBoxLayout;
class RegisterCommercialFields;
template <typename T>
class ModuleSheet;

// The form that creates, edits or bins a supplier: RUC with its lookup,
// commercial data, contact, and the bank accounts (kept in the sheet and sent
// after the create for a new supplier; listed, added and deleted at once for
// an existing one).
class ProveedorSheetForm : public RegisterSheetForm
{
    Q_OBJECT
public:
    ProveedorSheetForm(ProveedoresController &controller, ProveedoresRepository &repository,
                       std::optional<Proveedor> proveedor, ModuleSheet<TerceroSheetResult> &sheet,
                       QWidget *parent = nullptr);
    ~ProveedorSheetForm() override;

    static inline const QStringList bancos{
        QStringLiteral("BCP"),          QStringLiteral("BBVA Perú"),       QStringLiteral("Interbank"),
        QStringLiteral("Scotiabank Perú"), QStringLiteral("BanBif"),       QStringLiteral("Banco Pichincha"),
        QStringLiteral("Caja Arequipa"), QStringLiteral("MiBanco"),        QStringLiteral("Banco de la Nación")};
    static inline const QStringList tiposCuenta{QStringLiteral("corriente"), QStringLiteral("ahorro"),
                                                QStringLiteral("interbancaria"), QStringLiteral("Detracciones")};
    static inline const QStringList monedas{QStringLiteral("PEN"), QStringLiteral("USD"), QStringLiteral("EUR")};

    // The banks the bank field offers for a text: all of them while it is
    // blank, else those whose lower-cased name holds it lower-cased.
    static QStringList bancoOptions(const QString &text);
    // The line under a bank on its card: type · number · currency.
    static QString cuentaLinea(const QString &tipo, const std::optional<QString> &numero, const QString &moneda);

    QLineEdit *razonSocialField() const;
    QLineEdit *nombreComercialField() const;
    QLineEdit *direccionField() const;
    QLineEdit *telefonoField() const;
    QLineEdit *emailField() const;
    std::optional<QString> emailMessage() const;

    // Accounts.
    const QList<CuentaProveedorInput> &pendingCuentas() const { return m_pending; }
    const QList<CuentaBancaria> &storedCuentas() const { return m_stored; }
    bool cuentasLoading() const { return m_cuentasLoading; }
    const std::optional<QString> &cuentasMessage() const { return m_cuentasMessage; }
    // The note over the accounts ("" when none shows).
    QString cuentasNote() const;
    bool cuentaFormOpen() const { return m_formOpen; }
    QPushButton *cuentaFormToggle() const { return m_toggleForm; }
    QLineEdit *bancoField() const { return m_banco; }
    QStringListModel *bancoOptionsModel() const { return m_bancoModel; }
    QComboBox *tipoBox() const { return m_tipo; }
    QComboBox *monedaBox() const { return m_moneda; }
    QLineEdit *numeroField() const { return m_numero; }
    QLineEdit *cciField() const { return m_cci; }
    QPushButton *addCuentaButton() const { return m_addCuenta; }
    QPushButton *retryCuentasButton() const { return m_retry; }
    // The delete (stored) or remove (pending) button of each card, in order.
    QList<QToolButton *> cuentaDeleteButtons() const;
    // The spinner, the failure or the cards: which one the section shows.
    enum class CuentasView { spinner, error, body };
    CuentasView cuentasView() const;

    QCoro::Task<void> loadCuentas();
    QCoro::Task<void> addCuenta();
    QCoro::Task<void> deleteCuenta(int index);
    void removePending(int index);
    void setCuentaFormOpen(bool open);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool checkBeforeSave() override;
    QCoro::Task<void> writeRecord() override;
    void showSaveError(const QString &message) override;
    QCoro::Task<void> deactivateRecord() override;
    void closeAsDeleted() override;
    QCoro::Task<bool> lookupAndApplyRuc(QString ruc) override;
    std::optional<QString> rucLookupError() const override;

private:
    QWidget *buildCuentasSection();
    QWidget *buildCuentaForm();
    QWidget *cuentaCard(const QString &banco, const QString &linea, bool stored, int index);
    void syncCuentas();
    // One change of the stored accounts with the section busy meanwhile;
    // false when it failed (an error toast says why) or the sheet went.
    QCoro::Task<bool> changeCuentas(QCoro::Task<void> change);
    void offerBancos();

    ProveedoresController &m_controller;
    ProveedoresRepository &m_repository;
    std::optional<Proveedor> m_proveedor;
    ModuleSheet<TerceroSheetResult> &m_sheet;

    RegisterCommercialFields *m_fields;

    QList<CuentaBancaria> m_stored;
    bool m_cuentasLoading = false;
    std::optional<QString> m_cuentasMessage;
    QList<CuentaProveedorInput> m_pending;
    bool m_formOpen = false;
    bool m_started = false;

    QLabel *m_note = nullptr;
    QWidget *m_spinnerBox = nullptr;
    QWidget *m_errorBox = nullptr;
    QLabel *m_errorText = nullptr;
    QPushButton *m_retry = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QList<QWidget *> m_cardWidgets;
    QPushButton *m_toggleForm = nullptr;
    QWidget *m_form = nullptr;
    QLineEdit *m_banco = nullptr;
    QStringListModel *m_bancoModel = nullptr;
    QCompleter *m_bancoCompleter = nullptr;
    QComboBox *m_tipo = nullptr;
    QComboBox *m_moneda = nullptr;
    QLineEdit *m_numero = nullptr;
    QLineEdit *m_cci = nullptr;
    QPushButton *m_addCuenta = nullptr;
};

// Opens the supplier sheet over `context` and calls `done` with how it closed
// (none when cancelled or dismissed). Returns at once.
ModuleSheet<TerceroSheetResult> *showProveedorSheet(QWidget *context, ProveedoresController &controller,
                                                    ProveedoresRepository &repository,
                                                    std::optional<Proveedor> proveedor,
                                                    std::function<void(std::optional<TerceroSheetResult>)> done);
