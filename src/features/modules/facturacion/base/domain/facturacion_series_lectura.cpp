/*
 * Gathers the voucher series a company can issue with, and the next number of each. cargarSeries
 * drives the work: it asks the series service twice, then the branches, then takes a default, and
 * stops at the first source that gives a series. The answers are turned into plain lists and maps
 * by functions that do no requests, so these can be used on their own. Series keys from the
 * service are stored trimmed and upper-cased, and later look-ups rely on that form.
 */
#include "features/modules/facturacion/base/domain/facturacion_series_lectura.h"

#include "core/api/json_readers.h"
#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "features/modules/empresa/models/empresa_fiscal_rules.h"
#include "features/modules/empresa/repositories/empresa_repository.h"

#include <QJsonArray>

namespace facturacion_series {

// An answer without an "items" array gives an empty registry, which cargarSeries takes as the sign
// to try the next source.
SeriesComprobanteRegistro leerRespuestaSeries(const QJsonObject &respuesta)
{
    SeriesComprobanteRegistro r;
    const QJsonValue items = respuesta.value(QStringLiteral("items"));
    if (!items.isArray())
        return r;
    for (const QJsonValue &v : items.toArray()) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        const QString serie = json::text(o.value(QStringLiteral("serie"))).trimmed().toUpper();
        if (serie.size() != 4)
            continue;
        // A repeated series is listed once, but a later row's correlative and number replace the
        // earlier ones.
        if (!r.series.contains(serie))
            r.series.append(serie);
        const std::optional<qint64> correlativo = json::integer(o.value(QStringLiteral("correlativo")));
        if (correlativo)
            r.correlativos.insert(serie, *correlativo);
        QString siguiente = json::text(o.value(QStringLiteral("siguiente_numero"))).trimmed();
        // The service's own next number has priority; without it, correlative 123 of F001 gives
        // "F001-124", which is then padded to "F001-00000124".
        if (siguiente.isEmpty() && correlativo)
            siguiente = serie + QLatin1Char('-') + QString::number(*correlativo + 1);
        if (!siguiente.isEmpty())
            r.numeros.insert(serie, formatearNumeroComprobante(siguiente));
    }
    return r;
}

QString formatearNumeroComprobante(const QString &numero)
{
    const QString t = numero.trimmed();
    // Splits at the first dash; a second one stays in the numeric part, makes the conversion fail
    // and leaves the text as it was.
    const qsizetype guion = t.indexOf(QLatin1Char('-'));
    if (guion < 0)
        return t;
    bool ok = false;
    const qint64 n = t.mid(guion + 1).trimmed().toLongLong(&ok);
    if (!ok)
        return t;
    // Eight is a minimum width, so a longer number is kept whole.
    return t.left(guion).trimmed().toUpper() + QLatin1Char('-') +
           QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
}

QStringList seriesDesdeSucursales(const QJsonObject &respuestaSucursales, const QString &campo,
                                  SeriesDeSucursales modo)
{
    QStringList out;
    for (const QJsonObject &branch : empresa_fiscal::branchesDeRespuesta(respuestaSucursales)) {
        const std::optional<QStringList> piezas =
            empresa_fiscal::parseSeriesField(empresa_fiscal::seriesListToText(branch.value(campo)));
        QStringList deEsta;
        for (const QString &p : piezas.value_or(QStringList())) {
            // In the other mode the case is kept, so "f001" and "F001" count as two series.
            const QString s = modo == SeriesDeSucursales::todasEnMayusculas ? p.toUpper() : p;
            if (s.size() == 4 && !deEsta.contains(s))
                deEsta.append(s);
        }
        if (modo == SeriesDeSucursales::primeraConSeries) {
            // A branch without usable series is passed over, so the result is that of the first
            // branch with at least one, never a mix.
            if (!deEsta.isEmpty())
                return deEsta;
            continue;
        }
        for (const QString &s : deEsta)
            if (!out.contains(s))
                out.append(s);
    }
    return out;
}

QString previewNumeroComprobante(bool cargando, const QString &serie, const SeriesComprobanteRegistro &registro)
{
    if (cargando)
        return QStringLiteral("…");
    // Brings the series to the form of the registry's keys; "f001" would otherwise miss "F001".
    const QString s = serie.trimmed().toUpper();
    if (s.isEmpty())
        return QStringLiteral("—");
    const QString siguiente = registro.numeros.value(s);
    if (!siguiente.isEmpty())
        return siguiente;
    // leerRespuestaSeries stores a number wherever it stores a correlative, so this step serves
    // registries filled in another way.
    if (registro.correlativos.contains(s))
        return s + QLatin1Char('-') +
               QStringLiteral("%1").arg(registro.correlativos.value(s) + 1, 8, 10, QLatin1Char('0'));
    return QStringLiteral("—");
}

std::optional<QString> seriePreseleccionada(const QStringList &series, const QString &serieOrigen,
                                            std::optional<FactDocumentType> tipoOrigen)
{
    if (series.isEmpty())
        return std::nullopt;
    QChar letra;
    const QString origen = serieOrigen.trimmed().toUpper();
    // The series of the source document outranks its type: "B001" selects by B even when the type
    // says factura. For other kinds with no such series the letter stays null and the first series
    // is taken.
    if (origen.startsWith(QLatin1Char('F')) || origen.startsWith(QLatin1Char('B')))
        letra = origen.front();
    else if (tipoOrigen && *tipoOrigen == FactDocumentType::factura)
        letra = QLatin1Char('F');
    else if (tipoOrigen && *tipoOrigen == FactDocumentType::boleta)
        letra = QLatin1Char('B');
    if (!letra.isNull())
        for (const QString &s : series)
            if (s.trimmed().toUpper().startsWith(letra))
                return s;
    return series.first();
}

namespace {

// The type is taken by value so that the coroutine holds its own copy while suspended; the
// repository is only referenced and must outlive the task. The last two arguments are opposites:
// the first pass sends false and true, the ensuring pass true and false.
QCoro::Task<SeriesComprobanteRegistro> seriesDelServicio(EmpresaRepository &empresa, QString tipo, bool asegurar)
{
    try {
        const QJsonObject respuesta = co_await empresa.listSeriesComprobantes(tipo, asegurar, !asegurar);
        co_return leerRespuestaSeries(respuesta);
    } catch (const CancelledException &) {
        throw;
    } catch (const std::exception &) {
        co_return SeriesComprobanteRegistro();
    }
}

QCoro::Task<QStringList> seriesDeLasSucursales(EmpresaRepository &empresa, QString campo, SeriesDeSucursales modo)
{
    try {
        const QJsonObject respuesta = co_await empresa.listLaravelBranches();
        co_return seriesDesdeSucursales(respuesta, campo, modo);
    } catch (const CancelledException &) {
        throw;
    } catch (const std::exception &) {
        co_return QStringList();
    }
}

} // namespace

QCoro::Task<SeriesComprobanteRegistro> cargarSeries(EmpresaRepository &empresa, CargaSeries carga)
{
    // The repository belongs to the login: the caller's guard covers it, and
    // a logout aborts these requests with CancelledException.
    SeriesComprobanteRegistro registro = co_await seriesDelServicio(empresa, carga.tipo, false);
    if (registro.series.isEmpty()) {
        SeriesComprobanteRegistro asegurado = co_await seriesDelServicio(empresa, carga.tipo, true);
        registro = asegurado;
    }
    if (registro.series.isEmpty()) {
        const QStringList deSucursales = co_await seriesDeLasSucursales(empresa, carga.campoSucursal, carga.modo);
        // Branches give only series names. The registry has no correlatives or numbers at this
        // point, so previewNumeroComprobante shows "—" for these.
        registro.series = deSucursales;
    }
    if (registro.series.isEmpty() && carga.serieDefault)
        registro.series.append(*carga.serieDefault);
    co_return registro;
}

} // namespace facturacion_series
