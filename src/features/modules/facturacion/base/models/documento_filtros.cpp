/*
 * Holds the date and paging logic behind the issued-documents list. Month texts become day ranges,
 * document dates become month keys of the same "YYYY-MM" form so the two can be matched, and the
 * filters are copied with changes or turned into query parameters. PaginacionMeta reads the paging
 * figures of an answer and refuses malformed ones.
 */
#include "features/modules/facturacion/base/models/documento_filtros.h"

#include "core/errors/app_exception.h"
#include "core/formatting/dia_mes_anio.h"
#include "features/general/periodo_filtro_utils.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

std::optional<QDate> parseFechaDocumento(const QString &fecha)
{
    const QString t = fecha.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The size test must come first, as at(4) and at(7) need those characters. Only the first ten
    // are read, so "2024-03-05 10:20" gives 5 March; a bad day such as "2024-13-01" ends here
    // without trying the other forms.
    if (t.size() >= 10 && t.at(4) == QLatin1Char('-') && t.at(7) == QLatin1Char('-')) {
        const QDate d = QDate::fromString(t.left(10), Qt::ISODate);
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    if (t.contains(QLatin1Char('/'))) {
        // Day first; a day the month lacks is no date (31/02/2024 stays out
        // of March's filter).
        if (t.split(QLatin1Char('/')).size() == 3)
            return parseDiaMesAnio(t);
    }
    // Whatever matched neither shape above gets a last try as an ISO date, then as an ISO date and
    // time.
    if (const QDate d = QDate::fromString(t, Qt::ISODate); d.isValid())
        return d;
    if (const QDateTime dt = QDateTime::fromString(t, Qt::ISODate); dt.isValid())
        return dt.date();
    return std::nullopt;
}

QString mesDosDigitos(int mes)
{
    return QStringLiteral("%1").arg(mes, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<RangoFechasMes> rangoFechasMesApi(const QString &mes)
{
    const std::optional<QDate> primero = primerDiaDeMesTexto(mes);
    if (!primero)
        return std::nullopt;
    const QString base = QString::number(primero->year()) + QLatin1Char('-') + mesDosDigitos(primero->month()) + QLatin1Char('-');
    // The last day comes from the calendar: "2024-02" gives "2024-02-01" to "2024-02-29".
    return RangoFechasMes{base + QStringLiteral("01"), base + mesDosDigitos(primero->daysInMonth())};
}

std::optional<RangoFechasMes> rangoFechasDesdeMeses(const std::optional<QSet<QString>> &meses)
{
    if (!meses || meses->isEmpty())
        return std::nullopt;
    QStringList ordenados(meses->cbegin(), meses->cend());
    // A set has no order, and zero-padded "YYYY-MM" texts sort by date. {"2024-11", "2024-02"}
    // therefore gives 2024-02-01 to 2024-11-30. Only the two ends are parsed.
    std::sort(ordenados.begin(), ordenados.end());
    const std::optional<RangoFechasMes> primero = rangoFechasMesApi(ordenados.first());
    const std::optional<RangoFechasMes> ultimo = rangoFechasMesApi(ordenados.last());
    if (!primero || !ultimo)
        return std::nullopt;
    return RangoFechasMes{primero->desde, ultimo->hasta};
}

std::optional<QString> mesDeFechaFiltro(const QString &fecha)
{
    const std::optional<QDate> d = parseFechaDocumento(fecha);
    if (!d)
        return std::nullopt;
    return QString::number(d->year()) + QLatin1Char('-') + mesDosDigitos(d->month());
}

bool fechaEnMesesFiltro(const QString &fecha, const QSet<QString> &meses)
{
    if (meses.isEmpty())
        return true;
    const std::optional<QString> mes = mesDeFechaFiltro(fecha);
    return mes && meses.contains(*mes);
}

DocumentoFiltros DocumentoFiltros::copyWith(const Cambios &c) const
{
    DocumentoFiltros r = *this;
    // An unset field in the changes means "keep", which is why emptying a filter needs its own
    // clear flag.
    if (c.tipoDocumento)
        r.tipoDocumento = c.tipoDocumento;
    if (c.sunatStatus)
        r.sunatStatus = c.sunatStatus;
    if (c.clienteNumDoc)
        r.clienteNumDoc = c.clienteNumDoc;
    if (c.fechaDesde)
        r.fechaDesde = c.fechaDesde;
    if (c.fechaHasta)
        r.fechaHasta = c.fechaHasta;
    if (c.search)
        r.search = c.search;
    if (c.porPagina)
        r.porPagina = *c.porPagina;
    if (c.pagina)
        r.pagina = *c.pagina;
    // The clears run after the assignments, so a clear flag wins over a new value given in the
    // same call.
    if (c.clearTipoDocumento)
        r.tipoDocumento.reset();
    if (c.clearSunatStatus)
        r.sunatStatus.reset();
    if (c.clearClienteNumDoc)
        r.clienteNumDoc.reset();
    if (c.clearFechas) {
        r.fechaDesde.reset();
        r.fechaHasta.reset();
    }
    if (c.clearSearch)
        r.search.reset();
    return r;
}

std::vector<std::pair<QString, QString>> DocumentoFiltros::toQueryParams() const
{
    std::vector<std::pair<QString, QString>> q;
    if (sunatStatus)
        q.emplace_back(QStringLiteral("sunat_status"), *sunatStatus);
    if (fechaDesde)
        q.emplace_back(QStringLiteral("fecha_desde"), *fechaDesde);
    if (fechaHasta)
        q.emplace_back(QStringLiteral("fecha_hasta"), *fechaHasta);
    // An empty search is not sent, and tieneAlgunFiltro does not count it either.
    if (search && !search->isEmpty())
        q.emplace_back(QStringLiteral("search"), *search);
    return q;
}

bool DocumentoFiltros::tieneAlgunFiltro() const
{
    // Page number and page size are not filters, so changing them alone leaves this false.
    return tipoDocumento || sunatStatus || fechaDesde || fechaHasta || (clienteNumDoc && !clienteNumDoc->isEmpty())
        || (search && !search->isEmpty());
}

PaginacionMeta PaginacionMeta::fromJson(const QJsonObject &json)
{
    const auto entero = [&json](const char *clave, int porDefecto) {
        const QString k = QString::fromLatin1(clave);
        // Only an absent key takes the default; a key present with null or a text such as "3"
        // throws below.
        if (!json.contains(k))
            return porDefecto;
        const QJsonValue v = json.value(k);
        if (!v.isDouble() || !std::isfinite(v.toDouble()))
            throw AppException(QStringLiteral("Paginación inválida en la respuesta: \"") + k + QStringLiteral("\" no es un número."));
        // The fraction is cut, so 3.9 gives 3. Clamping comes before the cast because converting a
        // double outside int's range is undefined behaviour.
        return int(std::clamp(std::trunc(v.toDouble()), -2147483648.0, 2147483647.0));
    };
    PaginacionMeta m;
    m.paginaActual = entero("pagina_actual", 1);
    m.ultimaPagina = entero("ultima_pagina", 1);
    m.total = entero("total", 0);
    return m;
}
