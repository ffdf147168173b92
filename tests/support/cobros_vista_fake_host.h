/*
 * Stands in for the screen behind the collections views. A test sets the public fields, the views
 * read them through the overrides, and the actions they trigger come back as text in lists that
 * the test compares. Toggles also change the selection and expansion sets, so a view that asks
 * again sees the new state. The free functions build the rows and groups to show, starting from
 * JSON text.
 */
#pragma once

#include "features/modules/cobros/models/cobros_listado_montos.h"
#include "features/modules/finanzas/ui/cobros_presentacion.h"
#include "features/modules/finanzas/ui/cobros_vista_host.h"
#include "features/modules/finanzas/ui/cobros_vouchers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace test_support {

// A screen for the collections views: the selection rules reduced to what
// the views ask, and every call recorded in order.
class FakeCobrosHost : public CobrosVistaHost
{
public:
    CobrosVista vista = CobrosVista::porCobrar;
    bool porServicio = false;
    // Holds idServicio values, while borradores holds idCobro values; they are kept apart because
    // the same number can occur in both.
    QSet<qint64> servicios;
    QSet<qint64> borradores;
    QSet<QString> expandidos;
    // Services with an active pago total.
    QSet<qint64> pagoTotal;
    QList<Cobro> periodo;
    QStringList llamadas;
    QStringList errores;
    // The number of cover calls not yet matched by an uncover call, so it is back at 0 when the
    // calls balance.
    int cubierto = 0;
    // Bytes by file reference; a reference named "falla" throws.
    QHash<QString, QByteArray> archivos;
    QStringList descargas;
    CobrosMiniaturasVoucher miniaturas;

    CobrosVista vistaListado() const override { return vista; }
    bool cobradoPorServicio() const override { return porServicio; }
    bool itemEstaSeleccionado(const CobrosListadoItem &item) const override
    {
        // A row without a cobro is looked up by its service, even in the Cobrado view.
        if (vista == CobrosVista::cobrado && item.cobro)
            return borradores.contains(item.cobro->idCobro);
        return item.pendiente && servicios.contains(item.pendiente->idServicio);
    }
    bool itemPuedeSeleccionarseParaCobro(const CobrosListadoItem &item) const override
    {
        if (vista == CobrosVista::cobrado || !item.pendiente || pagoTotal.contains(item.pendiente->idServicio))
            return false;
        // A total of up to 200 can be selected whatever is pending. A total of 500 can be selected
        // with 300 pending, but not with exactly 200.
        return item.pendiente->montoTotal <= Decimal::fromUnits(200) || item.pendienteMonto() > Decimal::fromUnits(200);
    }
    bool itemPuedeSeleccionarseParaConfirmar(const CobrosListadoItem &item) const override
    {
        // Only a draft that carries an idServicio can be confirmed, and only in the Cobrado view.
        return vista == CobrosVista::cobrado && item.cobro && cobros_presentacion::esBorrador(*item.cobro)
               && item.cobro->idServicio;
    }
    bool itemMuestraCheckboxDesactivadoPagoTotal(const CobrosListadoItem &item) const override
    {
        // An active pago total blocks selection, but the disabled box shows only above 200
        // pending: with 150 pending the row gets neither kind of box.
        return item.pendiente && pagoTotal.contains(item.pendiente->idServicio)
               && item.pendienteMonto() > Decimal::fromUnits(200);
    }
    void toggleSeleccionDesdeItem(const CobrosListadoItem &item, bool on) override
    {
        // The row must have a pendiente; it is read without a test.
        const qint64 id = item.pendiente->idServicio;
        llamadas << QStringLiteral("servicio %1 %2").arg(id).arg(on ? "on" : "off");
        // insert() and remove() return different types, so both are cast to void to fit one
        // conditional expression.
        on ? void(servicios.insert(id)) : void(servicios.remove(id));
    }
    void toggleSeleccionBorradorDesdeItem(const CobrosListadoItem &item, bool on) override
    {
        const qint64 id = item.cobro->idCobro;
        llamadas << QStringLiteral("borrador %1 %2").arg(id).arg(on ? "on" : "off");
        on ? void(borradores.insert(id)) : void(borradores.remove(id));
    }
    void openBorradorDesdeCobro(const Cobro &c) override { llamadas << QStringLiteral("abrir borrador %1").arg(c.idCobro); }
    void openDetalleCobroConfirmado(const Cobro &c) override
    {
        llamadas << QStringLiteral("consultar %1").arg(c.idCobro);
    }
    // An empty function tells the view that the row has nothing to open.
    std::function<void()> onTapAbrirConsultaCobroConfirmadoDesdeItem(const CobrosListadoItem &item) override
    {
        if (!cobros_presentacion::esConsultaSoloLectura(item))
            return {};
        // The callback keeps its own copy of the cobro, so it may outlive the row, but not this
        // host.
        const Cobro c = *item.cobro;
        return [this, c] { openDetalleCobroConfirmado(c); };
    }
    const QSet<QString> &gruposCobradoExpandidos() const override { return expandidos; }
    void toggleGrupoCobradoExpandido(const QString &clave) override
    {
        llamadas << QStringLiteral("grupo ") + clave;
        expandidos.contains(clave) ? void(expandidos.remove(clave)) : void(expandidos.insert(clave));
    }
    void refreshAll() override { llamadas << QStringLiteral("refreshAll"); }
    const QList<Cobro> &cobrosPeriodo() const override { return periodo; }
    QCoro::Task<std::optional<QByteArray>> downloadVoucherCobro(QString referencia, std::optional<qint64> idCobro,
                                                                std::optional<QString>) override
    {
        // Logged before the lookup, so failed and missing downloads are listed too. A call without
        // an id ends in "@-1".
        descargas << QStringLiteral("%1@%2").arg(referencia).arg(idCobro.value_or(-1));
        // Thrown inside the coroutine, so the caller meets it when awaiting the task, not when
        // making the call.
        if (referencia == QLatin1String("falla"))
            throw std::runtime_error("sin red");
        // An unknown reference gives no value, which differs from a known file with empty bytes.
        if (!archivos.contains(referencia))
            co_return std::nullopt;
        co_return archivos.value(referencia);
    }
    CobrosMiniaturasVoucher &miniaturasVoucher() override { return miniaturas; }
    void setCubiertoPorDialogo(bool c) override { cubierto += c ? 1 : -1; }
    void mostrarError(const QString &texto) override { errores << texto; }
};

inline QJsonObject jsonDe(const QString &json)
{
    // Text that is not a JSON object gives an empty object and raises no error.
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

inline std::shared_ptr<const ServicioPendiente> servicioDe(const QString &json)
{
    return std::make_shared<const ServicioPendiente>(ServicioPendiente::fromJson(jsonDe(json)));
}

inline std::shared_ptr<const Cobro> cobroDe(const QString &json)
{
    return std::make_shared<const Cobro>(Cobro::fromJson(jsonDe(json)));
}

// A service row, with its latest collection when given.
inline CobrosListadoItem filaServicio(std::shared_ptr<const ServicioPendiente> s,
                                      std::shared_ptr<const Cobro> ultimo = nullptr)
{
    CobrosListadoItem i;
    i.pendiente = std::move(s);
    i.ultimoCobro = ultimo;
    if (ultimo && ultimo->cobroFileId)
        i.cobroVoucher = ultimo;
    return i;
}

// Sets no pendiente, so outside the Cobrado view the row is neither selected nor selectable.
inline CobrosListadoItem filaCobro(std::shared_ptr<const Cobro> c, std::shared_ptr<const ServicioPendiente> s = nullptr)
{
    CobrosListadoItem i;
    i.cobro = std::move(c);
    i.servicioDelCobro = std::move(s);
    return i;
}

// A service group of the Cobrado view.
inline CobrosGrupoExpediente grupoDe(const CobrosListadoItem &cabecera, const QList<CobrosListadoItem> &hijos)
{
    CobrosGrupoExpediente g;
    // The header row must have a pendiente: service 7 gives the key "srv:7".
    g.clave = QStringLiteral("srv:%1").arg(cabecera.pendiente->idServicio);
    g.cabecera = cabecera;
    g.hijos = hijos;
    return g;
}

// A group of one collection with no header row; collection 12 gives the key "cobro:12".
inline CobrosGrupoExpediente grupoSuelto(const CobrosListadoItem &cobro)
{
    CobrosGrupoExpediente g;
    g.clave = QStringLiteral("cobro:%1").arg(cobro.cobro->idCobro);
    g.hijos = {cobro};
    return g;
}

} // namespace test_support
