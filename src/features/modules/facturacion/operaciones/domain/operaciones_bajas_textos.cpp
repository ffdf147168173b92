/*
 * Turns void rows, communication states and counts into the short Spanish texts and the one height
 * that the voids screens show. The functions share no state and do not call each other. Most are
 * ladders of early returns where the first match wins, so the order of the tests is part of the
 * rule. Phrases are looked for in a lower-cased copy, while the text handed back keeps its own
 * case.
 */
#include "features/modules/facturacion/operaciones/domain/operaciones_bajas_textos.h"

#include "features/modules/facturacion/operaciones/models/operaciones_bajas_tab.h"
#include "features/modules/facturacion/operaciones/models/operaciones_kpis.h"

#include <algorithm>

namespace {

// The phrases are matched as they stand, so the caller must pass `texto` already in lower case.
bool contieneAlguno(const QString &texto, std::initializer_list<const char *> frases)
{
    return std::any_of(frases.begin(), frases.end(),
                       [&](const char *f) { return texto.contains(QString::fromUtf8(f)); });
}

} // namespace

QString motivoElegibilidadTabla(const OperacionesBajaComprobante &fila)
{
    if (fila.elegible)
        return QStringLiteral("Elegible");
    // The document's own state is asked before the stored reason, so a voided row reads "Anulado"
    // whatever `motivoNoElegible` says.
    if (OperacionesBajaReglas::estaAnulado(fila.documento))
        return QStringLiteral("Anulado");
    if (OperacionesBajaReglas::anulacionEnProceso(fila.documento))
        return QStringLiteral("RA pendiente");
    QString motivo = fila.motivoNoElegible.value_or(QString()).trimmed();
    if (motivo.isEmpty())
        motivo = QStringLiteral("No elegible");
    // A reason may open with the voucher's number. With number "F001-12", "F001-12: Fuera del
    // plazo" loses its 7 characters plus the 2 of ": ", and the rest then shortens to "Fuera de
    // plazo".
    const QString numero = fila.documento.numeroCompleto.trimmed();
    if (!numero.isEmpty() && motivo.startsWith(numero + QStringLiteral(": ")))
        motivo = motivo.mid(numero.size() + 2).trimmed();
    // The stem "aceptad" below covers both "aceptado" and "aceptada". A reason that matches no
    // phrase is returned whole, without its number.
    const QString bajo = motivo.toLower();
    if (bajo.contains(QStringLiteral("debe estar aceptad")))
        return QStringLiteral("Debe estar aceptado");
    if (bajo.contains(QStringLiteral("fuera del plazo")))
        return QStringLiteral("Fuera de plazo");
    if (bajo.contains(QStringLiteral("anulación en curso")))
        return QStringLiteral("RA pendiente");
    if (bajo.contains(QStringLiteral("solo facturas")) || bajo.contains(QStringLiteral("tipo no admite")))
        return QStringLiteral("Tipo no admite baja");
    if (bajo.contains(QStringLiteral("boletas se anulan")))
        return QStringLiteral("Usar RC (boletas)");
    return motivo;
}

bool operacionesSunatDescripcionEsUtil(const std::optional<QString> &descripcion, const QString &estado)
{
    const QString d = descripcion.value_or(QString()).trimmed();
    if (d.isEmpty())
        return false;
    if (operacionSunatAceptada(estado))
        return false;
    const QString bajo = d.toLower();
    // These phrases are tested before the rejected state, so a text that announces an acceptance
    // is dropped even when `estado` says rejected.
    if (contieneAlguno(bajo, {"ha sido aceptada", "ha sido aceptado", "documento aceptado", "comprobante aceptado",
                              "fue aceptada", "fue aceptado", "comunicación aceptada", "comunicacion aceptada",
                              "resumen aceptado"}))
        return false;
    // A rejection's text is kept before the waiting words are looked at; otherwise one that
    // mentions "proceso" would be hidden.
    if (operacionSunatRechazada(estado))
        return true;
    if (bajo.contains(QStringLiteral("pendiente")))
        return false;
    return !(bajo.contains(QStringLiteral("proceso")) || bajo.contains(QStringLiteral("enviad")));
}

QString operacionesComunicacionEstadoChipBoleta(bool comunicacionAceptada, const std::optional<QString> &estadoComunicacion,
                                                const std::optional<QString> &estadoPropio)
{
    if (comunicacionAceptada)
        return QStringLiteral("anulado");
    // The first state that is not blank wins, the communication's before the voucher's own, and it
    // is returned trimmed.
    for (const auto &estado : {estadoComunicacion, estadoPropio}) {
        const QString t = estado.value_or(QString()).trimmed();
        if (!t.isEmpty())
            return t;
    }
    return QStringLiteral("pendiente");
}

QString operacionesComprobantesAnuladosLinea(qint64 cantidad, bool cargando, const QString &textoVacio)
{
    if (cargando) {
        if (cantidad < 1)
            return QStringLiteral("Cargando documentos…");
        return QStringLiteral("Cargando") + QLatin1Char(' ') + QString::number(cantidad) + QStringLiteral(" documento(s)…");
    }
    // With no cards and no load running, a positive count means the vouchers exist but their
    // detail did not arrive. Only a count of zero or less gives `textoVacio`.
    if (cantidad > 0)
        return QStringLiteral("No se pudo listar el detalle. Reintentá.");
    return textoVacio;
}

double operacionesComunicacionScrollMaximo(double alto, bool conPie)
{
    // std::clamp needs its lower bound not to exceed the upper one, hence the std::min. With a
    // footer, 800 gives 800 − 28 − 88 = 684, inside 160 to 736. A height of 150 has an upper bound
    // of 138, so both bounds and the result are 138.
    const double superior = 0.92 * alto;
    const double inferior = std::min(160.0, superior);
    return std::clamp(alto - 28 - (conPie ? 88 : 0), inferior, superior);
}

QString bajaDocTipoCodigoCorto(const std::optional<FactDocumentType> &tipo)
{
    if (!tipo)
        return QStringLiteral("?");
    switch (*tipo) {
    case FactDocumentType::factura: return QStringLiteral("F");
    case FactDocumentType::boleta: return QStringLiteral("B");
    case FactDocumentType::notaCredito: return QStringLiteral("NC");
    case FactDocumentType::notaDebito: return QStringLiteral("ND");
    case FactDocumentType::guiaRemision: return QStringLiteral("GR");
    case FactDocumentType::guiaTransportista: return QStringLiteral("GRT");
    case FactDocumentType::retencion: return QStringLiteral("RT");
    case FactDocumentType::notaVenta: return QStringLiteral("NV");
    case FactDocumentType::cotizacion: return QStringLiteral("COT");
    case FactDocumentType::comunicacionBaja: return QStringLiteral("RA");
    case FactDocumentType::resumenDiario: return QStringLiteral("RC");
    }
    // Reached by a value that none of the cases names, which reads the same as having no type.
    return QStringLiteral("?");
}

QString operacionesBajasCantidadComprobantes(qint64 cantidad)
{
    return QString::number(cantidad) + QStringLiteral(" comprobante") + (cantidad == 1 ? QString() : QStringLiteral("s"));
}
