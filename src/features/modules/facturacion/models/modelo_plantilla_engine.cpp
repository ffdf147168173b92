/*
 * Fills the {name} markers of a template text from a map of values, and prepares such a map with
 * an entry for each known variable.
 */
#include "features/modules/facturacion/models/modelo_plantilla_engine.h"

#include <QRegularExpression>
#include <QStringList>

const QStringList &ModeloPlantillaEngine::variables()
{
    static const QStringList nombres{
        QStringLiteral("descripcion_carga"), QStringLiteral("origen"),         QStringLiteral("destino"),
        QStringLiteral("placas"),            QStringLiteral("fecha"),          QStringLiteral("guia_remitente"),
        QStringLiteral("guia_transportista"),
    };
    return nombres;
}

QString ModeloPlantillaEngine::render(const QString &plantilla, const QMap<QString, QString> &valores)
{
    static const QRegularExpression marcador(QStringLiteral("\\{([A-Za-z0-9_]+)\\}"));
    QString out;
    // desde marks the end of the last marker handled, so the literal text between markers is
    // copied unchanged. Inserted values are not scanned again: a value containing "{fecha}" stays
    // as written.
    qsizetype desde = 0;
    QRegularExpressionMatchIterator it = marcador.globalMatch(plantilla);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += plantilla.mid(desde, m.capturedStart() - desde);
        const auto valor = valores.constFind(m.captured(1));
        // A key present with an empty value erases its marker, while a missing key leaves it
        // visible.
        out += valor != valores.constEnd() ? *valor : m.captured(0);
        desde = m.capturedEnd();
    }
    out += plantilla.mid(desde);
    return out;
}

QMap<QString, QString> ModeloPlantillaEngine::contextoParaUi(const std::optional<QMap<QString, QString>> &contexto)
{
    QMap<QString, QString> out;
    // Only the known variables are copied, so other context keys are dropped.
    for (const QString &nombre : variables())
        out.insert(nombre, contexto ? contexto->value(nombre).trimmed() : QString());
    return out;
}
