#pragma once

#include "core/api/issue_once.h"
#include "core/formatting/decimal.h"
#include "features/finance/models/cuenta_bancaria.h"
#include "features/modules/caja_bancos/models/transferencia_interna_caja.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class CajaBancosController;

// The transfer sheet's state: origin and destination accounts (told apart by
// their ledger id), date, amount and note, and the save, which goes through
// the issue-once routine: after a lost answer it looks, over the origin's
// transfers of that month, for the new transfer before saying it was stored.
class TransferenciaForm : public QObject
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

    explicit TransferenciaForm(CajaBancosController &controller, QObject *parent = nullptr);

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
    void setFecha(QDate fecha) { m_fecha = fecha; }
    void setMontoTexto(const QString &texto) { m_montoTexto = texto; }
    void setNota(const QString &nota) { m_nota = nota; }
    // "Obligatorio" or "Monto inválido"; none when the amount reads.
    std::optional<QString> errorMonto() const;
    std::optional<Decimal> monto() const;

    bool guardando() const { return m_guardando; }
    // Unknown after a lost answer: the action stays closed until a look-up knows.
    bool bloqueado() const { return m_bloqueado; }
    // A registered transfer is never sent again from the same form.
    bool puedeGuardar() const { return !m_guardando && !m_bloqueado && !m_registrada && m_destino.has_value(); }
    bool puedeComprobar() const { return !m_guardando && m_bloqueado && m_comprobar; }
    // What the sheet shows while it looks for the transfer.
    const QString &comprobando() const { return m_comprobando; }

    // The form's checks first ("Selecciona una cuenta de destino válida.",
    // "Indica un monto mayor a cero."), then the save; never throws.
    QCoro::Task<Resultado> guardar();
    // One more look-up after an unknown end.
    QCoro::Task<Resultado> comprobarDeNuevo();

signals:
    void changed();

private:
    QList<CuentaBancaria> activas() const;
    Resultado terminar(const IssueResult<TransferenciaInternaLine> &r);

    CajaBancosController &m_controller;
    std::optional<CuentaBancaria> m_origen;
    std::optional<CuentaBancaria> m_destino;
    QDate m_fecha;
    QString m_montoTexto;
    QString m_nota;
    bool m_guardando = false;
    bool m_bloqueado = false;
    bool m_registrada = false;
    QString m_comprobando;
    std::function<QCoro::Task<IssueResult<TransferenciaInternaLine>>(const QObject *)> m_comprobar;
};
