/*
 * Reads the sales register rows offered for a service and narrows them to those that can be
 * linked. Each item of the answer becomes a candidate with defaults for what is missing. The
 * filters compare types padded to two digits and return new lists in the original order, leaving
 * the input untouched.
 */
#include "features/modules/facturacion/comprobantes/models/candidatos_libro_servicio.h"

#include "core/api/json_readers.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"
#include "features/modules/facturacion/base/models/sunat_documento_lectura.h"

#include <QJsonArray>

using sunat_lectura::oAlterno;
using sunat_lectura::texto;

namespace {

// "1" becomes "01"; a code of two or more characters is returned unchanged.
QString candidatoTipoPadded(const QString &codigo)
{
    return codigo.rightJustified(2, QLatin1Char('0'));
}

} // namespace

CandidatoLibroSireVenta CandidatoLibroSireVenta::fromJson(const QJsonObject &o)
{
    const auto v = [&o](const char *key) { return o.value(QLatin1String(key)); };
    CandidatoLibroSireVenta c;
    // An id that isn't a JSON number becomes 0, the value for no register row.
    c.idRow = v("id_row").isDouble() ? sunat_lectura::entero(v("id_row")) : 0;
    c.tipoComprobante = texto(oAlterno(v("tipo_comprobante"), v("tipo"))).value_or(QStringLiteral("01"));
    c.serie = texto(v("serie")).value_or(QString());
    c.numero = texto(v("numero")).value_or(QString());
    c.numeroCompleto = texto(v("numero_completo"));
    c.fechaEmision = texto(v("fecha_emision"));
    // An absent or null total stays unset, which keeps it apart from a total of zero.
    if (const QJsonValue total = v("total"); !total.isUndefined() && !total.isNull())
        c.total = sunat_lectura::numero(total);
    c.moneda = texto(v("moneda"));
    c.periodo = texto(v("periodo"));
    return c;
}

bool CandidatoLibroSireVenta::tieneNumero() const
{
    if (!numeroCompleto.value_or(QString()).trimmed().isEmpty())
        return true;
    return !serie.trimmed().isEmpty() && !numero.trimmed().isEmpty();
}

QList<CandidatoLibroSireVenta> CandidatoLibroSireVenta::filtrarVinculables(
    const QList<CandidatoLibroSireVenta> &candidatos, const QString &tipoEsperado)
{
    // An expected type other than "01" or "03" gives an empty list, since both conditions below
    // must hold.
    const QString esperado = candidatoTipoPadded(tipoEsperado);
    QList<CandidatoLibroSireVenta> out;
    for (const CandidatoLibroSireVenta &c : candidatos) {
        const QString tipo = candidatoTipoPadded(c.tipoComprobante);
        if ((tipo == u"01" || tipo == u"03") && tipo == esperado)
            out << c;
    }
    return out;
}

QList<CandidatoLibroSireVenta> CandidatoLibroSireVenta::filtrarVinculablesParaCliente(
    const QList<CandidatoLibroSireVenta> &candidatos, const QString &documentoCliente)
{
    // Separators are dropped before the test, so "10-00000000-0" counts as 11 digits starting with
    // "10" and gets both types.
    QString digitos;
    for (const QChar c : documentoCliente)
        if (c.isDigit())
            digitos += c;
    if (digitos.size() != 11 || !digitos.startsWith(QLatin1String("10")))
        return filtrarVinculables(candidatos, ModeloFacturacionDraft::inferirTipoComprobante(documentoCliente));
    QList<CandidatoLibroSireVenta> out;
    for (const CandidatoLibroSireVenta &c : candidatos) {
        const QString tipo = candidatoTipoPadded(c.tipoComprobante);
        if (tipo == u"01" || tipo == u"03")
            out << c;
    }
    return out;
}

CandidatosLibroServicio CandidatosLibroServicio::fromJson(const QJsonObject &o)
{
    CandidatosLibroServicio c;
    // An item that isn't an object reads as an empty one, so it is kept as a row with idRow 0 and
    // not skipped.
    for (const QJsonValue &item : json::array(o.value(QLatin1String("items"))))
        c.items << CandidatoLibroSireVenta::fromJson(item.toObject());
    c.periodo = texto(o.value(QLatin1String("periodo"))).value_or(QString());
    c.tipoSugerido = texto(o.value(QLatin1String("tipo_sugerido"))).value_or(QStringLiteral("01"));
    return c;
}
