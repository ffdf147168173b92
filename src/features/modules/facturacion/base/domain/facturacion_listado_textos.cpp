/*
 * Builds the short texts that billing lists put around their rows: failure messages, the secondary
 * line of a row, the void caption and month labels. The secondary-line functions for vouchers,
 * guides and voids walk through candidate values in a fixed order and return the first that is not
 * blank, while the resend one joins what it has. Each ends in a fixed text, so a row never shows
 * an empty line. The functions keep no changing state and can be called in any order.
 */
#include "features/modules/facturacion/base/domain/facturacion_listado_textos.h"

#include "core/api/mensaje_error_amigable.h"
#include "features/modules/facturacion/base/models/sunat_estados.h"

#include <QStringList>

namespace {

// An absent text and a blank one both come back empty, so callers need a single isEmpty() test for
// the two cases.
QString recortadoListado(const std::optional<QString> &t)
{
    return t ? t->trimmed() : QString();
}

} // namespace

bool esErrorConexionFacturacion(const std::optional<QString> &error)
{
    const QString t = recortadoListado(error).toLower();
    // Matched against the lower-cased error, so a mark added here must be in lower case or it
    // would never match.
    static const char *const marcas[] = {"connection", "socketexception", "timeoutexception",
                                         "future not completed", "5432", "[500]"};
    for (const char *m : marcas)
        if (t.contains(QLatin1String(m)))
            return true;
    return false;
}

QString mensajeErrorFacturacionAmigable(const QString &error)
{
    return mensajeErrorAmigable(error, QStringLiteral("Ocurrió un error al cargar los datos. Intentá de nuevo."));
}

QString facturacionMetaSecundariaFacturar(const QString &clienteDocumento, const QString &formaPago,
                                          std::optional<qint64> idServicio,
                                          const std::optional<QString> &servicioCodigo)
{
    // The service code wins over the id because both name the same service; the client's document
    // and the form of payment serve only when neither is usable.
    if (const QString c = recortadoListado(servicioCodigo); !c.isEmpty())
        return c;
    // Zero and negative ids count as no service; an id of 42 reads "SRV-42".
    if (idServicio && *idServicio > 0)
        return QStringLiteral("SRV-%1").arg(*idServicio);
    if (const QString d = clienteDocumento.trimmed(); !d.isEmpty())
        return d;
    if (const QString f = formaPago.trimmed(); !f.isEmpty())
        return f;
    return kSinExpediente;
}

QString facturacionMetaSecundariaGuia(const FacturacionMetaGuia &g)
{
    if (const QString c = recortadoListado(g.servicioCodigo); !c.isEmpty())
        return c;
    if (g.idServicio && *g.idServicio > 0)
        return QStringLiteral("SRV-%1").arg(*g.idServicio);
    // The choice hangs on `placas` being given, not on its content: a blank one gives an empty
    // plate, `vehiculoPlaca` is not consulted, and the search moves on to `numeroGrr`.
    const QString placa = g.placas ? g.placas->trimmed() : recortadoListado(g.vehiculoPlaca);
    if (!placa.isEmpty())
        return placa;
    if (const QString n = recortadoListado(g.numeroGrr); !n.isEmpty())
        return n;
    // A lone dash is a placeholder for "no document" and must not stop the search before
    // `fallback`.
    if (const QString d = recortadoListado(g.docRelacionado); !d.isEmpty() && d != QStringLiteral("—"))
        return d;
    if (const QString f = recortadoListado(g.fallback); !f.isEmpty())
        return f;
    return kSinExpediente;
}

QString facturacionMetaSecundariaWebhook(int eventos, const QString &metodo)
{
    QString m = metodo.trimmed().toUpper();
    if (m.isEmpty())
        m = QStringLiteral("POST");
    // With "post" and 3 events the line reads "POST · 3 ev."; with 0 the count is left out.
    if (eventos > 0)
        m += QStringLiteral(" · %1 ev.").arg(eventos);
    return m;
}

QString facturacionMetaSecundariaBajaComunicacion(const std::optional<QString> &codigoSunat, const QString &detalle)
{
    if (const QString c = recortadoListado(codigoSunat); !c.isEmpty())
        return QStringLiteral("Cód. ") + c;
    if (const QString d = detalle.trimmed(); !d.isEmpty())
        return d;
    return QStringLiteral("Sin detalle");
}

QString facturacionMetaSecundariaReenvio(const QString &motivo, const std::optional<QString> &detalle,
                                         const std::optional<QString> &codigoSunat)
{
    QStringList partes;
    if (const QString m = motivo.trimmed(); !m.isEmpty())
        partes.append(m);
    if (const QString c = recortadoListado(codigoSunat); !c.isEmpty())
        partes.append(QStringLiteral("Cód. ") + c);
    // The detail goes last, and a placeholder dash is dropped so it does not end up as a part of
    // its own.
    if (const QString d = recortadoListado(detalle); !d.isEmpty() && d != QStringLiteral("—"))
        partes.append(d);
    return partes.isEmpty() ? QStringLiteral("Sin detalle") : partes.join(QStringLiteral(" · "));
}

std::optional<QString> facturacionEtiquetaMontoAnulacion(const QString &estado)
{
    // Normalising first lets the comparisons below use one spelling, with blanks between words and
    // no accent.
    const QString n = normalizarEstadoSunat(estado);
    if (n == QLatin1String("anulado"))
        return QStringLiteral("Anulado");
    if (n == QLatin1String("baja") || n == QLatin1String("anulacion en proceso"))
        return QStringLiteral("De baja");
    return std::nullopt;
}

QString facturacionFormatMonthLabel(const QString &mes)
{
    static const char *const nombres[] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio",
                                          "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    const QStringList partes = mes.split(QLatin1Char('-'));
    if (partes.size() != 2)
        return mes;
    bool okAnio = false;
    bool okMes = false;
    const int anio = partes[0].toInt(&okAnio);
    const int m = partes[1].toInt(&okMes);
    // The range test guards the array index below: "2026-03" gives 3 and reads nombres[2], while
    // "2026-13" comes back as it was.
    if (!okAnio || !okMes || m < 1 || m > 12)
        return mes;
    return QStringLiteral("%1 %2").arg(QLatin1String(nombres[m - 1])).arg(anio);
}
