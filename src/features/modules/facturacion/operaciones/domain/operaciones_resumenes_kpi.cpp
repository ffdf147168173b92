/*
 * Works out what the daily summaries tab shows: the filtered list, the two donut cards, the
 * counters, the selection line and the empty banners. Each function reads only its arguments and
 * returns a new value, so no order of calls is needed. The kind of a summary is an enum in the
 * list filter and a text key in the menu and the card. A missing kind is settled in tipoResumenRc,
 * through which both the filter and the donut go, so they agree on such a summary.
 */
#include "features/modules/facturacion/operaciones/domain/operaciones_resumenes_kpi.h"

#include "features/modules/facturacion/base/domain/facturacion_cliente_kpi.h"
#include "features/modules/facturacion/base/domain/facturacion_kpi_donuts.h"
#include "features/modules/facturacion/base/domain/facturacion_sunat_vocabulario.h"
#include "features/modules/facturacion/operaciones/models/operaciones_kpis.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"

namespace {

// The card's keys, its order list, its filter and the menu reader all use these two texts, so a
// key spelled differently in one of them would stop matching.
const QString kEnvio = QStringLiteral("envio");
const QString kAnulacion = QStringLiteral("anulacion");

} // namespace

ResumenRcTipo tipoResumenRc(const OperacionResumen &resumen)
{
    return resumen.tipo.value_or(ResumenRcTipo::envio);
}

QString resumenRcTipoKpiValor(ResumenRcTipo tipo)
{
    return tipo == ResumenRcTipo::anulacion ? kAnulacion : kEnvio;
}

std::optional<ResumenRcTipo> resumenRcTipoDesdeMenu(const QString &valor)
{
    // This test must come first: the line after it reads whatever is not "anulacion" as envio, so
    // an empty or "all" value would otherwise become a filter on envio.
    if (valor.isEmpty() || valor == kFacturacionKpiTodos)
        return std::nullopt;
    return valor == kAnulacion ? ResumenRcTipo::anulacion : ResumenRcTipo::envio;
}

QList<OperacionResumen> filtrarResumenesRc(const QList<OperacionResumen> &resumenes,
                                           const std::optional<QString> &estado,
                                           const std::optional<ResumenRcTipo> &tipo)
{
    // A state that is set but empty counts as no filter. With no kind either, the list is returned
    // whole without a scan.
    const bool porEstado = estado && !estado->isEmpty();
    if (!porEstado && !tipo)
        return resumenes;
    QList<OperacionResumen> out;
    for (const OperacionResumen &r : resumenes) {
        // The row's state is turned into its key but the filter is compared as it comes, so
        // callers must pass a key and not a raw state.
        if (porEstado && claveEstadoSunat(r.estado) != *estado)
            continue;
        if (tipo && tipoResumenRc(r) != *tipo)
            continue;
        out.append(r);
    }
    return out;
}

facets::FacetCard resumenesRcEstadoKpiCard(const QList<OperacionResumen> &resumenes, const std::optional<QString> &filtro,
                                           const std::function<facets::Argb(const QString &)> &colorDe,
                                           facets::Argb neutral)
{
    // One entry per summary, repeats included, and the states go in raw, not as the keys
    // filtrarResumenesRc compares.
    QStringList estados;
    estados.reserve(resumenes.size());
    for (const OperacionResumen &r : resumenes)
        estados.append(r.estado);
    return facturacionEstadoSunatKpiCard(estados, filtro, colorDe, neutral);
}

facets::FacetCard resumenesRcTipoKpiCard(const QList<OperacionResumen> &resumenes,
                                         const std::optional<ResumenRcTipo> &filtro, facets::Argb neutral)
{
    QStringList claves;
    claves.reserve(resumenes.size());
    qsizetype envios = 0;
    for (const OperacionResumen &r : resumenes) {
        claves.append(resumenRcTipoKpiValor(tipoResumenRc(r)));
        envios += tipoResumenRc(r) == ResumenRcTipo::envio ? 1 : 0;
    }
    FacturacionClavesPresentes d;
    d.key = QStringLiteral("tipo_rc");
    d.label = QStringLiteral("Tipo RC");
    // Only kinds that occur enter the order list, and anulacion is found by subtraction. With 5
    // summaries and 3 envios both keys go in; with 5 of 5 only envio does; an empty list adds
    // neither, since 0 < 0 is false.
    if (envios > 0)
        d.orden << kEnvio;
    if (envios < resumenes.size())
        d.orden << kAnulacion;
    d.etiqueta = [](const QString &k) { return k == kAnulacion ? QStringLiteral("Anulación") : QStringLiteral("Envío"); };
    d.color = [](const QString &k, qsizetype) { return k == kAnulacion ? kResumenesColorAnulacion : kResumenesColorEnvio; };
    d.vacio = kResumenesTipoVacio;
    // The enum filter becomes the same text key as the entries of claves, so that the two can be
    // compared.
    return facturacionClavesPresentesKpiCard(
        claves, d, filtro ? std::optional<QString>(resumenRcTipoKpiValor(*filtro)) : std::nullopt, neutral);
}

QString resumenesKpiConteo(qsizetype n)
{
    return n <= 0 ? QStringLiteral("—") : QString::number(n);
}

int resumenesAceptados(const QList<OperacionResumen> &resumenes)
{
    int n = 0;
    for (const OperacionResumen &r : resumenes)
        n += operacionSunatAceptada(r.estado) ? 1 : 0;
    return n;
}

QString fechaBoletaResumen(const SunatDocumento &boleta)
{
    // Trimming comes before the cut, so leading blanks don't use up the ten characters: "
    // 2025-03-04T10:00" gives "2025-03-04". Shorter text comes back whole, and nothing checks that
    // it is a date.
    return boleta.fechaEmision.trimmed().left(10);
}

QStringList diasDeBoletasSeleccionadas(const QList<SunatDocumento> &boletas, const QSet<qint64> &ids)
{
    QStringList dias;
    for (const SunatDocumento &b : boletas) {
        // The loop walks the list and not the set, because a QSet has no dependable order. An id
        // with no boleta in the list adds nothing.
        if (!ids.contains(b.id))
            continue;
        const QString dia = fechaBoletaResumen(b);
        if (!dia.isEmpty() && !dias.contains(dia))
            dias.append(dia);
    }
    return dias;
}

QDate nuevoResumenFechaInicial(const std::optional<QString> &fechaInicial, const QDate &hoy)
{
    const QString texto = fechaInicial.value_or(QString()).trimmed();
    // An absent date has become empty text by now, so it also ends here and gives today.
    if (texto.size() < 10)
        return hoy;
    // "2025-03-04T08:00" is cut to "2025-03-04" and read as 2025, 3 and 4. "2025/03/04" stays in
    // one piece and gives today.
    const QStringList partes = texto.left(10).split(QLatin1Char('-'));
    // The loop below reads exactly three parts, so any other count has to leave here.
    if (partes.size() != 3)
        return hoy;
    int numeros[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        numeros[i] = partes.at(i).toInt(&ok);
        if (!ok)
            return hoy;
    }
    // Numbers that name no day (2025-02-30) leave the day on today.
    const QDate fecha(numeros[0], numeros[1], numeros[2]);
    return fecha.isValid() ? fecha : hoy;
}

QString resumenesSeleccionTexto(qsizetype boletas, qsizetype resumenes)
{
    // Boletas are tested first, so with nothing selected the line reads "0 resumen(es)
    // seleccionado(s)". With 2 and 3 it reads "2 boleta(s) · 3 resumen(es)".
    if (boletas == 0)
        return QString::number(resumenes) + QStringLiteral(" resumen(es) seleccionado(s)");
    if (resumenes == 0)
        return QString::number(boletas) + QStringLiteral(" boleta(s) seleccionada(s)");
    return QString::number(boletas) + QStringLiteral(" boleta(s) · ") + QString::number(resumenes)
           + QStringLiteral(" resumen(es)");
}

OperacionesVacioBanner resumenesVacioBanner(const ResumenRcColaResumen &cola)
{
    OperacionesVacioBanner b;
    if (cola.boletasPendientes == 0 && cola.resumenesPorEnviar == 0) {
        b.positivo = true;
        b.titulo = QStringLiteral("Todo al día");
        b.mensaje = QStringLiteral("No hay boletas ni resúmenes RC pendientes.");
        return b;
    }
    // When both kinds of work are waiting, the boletas give the message. The title stays unset and
    // positivo stays false here.
    b.mensaje = cola.boletasPendientes > 0 ? QStringLiteral("Boletas pendientes de resumen")
                                           : QStringLiteral("Resúmenes por enviar a SUNAT");
    b.detalle = cola.cuerpoVacio();
    return b;
}

OperacionesVacioBanner resumenesListaVaciaBanner(bool hayFiltrosKpi, bool mostrarBoletas)
{
    OperacionesVacioBanner b;
    // An empty list is good news only when no KPI filter is hiding rows. With a filter on,
    // mostrarBoletas has no effect on the text.
    b.positivo = !hayFiltrosKpi;
    if (!hayFiltrosKpi)
        b.titulo = QStringLiteral("Todo al día");
    b.mensaje = hayFiltrosKpi    ? QStringLiteral("Ningún resumen coincide con los filtros KPI.")
                : mostrarBoletas ? QStringLiteral("No hay boletas pendientes de resumen en los últimos 7 días.")
                                 : QStringLiteral("No hay resúmenes RC en este periodo.");
    return b;
}
