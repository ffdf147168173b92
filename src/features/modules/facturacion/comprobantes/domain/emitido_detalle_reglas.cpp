/*
 * Decides which texts and sections the detail of an issued document shows, each as a function of
 * the document alone, with no state kept. An empty optional, an empty string or false means the
 * piece is left out.
 */
#include "features/modules/facturacion/comprobantes/domain/emitido_detalle_reglas.h"

#include "core/formatting/app_format.h"
#include "features/modules/facturacion/comprobantes/domain/nota_detalle_reglas.h"

#include <QStringList>

namespace {

// Expects text already in lower case, since the phrases are compared as they stand. A match
// anywhere is enough: "la factura f001-1 ha sido aceptada" gives true.
bool emitidoDetalleTextoAceptadoRedundante(const QString &lower)
{
    static const QStringList frases{
        QStringLiteral("ha sido aceptada"),     QStringLiteral("ha sido aceptado"), QStringLiteral("documento aceptado"),
        QStringLiteral("comprobante aceptado"), QStringLiteral("fue aceptada"),     QStringLiteral("fue aceptado"),
    };
    for (const QString &f : frases)
        if (lower.contains(f))
            return true;
    return false;
}

bool emitidoDetalleEsNota(const SunatDocumento &doc)
{
    return doc.tipoDocumento
           && (*doc.tipoDocumento == FactDocumentType::notaCredito || *doc.tipoDocumento == FactDocumentType::notaDebito);
}

} // namespace

std::optional<QString> emitidoSunatObservacionUtil(const SunatDocumento &doc)
{
    const QString texto = doc.sunatDescripcion.value_or(QString()).trimmed();
    if (texto.isEmpty() || doc.estaAceptado())
        return std::nullopt;
    const QString lower = texto.toLower();
    // The stem "enviad" covers both "enviado" and "enviada". These words hide the text only while
    // the document is pending; in another state a text with "proceso" is still shown.
    if (doc.estaPendiente()
        && (lower.contains(QLatin1String("pendiente")) || lower.contains(QLatin1String("proceso"))
            || lower.contains(QLatin1String("enviad"))))
        return std::nullopt;
    if (emitidoDetalleTextoAceptadoRedundante(lower))
        return std::nullopt;
    return texto;
}

std::optional<QString> emitidoDescripcionDocumento(const SunatDocumento &doc)
{
    if (doc.items.size() > 1)
        return std::nullopt;
    return doc.descripcionPrincipal();
}

bool emitidoMostrarSeccionLineas(const SunatDocumento &doc, bool cargando)
{
    if (doc.items.isEmpty())
        return cargando;
    // A single line without a usable description keeps the section, as no "Descripción" row would
    // stand in for it.
    if (doc.items.size() == 1 && emitidoDescripcionDocumento(doc))
        return false;
    return true;
}

QString emitidoMotivoNotaTexto(const SunatDocumento &doc)
{
    if (!emitidoDetalleEsNota(doc))
        return QString();
    if (const QString d = doc.motivoDescripcion().trimmed(); !d.isEmpty())
        return d;
    const QString codigo = doc.motivoCodigo().trimmed();
    if (codigo.isEmpty())
        return QString();
    // The type is present here, because emitidoDetalleEsNota was true. It selects whether the code
    // is looked up as a credit or a debit motive.
    const bool credito = *doc.tipoDocumento == FactDocumentType::notaCredito;
    if (const std::optional<QString> c = NotaDocumentoCatalogo::descripcionMotivo(codigo, credito); c && !c->isEmpty())
        return *c;
    return QStringLiteral("Motivo ") + codigo;
}

QString emitidoDetraccionResumen(const SunatDocumento &doc)
{
    QStringList partes;
    const Decimal cero;
    // Each part is tested on its own, so 18 without an amount gives just "18%", and an amount
    // without a percentage gives just the currency text, with no stray separator.
    if (doc.detraccionPorcentaje && *doc.detraccionPorcentaje > cero)
        partes << doc.detraccionPorcentaje->toString(0) + QLatin1Char('%');
    if (doc.detraccionMonto && *doc.detraccionMonto > cero)
        partes << formatAppCurrency(*doc.detraccionMonto, doc.moneda);
    return partes.join(QStringLiteral(" · "));
}

bool emitidoMuestraReenvio(const SunatDocumento &doc)
{
    return doc.tipoDocumento.has_value() && !doc.estaAceptado();
}

bool emitidoAdmiteNotas(const SunatDocumento &doc)
{
    return doc.tipoDocumento
           && (*doc.tipoDocumento == FactDocumentType::factura || *doc.tipoDocumento == FactDocumentType::boleta);
}
