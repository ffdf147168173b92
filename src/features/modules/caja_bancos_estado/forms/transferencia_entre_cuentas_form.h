#pragma once

#include "core/api/issue_once.h"
#include "core/formatting/decimal.h"
#include "features/general/form_state.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/modules/caja_bancos/models/transferencia_interna_caja.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class CajaBancosController;

// The fields whose problems the sheet shows: the destination ("Selecciona una
// cuenta de destino válida.") and the amount ("Obligatorio", "Monto inválido",
// "Indica un monto mayor a cero.").
enum class TransferenciaCampo { destino, monto };
using TransferenciaChecks = FieldChecks<TransferenciaCampo>;

// The transfer sheet's state: origin and destination accounts (told apart by
// their ledger id), date, amount and note, their checks, one busy mark, and
// the save, which goes through the issue-once routine: after a lost answer it
// looks, over the origin's transfers of that month, for the new transfer
// before saying it was stored.
class TransferenciaEntreCuentasForm : public QObject
{
    Q_OBJECT
public:
    // The four ways a save ends, as the sheet shows them.
    struct Resultado
    {
        IssueEnd fin = IssueEnd::unknown;
        QString mensaje;
        // False when the form's own checks stopped it before anything was sent.
        bool enviado = true;
    };

    explicit TransferenciaEntreCuentasForm(CajaBancosController &controller, QObject *parent = nullptr);

    // Its instrument when at least 1, else its own id (even below 1).
    static qint64 idLibro(const CuentaBancaria &cuenta);
    // "BCP · PEN"; the currency alone without a bank.
    static QString etiquetaCuenta(const CuentaBancaria &cuenta);
    static QString etiquetaMonto(const CuentaBancaria &cuenta);

    QList<CuentaBancaria> origenes() const;
    QList<CuentaBancaria> destinos() const;
    const std::optional<CuentaBancaria> &origen() const { return m_origen; }
    const std::optional<CuentaBancaria> &destino() const { return m_destino; }
    // "No hay otra cuenta activa en USD." when the origin has no destination.
    std::optional<QString> avisoSinDestino() const;
    void setOrigen(qint64 idLibro);
    void setDestino(qint64 idLibro);
    // The destination follows a reloaded account list.
    void sincronizar();

    QDate fecha() const { return m_fecha; }
    // The picker's range: 1 January 2000 to 1 January 2100.
    static QDate fechaMinima() { return QDate(2000, 1, 1); }
    static QDate fechaMaxima() { return QDate(2100, 1, 1); }
    // Kept inside the picker's range; tells the sheet.
    void setFecha(QDate fecha);
    // "20/03/2025", as the date button shows it.
    QString fechaTexto() const;
    void setMontoTexto(const QString &texto);
    const QString &montoTexto() const { return m_montoTexto; }
    void setNota(const QString &nota) { m_nota = nota; }
    const QString &nota() const { return m_nota; }
    // "Obligatorio" or "Monto inválido"; none when the amount reads.
    std::optional<QString> errorMonto() const;
    std::optional<Decimal> monto() const;

    // The problems found by the last save that stopped before sending (the
    // amount's is cleared as it is typed again).
    const TransferenciaChecks &checks() const { return m_checks; }
    // The amount first (as the field shows it), then the destination over the
    // accounts as they are now, then an amount above zero.
    TransferenciaChecks validar() const;

    const FormBusy &busy() const { return m_busy; }
    // Saving, or looking again after an unknown end: every control that could
    // change the transfer is closed and the sheet cannot be dismissed.
    bool guardando() const { return m_busy.writing(); }
    // Unknown after a lost answer: the action stays closed until a look-up knows.
    bool bloqueado() const { return m_bloqueado; }
    // A registered transfer is never sent again from the same form.
    bool puedeGuardar() const { return !m_busy.busy() && !m_bloqueado && !m_registrada && m_destino.has_value(); }
    bool puedeComprobar() const { return !m_busy.busy() && m_bloqueado && m_comprobar; }
    // What the sheet shows while it looks for the transfer.
    const QString &comprobando() const { return m_comprobando; }

    // validar() first (nothing is sent while it finds a problem), then the
    // save; never throws but for a cancelled login.
    QCoro::Task<Resultado> guardar();
    // One more look-up after an unknown end.
    QCoro::Task<Resultado> comprobarDeNuevo();

signals:
    void changed();
    // True when a write starts, false when it ends: the sheet's saving signal.
    void writingChanged(bool writing);

private:
    QList<CuentaBancaria> activas() const;
    std::optional<CuentaBancaria> destinoVigente() const;
    void setBusy(FormStage stage, bool on);
    Resultado terminar(const IssueResult<TransferenciaInternaLine> &r);

    CajaBancosController &m_controller;
    std::optional<CuentaBancaria> m_origen;
    std::optional<CuentaBancaria> m_destino;
    QDate m_fecha;
    QString m_montoTexto;
    QString m_nota;
    TransferenciaChecks m_checks;
    FormBusy m_busy;
    bool m_bloqueado = false;
    bool m_registrada = false;
    QString m_comprobando;
    std::function<QCoro::Task<IssueResult<TransferenciaInternaLine>>(const QObject *)> m_comprobar;
};
