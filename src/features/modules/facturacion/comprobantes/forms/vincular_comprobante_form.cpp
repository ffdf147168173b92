/*
 * Holds the data behind linking a service to a voucher and decides what can be shown, confirmed
 * and sent. The constructor fills the fields from the service, a loaded candidate list may replace
 * them, and the user's choice or typing comes last. A load starts with empezarCarga and ends in
 * aplicarCandidatos or falloCarga, which both clear the loading state. The display methods prefer
 * the chosen candidate to the fields, and vinculo builds the final values from the same choice,
 * throwing AppException when they don't pass its checks.
 */
#include "features/modules/facturacion/comprobantes/forms/vincular_comprobante_form.h"

#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion_draft.h"

#include <QJsonValue>

#include <cmath>

namespace {

// The length is counted on the text as given, so callers trim first. Six characters aren't enough:
// "2026-1" has six but fails to parse as a number.
bool vincularPeriodoValido(const QString &texto)
{
    bool entero = false;
    texto.toLongLong(&entero);
    return texto.size() == 6 && entero;
}

} // namespace

QString periodoFromFechaGuia(const std::optional<QString> &fechaGuia)
{
    if (!fechaGuia || fechaGuia->size() < 7)
        return {};
    const QString t = fechaGuia->trimmed();
    if (t.size() >= 7 && t.at(4) == QLatin1Char('-'))
        return t.left(4) + t.mid(5, 2);
    // Trimming may have shortened the text since the first check, so the length is tested again: "
    // 202601" passes with 7 characters and still gives "202601" here.
    if (t.size() >= 6)
        return t.left(6);
    return {};
}

QString mensajeExitoVinculacion(bool conPdf, bool conXml)
{
    QStringList nombres;
    if (conPdf)
        nombres << QStringLiteral("PDF");
    if (conXml)
        nombres << QStringLiteral("XML");
    if (nombres.isEmpty())
        return QStringLiteral("Comprobante vinculado.");
    return QStringLiteral("Comprobante vinculado con ") + nombres.join(QStringLiteral(" y ")) + QLatin1Char('.');
}

qint64 idArchivoDeSubida(const QJsonObject &respuesta)
{
    // Only a JSON number is accepted, so an id sent as the text "15" throws instead of being
    // converted; 12.9 gives 12.
    const QJsonValue id = respuesta.value(QLatin1String("id_archivo"));
    if (!id.isDouble() || !std::isfinite(id.toDouble()))
        throw AppException(QStringLiteral("Upload sin id_archivo"));
    return qint64(std::trunc(id.toDouble()));
}

VincularComprobanteForm::VincularComprobanteForm(FacturacionPendiente servicio) : m_servicio(std::move(servicio))
{
    m_periodo = periodoFromFechaGuia(m_servicio.fechaGuiaRemision);
    m_tipo = ModeloFacturacionDraft::inferirTipoComprobante(m_servicio.clienteDocumento);
    if (m_servicio.registroExterno && m_servicio.registroExterno->detectado) {
        const RegistroExternoDeteccion &d = *m_servicio.registroExterno;
        // Replaces a field only when the detected record has a non-empty value, so what was
        // derived from the guide date and the client's document survives a partial detection.
        const auto tomar = [](QString &destino, const std::optional<QString> &valor) {
            if (valor && !valor->isEmpty())
                destino = *valor;
        };
        tomar(m_periodo, d.periodoSire);
        tomar(m_serie, d.serie);
        tomar(m_numero, d.numero);
        tomar(m_tipo, d.tipoComprobante);
        m_yaVinculado = d.vinculado;
    }
}

// The candidates and choice of an earlier load stay in place until aplicarCandidatos replaces
// them; only the old error is dropped here.
void VincularComprobanteForm::empezarCarga()
{
    m_busy.setLoading(true);
    m_errorCarga.reset();
}

void VincularComprobanteForm::aplicarCandidatos(const CandidatosLibroServicio &respuesta)
{
    CandidatosLibroServicio lista = respuesta;
    lista.items = CandidatoLibroSireVenta::filtrarVinculablesParaCliente(respuesta.items, m_servicio.clienteDocumento);
    std::optional<CandidatoLibroSireVenta> seleccion;
    // Only a lone candidate that has a number is chosen for the user. With two or more the choice
    // stays empty, and puedeConfirmar waits for seleccionar.
    if (lista.items.size() == 1 && lista.items.first().tieneNumero())
        seleccion = lista.items.first();
    m_candidatos = lista;
    m_seleccion = seleccion;
    // The order matters: the suggested type and the searched period go in first, so that a chosen
    // candidate's own values can override them. An empty period leaves the field as it was.
    m_tipo = respuesta.tipoSugerido;
    if (!respuesta.periodo.isEmpty())
        m_periodo = respuesta.periodo;
    if (m_seleccion) {
        m_serie = m_seleccion->serie;
        m_numero = m_seleccion->numero;
        m_tipo = m_seleccion->tipoComprobante;
        if (!m_seleccion->periodo.value_or(QString()).isEmpty())
            m_periodo = *m_seleccion->periodo;
    }
    m_busy.setLoading(false);
}

void VincularComprobanteForm::falloCarga(const QString &texto)
{
    m_errorCarga = texto;
    m_busy.setLoading(false);
}

// An id that isn't in the list changes nothing. A candidate without a period keeps the one already
// in the field.
void VincularComprobanteForm::seleccionar(qint64 idRow)
{
    if (!m_candidatos)
        return;
    for (const CandidatoLibroSireVenta &c : m_candidatos->items) {
        if (c.idRow != idRow)
            continue;
        m_seleccion = c;
        m_serie = c.serie;
        m_numero = c.numero;
        m_tipo = c.tipoComprobante;
        if (!c.periodo.value_or(QString()).isEmpty())
            m_periodo = *c.periodo;
        return;
    }
}

bool VincularComprobanteForm::modoManual() const
{
    // The stored list is the filtered one, so this is also true when the answer had rows but none
    // could be linked. Before a list has been applied it is false.
    return m_candidatos && m_candidatos->items.isEmpty();
}

bool VincularComprobanteForm::puedeConfirmar() const
{
    if (m_busy.busy())
        return false;
    // Comes before the candidate checks because a service already linked needs no choice to go on
    // to its documents.
    if (m_yaVinculado)
        return true;
    const int n = cantidadCandidatos();
    if (n >= 2 && !m_seleccion)
        return false;
    if (modoManual())
        return true;
    // An empty list was caught by modoManual, so n is 0 here only when no list was applied, and
    // the answer is then false.
    return n >= 1 || m_seleccion.has_value();
}

QString VincularComprobanteForm::intro() const
{
    if (m_yaVinculado)
        return QStringLiteral("Comprobante vinculado. Adjuntá documentos y completá el registro.");
    if (modoManual())
        return QStringLiteral("Indicá los datos del comprobante y confirmá en un solo paso.");
    if (!m_seleccion && cantidadCandidatos() >= 2)
        return QStringLiteral("Seleccioná el comprobante en el libro SIRE y confirmá.");
    return QStringLiteral("Confirmá el comprobante del libro SIRE.");
}

QString VincularComprobanteForm::tipoActual() const
{
    return m_seleccion ? m_seleccion->tipoComprobante : m_tipo;
}

QString VincularComprobanteForm::etiquetaTipo() const
{
    const QString codigo = tipoActual();
    return ModeloFacturacionDraft::etiquetaTipoComprobanteCodigo(codigo) + QStringLiteral(" (") + codigo
           + QLatin1Char(')');
}

QString VincularComprobanteForm::numeroMostrado() const
{
    if (m_seleccion && !m_seleccion->numeroCompleto.value_or(QString()).trimmed().isEmpty())
        return *m_seleccion->numeroCompleto;
    // One typed half is enough to show the fields; the number detected for the service is used
    // only when both are blank.
    if (!m_serie.trimmed().isEmpty() || !m_numero.trimmed().isEmpty())
        return m_serie.trimmed() + QLatin1Char('-') + m_numero.trimmed();
    if (const std::optional<QString> detectado = m_servicio.numeroComprobanteExternoDetectado())
        return *detectado;
    return QStringLiteral("—");
}

QString VincularComprobanteForm::fechaEmisionMostrada() const
{
    if (m_seleccion && !m_seleccion->fechaEmision.value_or(QString()).trimmed().isEmpty())
        return formatAppDateFromIsoString(m_seleccion->fechaEmision);
    if (!m_servicio.fechaGuiaRemision.value_or(QString()).trimmed().isEmpty())
        return formatAppDateFromIsoString(m_servicio.fechaGuiaRemision);
    return QStringLiteral("—");
}

QString VincularComprobanteForm::periodoVinculo() const
{
    // A candidate without a period takes the one the list was searched with, such as "202601". The
    // typed period counts only in manual mode.
    const QString delListado = m_candidatos ? m_candidatos->periodo : QString();
    if (m_seleccion)
        return m_seleccion->periodo ? *m_seleccion->periodo : delListado;
    return modoManual() ? m_periodo : delListado;
}

QString VincularComprobanteForm::etiquetaCandidato(const CandidatoLibroSireVenta &c) const
{
    const QString numero = c.numeroCompleto ? *c.numeroCompleto : c.serie + QLatin1Char('-') + c.numero;
    const QString moneda = c.moneda ? *c.moneda : m_servicio.moneda;
    return numero + QStringLiteral(" · ") + formatAppCurrency(c.total.value_or(Decimal()), moneda);
}

// Looks at the typed fields alone and gathers every message at once, whereas vinculo stops at the
// first refusal.
VincularCamposErrores VincularComprobanteForm::validarCampos() const
{
    VincularCamposErrores e;
    const QString requerido = QStringLiteral("Requerido");
    if (m_serie.trimmed().isEmpty())
        e.set(VincularCampo::serie, requerido);
    if (m_numero.trimmed().isEmpty())
        e.set(VincularCampo::numero, requerido);
    if (!vincularPeriodoValido(m_periodo.trimmed()))
        e.set(VincularCampo::periodo, QStringLiteral("Use formato AAAAMM"));
    return e;
}

VinculoComprobante VincularComprobanteForm::vinculo() const
{
    VinculoComprobante v;
    v.documento.periodo = periodoVinculo().trimmed();
    v.documento.tipoComprobante = tipoActual();
    v.documento.serie = m_seleccion ? m_seleccion->serie : m_serie.trimmed();
    v.documento.numero = m_seleccion ? m_seleccion->numero : m_numero.trimmed();
    // Checked after the values are gathered, so the same rules cover a chosen candidate and typed
    // data.
    if (!vincularPeriodoValido(v.documento.periodo))
        throw AppException(QStringLiteral("Período SIRE inválido (use AAAAMM)."));
    if (v.documento.serie.trimmed().isEmpty() || v.documento.numero.trimmed().isEmpty())
        throw AppException(QStringLiteral("Serie y número son obligatorios."));
    // Without a positive row id, idRow stays 0 and the link goes by the document's own data.
    if (m_seleccion && m_seleccion->idRow > 0)
        v.idRow = m_seleccion->idRow;
    return v;
}
