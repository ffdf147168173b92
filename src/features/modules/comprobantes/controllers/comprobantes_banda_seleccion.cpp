/*
 * Turns the state of a selection into what the band shows, and computes the figures it displays.
 * The free functions keep no state: a tab number, flags or a voucher's JSON go in, and a label or
 * a small decision comes out for the caller to act on. The class methods only read the model. The
 * amount text is built after expenses sharing a fiscal key are collapsed into one, while the
 * operation count runs over the full list with its own payment key, so the two figures group the
 * same selection differently.
 */
#include "features/modules/comprobantes/controllers/comprobantes_banda_seleccion.h"

#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/controllers/comprobantes_listado_model.h"
#include "features/modules/comprobantes/domain/comprobante_json_lectura.h"
#include "features/modules/comprobantes/domain/comprobantes_fiscal_policy.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace cj = comprobante_json;

namespace {

// A blank currency counts as "PEN" and joins that total. Case is kept, so "pen" would form a total
// of its own.
QString monedaDe(const GastoPendiente &g)
{
    const QString m = g.moneda.trimmed();
    return m.isEmpty() ? QStringLiteral("PEN") : m;
}

} // namespace

namespace comprobantes_banda {

bool bandaVisible(int estadoKpi, bool hayGastosSeleccionados, bool hayComprobantesSeleccionados)
{
    return hayGastosSeleccionados || (estadoKpi == 3 && hayComprobantesSeleccionados);
}

Boton boton(bool confirmar, int operaciones)
{
    // Zero and one operation share the singular wording; from two on, the count enters both
    // labels. With 3 and no confirmation they read "Registrar (3 pagos)" and "Registrar (3)".
    const bool varios = operaciones > 1;
    if (confirmar)
        return varios ? Boton{QStringLiteral("check_circle_outline"),
                              QStringLiteral("Confirmar (%1 pagos)").arg(operaciones),
                              QStringLiteral("Confirmar (%1)").arg(operaciones)}
                      : Boton{QStringLiteral("check_circle_outline"), QStringLiteral("Confirmar comprobante"),
                              QStringLiteral("Confirmar")};
    return varios ? Boton{QStringLiteral("receipt"), QStringLiteral("Registrar (%1 pagos)").arg(operaciones),
                          QStringLiteral("Registrar (%1)").arg(operaciones)}
                  : Boton{QStringLiteral("receipt"), QStringLiteral("Registrar comprobante"),
                          QStringLiteral("R. comprobante")};
}

std::optional<QString> subtituloMonto(bool sinGastos, bool confirmar)
{
    if (sinGastos)
        return std::nullopt;
    return confirmar ? QStringLiteral("Borrador") : QStringLiteral("Por rendir");
}

QString claveBanda(int operaciones, const QString &monto, int filas)
{
    return QStringLiteral("comp_sel|%1|%2|%3").arg(operaciones).arg(monto).arg(filas);
}

double escalaBanda(double anchoBanda, double anchoDisponible)
{
    // A width of zero or less returns here, before it could become the divisor. A band 800 wide in
    // 600 gives 0.75, and a negative available width is clamped to a scale of 0.
    if (anchoBanda <= 0 || anchoDisponible >= anchoBanda)
        return 1.0;
    return std::max(0.0, anchoDisponible) / anchoBanda;
}

// The order of the tests is the rule: tabs 3 and 2 decide before the balance is looked at, so
// `haySaldo` and `hayBorradoresVinculados` matter only in the other tabs, where a remaining
// balance wins over linked drafts.
Accion accionBoton(int estadoKpi, bool sinGastos, bool haySaldo, bool hayBorradoresVinculados)
{
    if (sinGastos)
        return Accion::nada;
    if (estadoKpi == 3)
        return Accion::confirmarEnRendido;
    if (estadoKpi == 2)
        return Accion::panelRegistrados;
    if (haySaldo)
        return Accion::nuevoComprobante;
    return hayBorradoresVinculados ? Accion::panelBorradoresVinculados : Accion::nada;
}

QString etiquetaDocBorrador(const QJsonObject &c)
{
    const QJsonValue tipoValor = c.value(QStringLiteral("tipo"));
    const QString tipo = tipoValor.isUndefined() || tipoValor.isNull() ? QStringLiteral("factura") : cj::texto(tipoValor);
    static const QRegularExpression guionesExtremos(QStringLiteral("^-+|-+$"));
    // The hyphen is added even when one half is missing, and the pattern then strips it from the
    // ends: "F001" without a number becomes "F001-" and then "F001". With both halves missing
    // nothing remains and the label is the type alone. Hyphens inside the reference stay.
    QString referencia = cj::texto(c.value(QStringLiteral("serie"))).trimmed() + QLatin1Char('-')
                         + cj::texto(c.value(QStringLiteral("numero"))).trimmed();
    referencia.remove(guionesExtremos);
    return referencia.isEmpty() ? tipo : tipo + QStringLiteral(" · ") + referencia;
}

QString subtituloFilaBorrador(const QJsonObject &c)
{
    const QJsonValue monedaValor = c.value(QStringLiteral("moneda"));
    const QString moneda =
        monedaValor.isUndefined() || monedaValor.isNull() ? QStringLiteral("PEN") : cj::texto(monedaValor);
    QString texto = formatAppCurrency(cj::monto(c.value(QStringLiteral("total"))), moneda);
    if (const QString fecha = cj::texto(c.value(QStringLiteral("fecha_emision"))).trimmed(); !fecha.isEmpty())
        texto += QStringLiteral(" · ") + fecha;
    return texto;
}

namespace {

QString estadoDe(const QJsonObject &c)
{
    // Normalised here, so the callers must compare against lower-case words.
    return cj::texto(c.value(QStringLiteral("estado"))).trimmed().toLower();
}

} // namespace

ContextoRegistro contextoPorPestana(int estadoKpi)
{
    if (estadoKpi == 2)
        return ContextoRegistro::parcial;
    return estadoKpi == 3 ? ContextoRegistro::rendido : ContextoRegistro::alta;
}

AperturaRendido aperturaEnRendido(const QList<QJsonObject> &borradoresSeleccion, bool puedeExcepcion,
                                  const QList<QJsonObject> &borradoresVinculados)
{
    // Starts as a warning; each lambda sets the type together with the fields that type uses,
    // leaving the rest at their defaults.
    AperturaRendido a;
    const auto abrir = [&a](const QJsonObject &fila) {
        a.tipo = AperturaRendido::Tipo::abrir;
        a.borrador = fila;
    };
    const auto panel = [&a](const QList<QJsonObject> &filas, bool excepcion) {
        a.tipo = AperturaRendido::Tipo::panel;
        a.filas = filas;
        a.mostrarExcepcion = excepcion;
    };
    // An exception to offer forces the panel whatever the number of ticked drafts: one draft gives
    // a panel of one row, none gives an empty panel. Linked drafts are consulted only when nothing
    // is ticked and there is no exception.
    if (borradoresSeleccion.size() == 1 && !puedeExcepcion)
        abrir(borradoresSeleccion.first());
    else if (borradoresSeleccion.size() > 1 || puedeExcepcion)
        panel(borradoresSeleccion, puedeExcepcion);
    else if (borradoresVinculados.size() == 1)
        abrir(borradoresVinculados.first());
    else if (borradoresVinculados.isEmpty())
        a.texto = kSinBorradoresParaConfirmar;
    else
        panel(borradoresVinculados, false);
    return a;
}

AperturaBorrador aperturaBorrador(const QJsonObject &c)
{
    AperturaBorrador a;
    if (estadoDe(c) != QLatin1String("borrador"))
        return a;
    // Read only after the state test, so a confirmed voucher without an id gives `nada`, not
    // `sinIdentificador`.
    const std::optional<qint64> id = cj::entero(c.value(QStringLiteral("id_comprobante")));
    if (!id) {
        a.tipo = AperturaBorrador::Tipo::sinIdentificador;
        return a;
    }
    a.tipo = AperturaBorrador::Tipo::abrir;
    a.idComprobante = *id;
    return a;
}

EleccionPanel eleccionPanel(const QJsonObject &c)
{
    const QString estado = estadoDe(c);
    if (estado == QLatin1String("borrador"))
        return EleccionPanel::editarBorrador;
    return estado == QLatin1String("confirmado") ? EleccionPanel::consultarConfirmado : EleccionPanel::documentos;
}

} // namespace comprobantes_banda

QString ComprobantesBandaSeleccion::claveOperacionPago(const GastoPendiente &g) const
{
    // Ids below 1 count as absent, so a stored 0 never forms a key.
    const auto positivo = [](std::optional<qint64> id) { return id && *id >= 1 ? id : std::nullopt; };
    // In this mode the draft payment is tried before the model's operation payment; other expenses
    // never use the draft id.
    if (m_model.gastoEsPagoModoParaTodos(g)) {
        if (const auto id = positivo(g.idPagoReferenciaComprobantes))
            return QStringLiteral("pago:%1").arg(*id);
        if (const auto id = positivo(g.idPagoBorrador))
            return QStringLiteral("pago:%1").arg(*id);
    }
    // Also reached by expenses of that mode with neither id. With no reference and operation
    // payment 7 the key is "pago:7"; with no payment, expense 12 gives "gasto:12". The prefixes
    // keep equal payment and expense numbers apart.
    std::optional<qint64> id = positivo(g.idPagoReferenciaComprobantes);
    if (!id)
        id = positivo(m_model.idPagoOperacionDeGasto(g));
    return id ? QStringLiteral("pago:%1").arg(*id) : QStringLiteral("gasto:%1").arg(g.idGasto);
}

int ComprobantesBandaSeleccion::conteoOperacionesPago(const QList<GastoPendiente> &gastos) const
{
    QSet<QString> claves;
    for (const GastoPendiente &g : gastos)
        claves.insert(claveOperacionPago(g));
    return int(claves.size());
}

QList<GastoPendiente> ComprobantesBandaSeleccion::deduplicados(const QList<GastoPendiente> &gastos) const
{
    QList<GastoPendiente> out;
    QSet<QString> vistas;
    for (const GastoPendiente &g : gastos) {
        // The first expense of each key stays and speaks for the later ones, so the input order is
        // kept.
        const QString clave = claveDedupeSumaFiscalComprobantes(g, m_model.pagos());
        if (vistas.contains(clave))
            continue;
        vistas.insert(clave);
        out << g;
    }
    return out;
}

QList<std::pair<QString, Decimal>> ComprobantesBandaSeleccion::porRendirPorMoneda(const QList<GastoPendiente> &gastos) const
{
    QList<std::pair<QString, Decimal>> out;
    for (const GastoPendiente &g : deduplicados(gastos)) {
        // Rounded before adding, so the total is a sum of whole cents. A negative amount is
        // skipped below and never lowers the total of the others.
        const Decimal centavos = m_model.porRendirMontoGlassFabParaGasto(g).roundedToCents();
        if (centavos <= Decimal())
            continue;
        const QString moneda = monedaDe(g);
        auto it = std::find_if(out.begin(), out.end(), [&](const auto &e) { return e.first == moneda; });
        if (it == out.end())
            out.append({moneda, centavos});
        else
            it->second += centavos;
    }
    return out;
}

QString ComprobantesBandaSeleccion::textoPorRendir(const QList<GastoPendiente> &gastos) const
{
    QStringList partes;
    const QList<std::pair<QString, Decimal>> montos = porRendirPorMoneda(gastos);
    for (const auto &[moneda, monto] : montos)
        partes << formatAppCurrency(monto, moneda);
    // Reached only when no currency has a positive amount. If one has, currencies at zero are left
    // out: 50 in PEN and 0 in USD shows PEN alone.
    if (partes.isEmpty()) {
        QStringList monedas;
        for (const GastoPendiente &g : deduplicados(gastos))
            if (const QString m = monedaDe(g); !monedas.contains(m))
                monedas << m;
        if (monedas.isEmpty())
            monedas << QStringLiteral("PEN");
        for (const QString &m : std::as_const(monedas))
            partes << formatAppCurrency(Decimal(), m);
    }
    return partes.join(QStringLiteral(" · "));
}

std::pair<QString, int> ComprobantesBandaSeleccion::resumen(const QList<GastoPendiente> &gastos) const
{
    // Needed because `textoPorRendir` would give a zero amount in PEN for an empty list.
    if (gastos.isEmpty())
        return {QStringLiteral("—"), 0};
    return {textoPorRendir(gastos), conteoOperacionesPago(gastos)};
}
