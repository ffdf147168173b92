#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/models/gasto_pendiente.h"
#include "features/modules/comprobantes/models/comprobante_grupo_agrupacion.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QPushButton;
class QToolButton;
class QVBoxLayout;

// The free-grouping dialog: a pool of the payment's expenses and the
// vouchers being built; a tap on a pooled expense puts it in the active
// voucher. Voucher numbers are never renumbered. Nothing reaches the sheet
// until "Confirmar".
class AgrupacionLibreComprobantesModal : public QDialog
{
    Q_OBJECT
public:
    struct Comprobante
    {
        qint64 grupo = 1;
        QList<qint64> idsGasto;
    };

    AgrupacionLibreComprobantesModal(QList<GastoPendiente> gastos,
                                     const std::optional<QList<ComprobanteGrupoAgrupacion>> &gruposIniciales,
                                     std::function<Decimal(qint64)> montoPorGasto, QWidget *parent = nullptr);

    // The new plan, or none when closed or cancelled. Awaited, never exec()ed.
    static QCoro::Task<std::optional<QList<ComprobanteGrupoAgrupacion>>>
    show(QWidget *context, QList<GastoPendiente> gastos, std::optional<QList<ComprobanteGrupoAgrupacion>> gruposIniciales,
         std::function<Decimal(qint64)> montoPorGasto);

    // The dialog's operations; each rebuilds it.
    void asignarAComprobanteActivo(qint64 idGasto);
    void devolverABolsa(qint64 idGasto);
    void crearComprobante();
    void eliminarComprobante(qint64 grupo);
    bool puedeConfirmar() const;
    void confirmar();

    // The pool in ascending id order.
    QList<qint64> bolsa() const;
    const QList<Comprobante> &comprobantes() const { return m_comprobantes; }
    std::optional<qint64> grupoActivo() const { return m_grupoActivo; }
    const std::optional<QList<ComprobanteGrupoAgrupacion>> &resultado() const { return m_resultado; }
    Decimal subtotalComprobante(const Comprobante &c) const;

    QPushButton *confirmarButton() const { return m_confirmar; }
    QPushButton *cancelarButton() const { return m_cancelar; }
    QPushButton *agregarButton() const { return m_agregar; }
    QToolButton *cerrarButton() const { return m_cerrar; }

private:
    void reconstruir();
    QWidget *tileGasto(const GastoPendiente &g, const QString &icono, std::function<void()> accion, bool compacto);
    QWidget *contenedorComprobante(const Comprobante &c);
    const GastoPendiente *gastoDeId(qint64 id) const;
    QString moneda() const;

    QList<GastoPendiente> m_gastos;
    std::function<Decimal(qint64)> m_monto;
    QSet<qint64> m_bolsa;
    QList<Comprobante> m_comprobantes;
    std::optional<qint64> m_grupoActivo;
    std::optional<QList<ComprobanteGrupoAgrupacion>> m_resultado;

    QVBoxLayout *m_bolsaLista = nullptr;
    QVBoxLayout *m_comprobantesLista = nullptr;
    QPushButton *m_confirmar = nullptr;
    QPushButton *m_cancelar = nullptr;
    QPushButton *m_agregar = nullptr;
    QToolButton *m_cerrar = nullptr;
};
