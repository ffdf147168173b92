#pragma once

#include "features/general/form_state.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/facturacion/guias/domain/grt_caso_flujo.h"
#include "features/modules/facturacion/guias/domain/grt_formulario.h"
#include "features/modules/facturacion/guias/forms/guia_remitente_emitir_state.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The carrier-guide form works with the same collaborators as the shipper's.
using GuiaTransportistaDependencias = GuiaRemitenteDependencias;

// How the carrier-guide form is opened, besides its data and a correction.
struct GuiaTransportistaOpciones
{
    // Quick issue requested (one step with the preview).
    bool emisionRapida = false;
    // Issue a carrier's guide even where the shipper's guide could replace it.
    bool forzarEmisionGrt = false;
};

// The carrier's dispatch guide form (SUNAT document 31) apart from its
// widgets: the fields, the case of the trip and the mode it gives, the
// start-up load, the filling from flat guide data and the two flat maps
// built from the fields. Every continuation asks that the form is still open.
// The fields whose message shows under them.
enum class GuiaTransportistaCampo { docRelNumero };

class GuiaTransportistaEmisionSheetState : public QObject
{
    Q_OBJECT
public:
    enum class UnidadPeso { kg, ton };
    enum class PagadorFlete { remitente, subcontratador, tercero };

    GuiaTransportistaEmisionSheetState(GuiaTransportistaDependencias deps, QJsonObject datosExtraccion,
                                       GuiaCorreccionEntrada correccion = {}, GuiaTransportistaOpciones opciones = {},
                                       QObject *parent = nullptr);
    ~GuiaTransportistaEmisionSheetState() override;

    // ---- case ----
    GrtCasoEvaluacion evaluacion{GrtCasoFlujo::grtSinGrr, {}, {}};

    // ---- emission ----
    std::optional<QString> serie;
    QStringList series;
    QDate fechaEmision;
    QDate fechaTraslado;
    bool cargando = false;
    std::optional<QString> errorCarga;
    bool enviando() const { return m_busy.saving(); }
    const FormBusy &busy() const { return m_busy; }

    // ---- related document ----
    QString docRelTipo = QStringLiteral("01");
    QString docRelNumero;
    bool docRelEmisorEsRemitente = true;
    // The field messages (the related document's number).
    FieldChecks<GuiaTransportistaCampo> campos;
    std::optional<QString> docRelNumeroError() const { return campos.problem(GuiaTransportistaCampo::docRelNumero); }

    // ---- parties: shipper, consignee, the related document's issuer ----
    PartyLookup &remitente() { return *m_remitente; }
    const PartyLookup &remitente() const { return *m_remitente; }
    PartyLookup &destinatario() { return *m_destinatario; }
    const PartyLookup &destinatario() const { return *m_destinatario; }
    // Only a RUC: its number and name stand for the issuer's.
    PartyLookup &docRelEmisor() { return *m_docRelEmisor; }
    const PartyLookup &docRelEmisor() const { return *m_docRelEmisor; }

    // ---- route ----
    QString partidaDireccion;
    QString llegadaDireccion;
    std::optional<UbigeoPick> partidaPick;
    std::optional<UbigeoPick> llegadaPick;
    std::optional<QString> partidaUbigeo;
    std::optional<QString> llegadaUbigeo;
    bool resolviendoUbigeos = false;

    // ---- cargo ----
    QString peso;
    UnidadPeso unidadPeso = UnidadPeso::kg;
    GuiaLineasBienes lineas;
    QStringList descripcionesCarga;
    bool descripcionesSolicitadas = false;
    QString observacion;

    // ---- subcontracting and the freight payer ----
    bool subcontratado = false;
    PartyLookup &subcontratador() { return *m_subcontratador; }
    const PartyLookup &subcontratador() const { return *m_subcontratador; }
    PagadorFlete pagadorFleteTipo = PagadorFlete::remitente;
    // The payer when it is a third party: a RUC or a DNI.
    PartyLookup &pagador() { return *m_pagador; }
    const PartyLookup &pagador() const { return *m_pagador; }

    // ---- indicators ----
    bool indicadorTransbordo = false;
    bool indicadorRetornoVacio = false;
    bool indicadorRetornoEnvases = false;

    // ---- own-fleet logistics ----
    GuiaLogisticaState logistica;
    bool logisticaCatalogosSolicitados = false;
    bool logisticaHidratada = false;
    // Vehicle and driver data taken from a corrected guide.
    std::optional<QJsonObject> logisticaCorreccion;

    // ---- inputs ----
    const QJsonObject &datosExtraccion() const { return m_datosExtraccion; }
    const GuiaCorreccionEntrada &correccion() const { return m_correccion; }
    const GuiaTransportistaOpciones &opciones() const { return m_opciones; }
    const GuiaTransportistaDependencias &dependencias() const { return m_deps; }
    // The detail of the guide being corrected, once the load read it (empty when none).
    const QJsonObject &detalleCorreccion() const { return m_detalleCorreccion; }

    // ---- modes ----
    bool esCorreccionGrt() const { return m_correccion.guiaId.has_value(); }
    // Fixed at opening: the shipper's guide stands in for the carrier's.
    bool modoGrrSustituta() const;
    // Worked out from the fields each time: quick issue while nothing is missing.
    bool modoEmisionRapida() const;
    int wizardStepCount() const { return modoGrrSustituta() || modoEmisionRapida() ? 1 : 3; }

    // The case of flat data as this form sees it (a correction never substitutes).
    GrtCasoEvaluacion evaluarCasoFormulario(const QJsonObject &datos) const;
    GrtCasoEvaluacion reevaluar() const { return evaluarCasoFormulario(datosMergedBase()); }

    // ---- step checks ----
    // The first problem of a step (every step in the quick mode; the
    // substitute's own check in its mode), or none. May put the related
    // document's number in its canonical form and note its format error.
    std::optional<QString> validateWizardStep(int step);
    std::optional<QString> validarEmisionCompleta();
    std::optional<QString> validarParticipantes() const;
    std::optional<QString> validarDocumentoRelacionado();
    bool docRelRequiereRucEmisor() const;
    std::optional<QString> docRelNumeroFormatoError() const;
    void applyDocRelNumeroCanonical();

    // ---- what the sections change (each emits changed) ----
    // A related-document type chosen: normalised; the number's error goes.
    void elegirDocRelTipo(const QString &codigo);
    // A keystroke in the number: a shown error goes.
    void editarDocRelNumero(const QString &texto);
    // Leaving the number or Enter: its canonical form, then its format error.
    void validarDocRelNumeroEnCampo();
    // On empties the issuer; off copies the shipper's number and name.
    void setDocRelEmisorEsRemitente(bool valor);
    // Off puts the payer back to the shipper and empties the subcontractor and the payer.
    void setSubcontratado(bool valor);
    // "remitente", "subcontratador" or "tercero"; any but a third party empties the payer.
    void elegirPagadorFlete(const QString &valor);
    void setRutaUbigeo(bool partida, const std::optional<UbigeoPick> &pick, const std::optional<QString> &codigo);
    // The first error of the unit, vehicle and driver registers that hold nothing, none otherwise.
    std::optional<QString> errorCatalogosLogistica() const;
    // Asks the registers that hold nothing again, then fills the fleet anew.
    void reintentarCatalogosLogistica();

    // ---- population and merged data ----
    void poblarDesdeDatosExtraccion(const QJsonObject &datos);
    // Fills the form from an issued guide's record (the corrected guide's
    // detail, or its row): its flat data, then what the record alone says
    // (series, payer, goods, weight unit, vehicle and driver). Nothing once closed.
    void aplicarCorreccionDesdeGuia(const QJsonObject &registro);
    void hydrateLogisticaDesdeServicio();
    // The fields as typed values; the flat maps are written from them over the trip's data.
    GrtFormulario formulario() const;
    // For the case evaluation, the substitute panel and the logistics.
    QJsonObject datosMergedBase() const;
    // For the body.
    QJsonObject datosMerged() const;
    QString docRelRucEfectivo() const;
    QString docRelNumeroEfectivo() const;
    // The weight typed, through the amount reader.
    std::optional<Decimal> pesoTotal() const;

    static QString fmtIso(const QDate &fecha);
    // An ISO date or date-time, else a leading "dd/MM/yyyy"; none otherwise.
    static std::optional<QDate> parseDate(const QJsonValue &valor);

    // ---- issuing ----
    enum class Aviso { error, warning, success };
    // Where the form's toasts go (the sheet shows them); none: nowhere.
    void setAvisos(std::function<void(Aviso, const QString &)> avisos) { m_avisos = std::move(avisos); }
    // The guide the service holds once its create answered (or it was found
    // after a lost answer): never created again; a later press runs only
    // the steps still missing for it.
    // Held by the login's guides controller for the trip until its steps end.
    using GuiaCreada = GuiaTransportistaPendiente;
    const std::optional<GuiaCreada> &guiaCreada() const { return m_creada; }
    // A send whose outcome nobody knows: the action stays closed.
    bool envioBloqueado() const { return m_bloqueado; }
    // The shell's action: the substitution in its mode, else the issue.
    // Never fails: problems are told through the toasts.
    QCoro::Task<void> submit();
    QCoro::Task<void> crear();
    // After an unknown outcome: the look-up once more; a guide found goes on with its trip steps.
    QCoro::Task<void> comprobarDeNuevo();
    bool puedeComprobarDeNuevo() const { return bool(m_comprobarDeNuevo); }
    // Why the action is closed, or that the look-up runs; empty otherwise.
    const QString &avisoEnvio() const { return m_avisoEnvio; }
    QCoro::Task<void> confirmarGrrSustituta();
    // The six-digit code of a route point: the code when it has six
    // characters, else asked of the ubigeo service for the pick.
    QCoro::Task<std::optional<QString>> codigoUbigeoListo(std::optional<UbigeoPick> pick, std::optional<QString> codigo);
    // The body, or none after an error toast with its first problem.
    std::optional<OrderedJsonObject> buildSunatPayload();
    // A correction of a carrier's guide SUNAT refused because the shipper's guide covers the transport.
    bool grtSunatNoNecesaria() const;
    // The trip the data was made for (`id_servicio`, a number or its text).
    std::optional<qint64> idServicio() const;
    // The created guide's number: `numero_completo`, else series "-" correlative.
    static QString numeroGuiaDeRespuesta(const QJsonObject &respuesta);
    // `id`, else `id_guia`, as a number or its text.
    static std::optional<qint64> idGuiaDeRespuesta(const QJsonObject &respuesta);
    // "guia_transportista_" + the number with anything but letters, digits, "_" and "-" as "_" + ".pdf".
    static QString nombreArchivoPdfGrt(const QString &numero);

    // ---- lifecycle ----
    QCoro::Task<void> inicializarFormulario();
    QCoro::Task<void> resolverUbigeosSiFaltan();
    // The shell's step: the transport step asks for its registers once.
    void setStep(int step);
    int step() const { return m_recursos.step(); }
    bool abierto() const { return m_activo; }
    int generacion() const { return m_generacion; }
    GuiaPostFrameQueue &postFrameQueue() { return m_postFrame; }
    // Closing: nothing changes any more; the lookups' pauses stop.
    void cerrar();

signals:
    // Any change to show; `cambioCargaOEnvio` asks the shell to read the
    // busy mark, the step count and the labels again.
    void changed();
    void cambioCargaOEnvio();
    // The guide was issued or corrected, or the shipper's guide confirmed in its place.
    void terminada();

private:
    enum class PasoEnvio { hecho, faltaPdf, detenido };
    // The related document as written, none without a number.
    std::optional<GrtFormulario::DocRelacionado> docRelacionado() const;
    // The PDF step, kept by the guides controller: it goes on if the form closes.
    QCoro::Task<void> adjuntarPdf(qint64 viaje);
    void guardarPendiente();
    QCoro::Task<void> emitir(bool comprobar);
    QCoro::Task<PasoEnvio> pasosEmision(bool comprobar);
    void setEnviando(bool valor);
    void avisar(Aviso tipo, const QString &texto);
    void alAbrir();
    // The checks of one step, whatever the mode.
    std::optional<QString> validarPaso(int step);
    void notifyEmbeddedParent();
    // The goods lines rebuilt from a non-empty `items` list (one new line
    // when no element is a map); false, and nothing changed, otherwise.
    bool reemplazarLineasDesdeItems(const QJsonValue &items);
    bool sigueActivo(int generacion) const { return m_activo && m_generacion == generacion; }

    GuiaTransportistaDependencias m_deps;
    QJsonObject m_datosExtraccion;
    GuiaCorreccionEntrada m_correccion;
    GuiaTransportistaOpciones m_opciones;
    QJsonObject m_detalleCorreccion;
    std::unique_ptr<PartyLookup> m_remitente;
    std::unique_ptr<PartyLookup> m_destinatario;
    std::unique_ptr<PartyLookup> m_docRelEmisor;
    std::unique_ptr<PartyLookup> m_subcontratador;
    std::unique_ptr<PartyLookup> m_pagador;
    GuiaPostFrameQueue m_postFrame;
    bool m_activo = true;
    int m_generacion = 0;
    GuiaRecursosTransporte m_recursos;
    std::function<void(Aviso, const QString &)> m_avisos;
    std::optional<GuiaCreada> m_creada;
    bool m_esperandoPdf = false;
    bool m_bloqueado = false;
    QString m_avisoEnvio;
    std::function<QCoro::Task<IssueResult<QJsonObject>>(const QObject *)> m_comprobarDeNuevo;
    FormBusy m_busy;
};
