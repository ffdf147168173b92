#pragma once

#include "features/modules/cobros/models/cobro.h"
#include "features/modules/finanzas/cobros_listado.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CobrosMiniaturasVoucher;

// What the collections card lists, wide table and Por servicio grid ask of
// the screen that hosts them. The screen owns selection, expansion, opening
// of sheets and loads; the views only paint rows and forward taps here.
// Every call runs on the interface thread.
class CobrosVistaHost
{
public:
    virtual ~CobrosVistaHost() = default;

    // The listing's view and Cobrado mode.
    virtual CobrosVista vistaListado() const = 0;
    virtual bool cobradoPorServicio() const = 0;

    // Selection rules of the screen, per row.
    virtual bool itemEstaSeleccionado(const CobrosListadoItem &item) const = 0;
    virtual bool itemPuedeSeleccionarseParaCobro(const CobrosListadoItem &item) const = 0;
    virtual bool itemPuedeSeleccionarseParaConfirmar(const CobrosListadoItem &item) const = 0;
    // A service with an active pago total and more than 0.02 left to collect.
    virtual bool itemMuestraCheckboxDesactivadoPagoTotal(const CobrosListadoItem &item) const = 0;

    // Toggles; a refusal is the screen's to show. The views read the
    // selection again after the call returns.
    virtual void toggleSeleccionDesdeItem(const CobrosListadoItem &item, bool seleccionado) = 0;
    virtual void toggleSeleccionBorradorDesdeItem(const CobrosListadoItem &item, bool seleccionado) = 0;

    // Opening a collection: a draft to continue, a confirmed one read-only.
    virtual void openBorradorDesdeCobro(const Cobro &cobro) = 0;
    virtual void openDetalleCobroConfirmado(const Cobro &cobro) = 0;
    // The tap that consults the row's confirmed collection; empty for any other row.
    virtual std::function<void()> onTapAbrirConsultaCobroConfirmadoDesdeItem(const CobrosListadoItem &item) = 0;

    // Expanded service groups of the Cobrado view, by group key. The views
    // read the set again after a toggle returns.
    virtual const QSet<QString> &gruposCobradoExpandidos() const = 0;
    virtual void toggleGrupoCobradoExpandido(const QString &clave) = 0;

    // A full reload (accounts, services, collections).
    virtual void refreshAll() = 0;

    // Vouchers: the collections of the chosen period (the controller's
    // `cobros`), their download, and the group thumbnails kept per login
    // and organisation.
    virtual const QList<Cobro> &cobrosPeriodo() const = 0;
    virtual QCoro::Task<std::optional<QByteArray>> downloadVoucherCobro(QString referencia,
                                                                        std::optional<qint64> idCobro,
                                                                        std::optional<QString> nombre) = 0;
    virtual CobrosMiniaturasVoucher &miniaturasVoucher() = 0;

    // A dialog (the voucher documents) opens over the screen or closes.
    virtual void setCubiertoPorDialogo(bool cubierto) = 0;
    // The error toast.
    virtual void mostrarError(const QString &texto) = 0;

    // Either selection applies to the row (the table's tick box).
    bool itemPermiteCheckboxCobrosTabla(const CobrosListadoItem &item) const
    {
        return itemPuedeSeleccionarseParaConfirmar(item) || itemPuedeSeleccionarseParaCobro(item);
    }
    // The table's tick box: the row's draft when it may be confirmed, else its service.
    void toggleSeleccionItemCobrosTabla(const CobrosListadoItem &item, bool seleccionado)
    {
        if (itemPuedeSeleccionarseParaConfirmar(item))
            toggleSeleccionBorradorDesdeItem(item, seleccionado);
        else if (itemPuedeSeleccionarseParaCobro(item))
            toggleSeleccionDesdeItem(item, seleccionado);
    }
};
