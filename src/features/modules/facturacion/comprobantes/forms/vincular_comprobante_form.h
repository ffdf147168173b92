#pragma once

#include "features/general/form_state.h"
#include "features/modules/facturacion/base/domain/registro_externo_presentacion.h"
#include "features/modules/facturacion/comprobantes/models/candidatos_libro_servicio.h"
#include "features/modules/facturacion/comprobantes/models/factura_servicio_parametros.h"
#include "features/modules/facturacion/base/models/facturacion_pendiente.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// What the link sheet answers when it closes itself: completed, closed with
// the link made, or the link discarded.
struct VincularComprobanteResult
{
    std::optional<RegistroComprobanteExternoEstado> estado;
    bool descartado = false;

    static VincularComprobanteResult completo() { return {RegistroComprobanteExternoEstado::completo, false}; }
    static VincularComprobanteResult vinculado() { return {RegistroComprobanteExternoEstado::vinculado, false}; }
    static VincularComprobanteResult descartada() { return {std::nullopt, true}; }
    friend bool operator==(const VincularComprobanteResult &, const VincularComprobanteResult &) = default;
};

// The SIRE period (YYYYMM) of a guide date: "2026-01-15" gives "202601", a
// date without separators its first six characters; under 7 characters, none.
QString periodoFromFechaGuia(const std::optional<QString> &fechaGuia);

// "Comprobante vinculado." or "Comprobante vinculado con PDF y XML." (the files sent).
QString mensajeExitoVinculacion(bool conPdf, bool conXml);

// The stored file's id of an upload's answer ("id_archivo", a number, cut to
// an integer); fails with "Upload sin id_archivo" without one.
qint64 idArchivoDeSubida(const QJsonObject &respuesta);

// How a service gets linked: to a register row (`idRow` > 0) or by the
// voucher's own data.
struct VinculoComprobante
{
    qint64 idRow = 0;
    DocumentoSireVinculo documento;
};

// The manual fields; their messages go under them.
enum class VincularCampo { serie, numero, periodo };
using VincularCamposErrores = FieldChecks<VincularCampo>;

// The link sheet's state without its widgets: the service, the candidates of
// the sales register, the choice and the three typed fields. The sheet
// shows what it says and calls the service with what `vinculo` gives.
class VincularComprobanteForm
{
public:
    explicit VincularComprobanteForm(FacturacionPendiente servicio);

    const FacturacionPendiente &servicio() const { return m_servicio; }

    // ---- loading the candidates
    void empezarCarga();
    void aplicarCandidatos(const CandidatosLibroServicio &respuesta);
    void falloCarga(const QString &texto);
    bool cargando() const { return m_busy.loading(); }
    const std::optional<QString> &errorCarga() const { return m_errorCarga; }
    const std::optional<CandidatosLibroServicio> &candidatos() const { return m_candidatos; }
    int cantidadCandidatos() const { return m_candidatos ? int(m_candidatos->items.size()) : 0; }

    // ---- the user's choices
    // The first candidate with that row id; its data go into the fields.
    void seleccionar(qint64 idRow);
    const std::optional<CandidatoLibroSireVenta> &seleccion() const { return m_seleccion; }
    void setTipo(const QString &tipo) { m_tipo = tipo; }
    void setPeriodo(const QString &texto) { m_periodo = texto; }
    void setSerie(const QString &texto) { m_serie = texto; }
    void setNumero(const QString &texto) { m_numero = texto; }
    const QString &periodoTexto() const { return m_periodo; }
    const QString &serieTexto() const { return m_serie; }
    const QString &numeroTexto() const { return m_numero; }
    const QString &tipo() const { return m_tipo; }

    // ---- the confirmation
    void setOcupado(bool ocupado) { m_busy.setSaving(ocupado); }
    bool ocupado() const { return m_busy.saving(); }
    const FormBusy &busy() const { return m_busy; }
    // A link made stays made: from then on only the documents step remains.
    void marcarVinculado() { m_yaVinculado = true; }
    bool yaVinculado() const { return m_yaVinculado; }

    bool modoManual() const;
    bool puedeConfirmar() const;
    QString intro() const;
    // The chosen candidate's type, else the sheet's.
    QString tipoActual() const;
    QString etiquetaTipo() const;
    QString numeroMostrado() const;
    QString fechaEmisionMostrada() const;
    // The period a link would send (also the "Período SIRE" row).
    QString periodoVinculo() const;
    // "F001-00000012 · S/ 1,180.00": the entry of a candidate in the selector.
    QString etiquetaCandidato(const CandidatoLibroSireVenta &candidato) const;

    VincularCamposErrores validarCampos() const;
    // The link's values; fails with the refusal's text.
    VinculoComprobante vinculo() const;

private:
    FacturacionPendiente m_servicio;
    QString m_periodo;
    QString m_serie;
    QString m_numero;
    QString m_tipo = QStringLiteral("01");
    FormBusy m_busy{FormStage::loading};
    bool m_yaVinculado = false;
    std::optional<QString> m_errorCarga;
    std::optional<CandidatosLibroServicio> m_candidatos;
    std::optional<CandidatoLibroSireVenta> m_seleccion;
};
