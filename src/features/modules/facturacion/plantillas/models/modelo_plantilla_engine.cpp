/*
 * Replaces {clave} markers in a template text with values from a map, and supplies the variable
 * lists and the fallback texts for missing values. The functions share no state beyond constant
 * tables built on first use, so they can be called in any order. render applies no fallback of its
 * own: a caller who wants one must put it in the map beforehand.
 */
#include "features/modules/facturacion/plantillas/models/modelo_plantilla_engine.h"

#include <QRegularExpression>

const QList<ModeloPlantillaVariable> &ModeloPlantillaEngine::variables()
{
    // A key must consist of ASCII letters, digits or underscores, or render will not recognise its
    // marker.
    static const QList<ModeloPlantillaVariable> lista{
        {QStringLiteral("descripcion_carga"), QStringLiteral("Descripción carga")},
        {QStringLiteral("origen"), QStringLiteral("Origen")},
        {QStringLiteral("destino"), QStringLiteral("Destino")},
        {QStringLiteral("placas"), QStringLiteral("Placas")},
        {QStringLiteral("fecha"), QStringLiteral("Fecha")},
        {QStringLiteral("guia_remitente"), QStringLiteral("Guía remitente")},
        {QStringLiteral("guia_transportista"), QStringLiteral("Guía transportista")},
    };
    return lista;
}

const QList<ModeloPlantillaVariable> &ModeloPlantillaEngine::variablesCuentas()
{
    static const QList<ModeloPlantillaVariable> lista{
        {QStringLiteral("banco_cobro"), QStringLiteral("Banco")},
        {QStringLiteral("numero_cobro"), QStringLiteral("Número de cuenta")},
        {QStringLiteral("cci_cobro"), QStringLiteral("CCI")},
    };
    return lista;
}

const QMap<QString, QString> &ModeloPlantillaEngine::cuentasEjemplo()
{
    static const QMap<QString, QString> cuentas{
        {QStringLiteral("banco_cobro"), QStringLiteral("BCP")},
        {QStringLiteral("numero_cobro"), QStringLiteral("191-0000123456")},
        {QStringLiteral("cci_cobro"), QStringLiteral("00219100123456789012")},
    };
    return cuentas;
}

QString ModeloPlantillaEngine::render(const QString &plantilla, const QMap<QString, QString> &valores)
{
    // Without the Unicode-properties option \w is ASCII: an accented name is no variable.
    static const QRegularExpression marcador(QStringLiteral("\\{(\\w+)\\}"));
    QString out;
    qsizetype desde = 0;
    QRegularExpressionMatchIterator it = marcador.globalMatch(plantilla);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the literal text between the previous marker and this one.
        out += QStringView(plantilla).mid(desde, m.capturedStart() - desde);
        const auto valor = valores.constFind(m.captured(1));
        // An unknown key keeps its marker, while a key held with an empty value erases it: with
        // only origen = "Lima", "{origen}-{x}" gives "Lima-{x}". Inserted values are not scanned
        // again for markers.
        out += valor != valores.constEnd() ? *valor : m.captured(0);
        desde = m.capturedEnd();
    }
    // The tail after the last marker; with no marker, desde is still 0 and the whole template is
    // copied.
    out += QStringView(plantilla).mid(desde);
    return out;
}

QMap<QString, QString> ModeloPlantillaEngine::contextoParaUi(const std::optional<QMap<QString, QString>> &contexto)
{
    // The result has exactly the keys of variables(): other context keys are dropped, and missing
    // ones become empty.
    QMap<QString, QString> out;
    for (const ModeloPlantillaVariable &v : variables())
        out.insert(v.clave, contexto ? contexto->value(v.clave).trimmed() : QString());
    return out;
}

QString ModeloPlantillaEngine::valorEjemplo(const QMap<QString, QString> &valores, const QString &clave)
{
    // A missing key and a blank value are treated alike.
    const QString valor = valores.value(clave).trimmed();
    return valor.isEmpty() ? QStringLiteral("Sin servicios") : valor;
}

QString ModeloPlantillaEngine::valorEjemploCuenta(const QMap<QString, QString> &valores, const QString &clave)
{
    const QString valor = valores.value(clave).trimmed();
    if (!valor.isEmpty())
        return valor;
    // Only a key outside the sample accounts reaches "Sin configurar".
    return cuentasEjemplo().value(clave, QStringLiteral("Sin configurar"));
}
