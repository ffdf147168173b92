#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/general/form_state.h"
#include "features/modules/reportes/models/devolucion_isc_reporte.h"

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class EmpresaRepository;

// What the PDF confirmation dialog closes with: the chosen deposit account's
// texts, the company's contact line and, in the subsidy twin, whether the
// voucher PDFs go at the end.
struct ConfirmExportPdf
{
    QString banco;
    QString tipoCuenta;
    QString numeroCuenta;
    QString cci;
    QString titular;
    QString contacto;
    bool anexar = true;

    static ConfirmExportPdf fromCuenta(const CuentaBancaria &cuenta, const QString &contacto, bool anexar = true);
};

// The figures the dialog's chips show: the eligible lines' refund, gallons and count.
struct ConfirmExportPdfChips
{
    Decimal monto;
    QString galones;  // "12.50 gal"
    QString facturas; // "1 factura", "0 facturas"
};
ConfirmExportPdfChips confirmExportPdfChips(const QList<SubsidioDieselLinea> &lineas);
// Distinct stored files above 0 among every line (eligible or not).
int adjuntosDisponibles(const QList<SubsidioDieselLinea> &lineas);

// The deposit account proposed: the first PEN account with a number or a
// CCI, else the first one; none without accounts.
std::optional<CuentaBancaria> cuentaPropuesta(const QList<CuentaBancaria> &cuentas);
// The contact line: e-mail and telephone, trimmed, the empty ones left out, joined with " · ".
QString contactoEmpresa(const std::optional<QString> &email, const std::optional<QString> &telefono);

// The dialog's choices without widgets: the company's operative accounts and
// contact line as loaded, the chosen account and the attachments switch. The
// view binds to it and redraws on changed().
class ConfirmExportPdfForm : public QObject
{
    Q_OBJECT
public:
    // `nAdjuntos` is what the subsidy twin may attach (0 in the ISC dialog).
    ConfirmExportPdfForm(EmpresaRepository *empresa, int nAdjuntos = 0, QObject *parent = nullptr);

    bool cargando() const { return m_busy.loading(); }
    const std::optional<QString> &error() const { return m_error; }
    const QList<CuentaBancaria> &cuentas() const { return m_cuentas; }
    const std::optional<CuentaBancaria> &cuentaSel() const { return m_cuentaSel; }
    const QString &contacto() const { return m_contacto; }
    bool anexar() const { return m_anexar; }
    int nAdjuntosDisponibles() const { return m_nAdjuntos; }
    bool anexarEditable() const { return m_nAdjuntos >= 1; }

    // Loads the accounts, then the contact line; again on each call. A call
    // while one runs does nothing.
    QCoro::Task<void> cargar();
    // The account with that id (none when no account has it).
    void elegirCuenta(qint64 idCuenta);
    void setAnexar(bool on);
    bool puedeConfirmar() const;
    std::optional<ConfirmExportPdf> confirmar() const;

signals:
    void changed();

private:
    EmpresaRepository *m_empresa;
    FormBusy m_busy{FormStage::loading};
    bool m_corriendo = false;
    std::optional<QString> m_error;
    QList<CuentaBancaria> m_cuentas;
    std::optional<CuentaBancaria> m_cuentaSel;
    QString m_contacto;
    int m_nAdjuntos = 0;
    bool m_anexar = true;
};
