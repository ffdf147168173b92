#pragma once

#include "features/general/form_state.h"
#include "core/api/issue_once.h"
#include "core/api/ordered_json.h"
#include "core/async/async_result.h"
#include "features/lookups/ubigeo_pick.h"
#include "features/modules/facturacion/guias/domain/guia_lineas_bienes.h"
#include "features/modules/facturacion/guias/domain/guia_logistica_models.h"
#include "features/modules/facturacion/guias/domain/guia_party_lookup.h"
#include "features/modules/facturacion/base/domain/guia_post_frame_queue.h"
#include "features/modules/facturacion/guias/domain/guia_transportista_logistica_manual.h"
#include "features/modules/facturacion/guias/forms/guia_recursos_transporte.h"
#include "features/modules/facturacion/guias/models/guia_catalogos.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class ClientesController;
class ConductoresController;
class ConductoresRepository;
class EjecutorasController;
class EmpresaRepository;
class GuiasController;
class OneShotTimer;
class ServiciosController;
class ServiciosRepository;
class TimerSource;
class UbigeosApi;
class VehiculosController;
class VehiculosRepository;

// The SUNAT indicators of a shipper's guide.
class GuiaRemisionIndicadores
{
public:
    GuiaRemisionIndicadores() = delete;

    static inline const QString transbordo = QStringLiteral("SUNAT_Envio_IndicadorTransbordoProgramado");
    static inline const QString m1l = QStringLiteral("SUNAT_Envio_IndicadorTrasladoVehiculoM1L");
    static inline const QString retornoEnvases = QStringLiteral("SUNAT_Envio_IndicadorRetornoVehiculoEnvasesVacios");
    static inline const QString vehiculoConductoresTransp =
        QStringLiteral("SUNAT_Envio_IndicadorVehiculoConductoresTransp");

    static QStringList build(bool vehiculoConductoresTransportista, bool retornoEnvases, bool transbordo, bool m1l);
    // A list one of whose elements' text holds "M1L".
    static bool contieneM1L(const QJsonValue &indicadores);
};

// What the shipper-guide form works with, filled by its opener from the
// sheet scope: the form looks nothing up by itself. Registers may be absent.
struct GuiaRemitenteDependencias
{
    EmpresaRepository &empresa;
    GuiasController &guias;
    UbigeosApi *ubigeos = nullptr;
    ClientesController *clientes = nullptr;
    ConductoresController *conductores = nullptr;
    VehiculosController *vehiculos = nullptr;
    EjecutorasController *ejecutoras = nullptr;
    // The typed-in carrier vehicle and driver look-ups (plates, DNIs) ask these.
    VehiculosRepository *vehiculosRepo = nullptr;
    ConductoresRepository *conductoresRepo = nullptr;
    // The registers of the transport step that are still empty, asked once.
    std::function<QCoro::Task<void>()> refrescarCatalogosLogistica;
    // The cargo-description catalogue.
    std::function<QCoro::Task<QStringList>()> descripcionesCarga;
    PartyLookupServices partes;
    // The trips a carrier's guide is recorded on (its stage, its PDF).
    ServiciosRepository *servicios = nullptr;
    ServiciosController *serviciosController = nullptr;
    // The app timers when none.
    TimerSource *timers = nullptr;
};

// The issued guide being corrected: its id, its list row and the pending
// read of its detail.
struct GuiaCorreccionEntrada
{
    std::optional<qint64> guiaId;
    std::optional<QJsonObject> inicial;
    std::optional<AsyncResult<QJsonObject>> detalleRemoto;
};

// The detail of the guide being corrected: the pending read, else the
// row when that read fails (the failure when there is no row either); the
// row alone when no read was handed.
QCoro::Task<std::optional<QJsonObject>> guiaFetchDetalleCorreccion(GuiaCorreccionEntrada correccion);

// A body, or the first problem that stopped it.
struct GuiaRemitentePayload
{
    std::optional<OrderedJsonObject> body;
    std::optional<QString> error;
};

// A branch fill a rule asks for: the point and the branch's local code.
struct GuiaRellenoSucursal
{
    QString codigo;
    bool partida = false;
    friend bool operator==(const GuiaRellenoSucursal &, const GuiaRellenoSucursal &) = default;
};

// The shipper's dispatch guide form apart from its widgets: every value the
// steps show and edit, the start-up load, the motive and mode rules, the
// checks, the body and the correction prefill. Changes requested by fields
// run after the current frame (`postFrame`) and only while the form is open.
// The fields whose message shows under them.
enum class GuiaRemitenteCampo { transpRuc };

class GuiaRemitenteEmitirSheetState : public QObject
{
    Q_OBJECT
public:
    GuiaRemitenteEmitirSheetState(GuiaRemitenteDependencias deps, GuiaCorreccionEntrada correccion = {},
                                  QObject *parent = nullptr);
    ~GuiaRemitenteEmitirSheetState() override;

    // ---- consignee, buyer and carrier ----
    PartyLookup &destinatario() { return *m_destinatario; }
    const PartyLookup &destinatario() const { return *m_destinatario; }
    PartyLookup &comprador() { return *m_comprador; }
    const PartyLookup &comprador() const { return *m_comprador; }
    bool compradorActivo = false;
    QString transpTipoDoc = QStringLiteral("6");
    QString transpRuc;
    QString transpRazon;
    QString transpMtc;
    std::optional<QString> transpRucConsultado;
    bool transpRucLoading = false;
    // The field messages (the carrier's RUC).
    FieldChecks<GuiaRemitenteCampo> campos;
    std::optional<QString> transpRucError() const { return campos.problem(GuiaRemitenteCampo::transpRuc); }
    bool transpRazonManual = false;
    bool transpMtcManual = false;
    std::unique_ptr<OneShotTimer> transpRucTimer;

    // ---- emission and transfer ----
    std::optional<QString> serie;
    QStringList series;
    QDate fechaEmision;
    QDate fechaTraslado;
    QDate fechaEntregaBienes;
    QString motivo = QStringLiteral("01");
    QList<GuiaCatalogoOpcion> motivos;
    QString modo = QStringLiteral("02");
    QString peso;
    QString unidadPeso = QStringLiteral("KGM");
    QString bultos;
    QString observacion;
    bool indicadorTransbordo = false;
    bool indicadorM1L = false;
    bool indicadorRetornoEnvases = false;
    int revisionRuta = 0;

    // ---- route ----
    std::optional<UbigeoPick> partidaPick;
    std::optional<UbigeoPick> llegadaPick;
    std::optional<QString> partidaUbigeo;
    std::optional<QString> llegadaUbigeo;
    QString partidaDireccion;
    QString llegadaDireccion;
    QString partidaRuc;
    QString partidaCodLocal;
    QString llegadaRuc;
    QString llegadaCodLocal;

    // ---- company ----
    QString empresaRuc;
    QString empresaNombre;
    QStringList codigosSucursal;
    QList<QJsonObject> sucursales;

    // ---- goods and transport ----
    GuiaLineasBienes lineas;
    QStringList descripcionesCarga;
    GuiaLogisticaState logistica;
    GuiaTransportistaLogisticaManualState logisticaManual;

    // ---- lifecycle ----
    bool cargando = true;
    std::optional<QString> errorCarga;
    bool enviando() const { return m_busy.saving(); }
    const FormBusy &busy() const { return m_busy; }
    bool logisticaCatalogosSolicitados = false;
    bool descripcionesSolicitadas = false;

    const GuiaCorreccionEntrada &correccion() const { return m_correccion; }
    bool esCorreccion() const { return m_correccion.guiaId.has_value(); }
    // Open until `cerrar`; every continuation asks it.
    bool abierto() const { return m_activo; }
    int generacion() const { return m_generacion; }
    GuiaPostFrameQueue &postFrameQueue() { return m_postFrame; }
    const GuiaRemitenteDependencias &dependencias() const { return m_deps; }

    // A state change after the current frame, only while open; then `changed`.
    void postFrameSetState(std::function<void()> change);
    // A text set by the program (a prefill) only while the form is open.
    void asignarTexto(QString &campo, const QString &texto);

    // The series of a branch field (a list, or comma-separated text), read
    // by the company's own readers, keeping those of exactly 4 characters.
    static QStringList parseSeriesField(const QJsonValue &valor);

    // ---- derived ----
    bool esTransportePublico() const { return modo == QLatin1String("01"); }
    bool esMotivoCompra() const { return motivo == QLatin1String("02"); }
    bool esTrasladoEntreEstablecimientos() const { return motivo == QLatin1String("04"); }
    bool motivoExigeDestinatarioEmisor() const { return esMotivoCompra() || esTrasladoEntreEstablecimientos(); }
    bool llegadaDesdeEstablecimientoEmisor() const { return motivoExigeDestinatarioEmisor(); }
    bool logisticaOpcional() const;
    bool puedeUsarMotivo04() const;
    std::optional<QString> avisoMotivo04NoDisponible() const;
    QString codigoLocalLlegadaPorDefecto() const;
    QStringList opcionesLocalLlegada() const;
    std::optional<QJsonObject> sucursalPorCodigo(const QString &codigo) const;

    // ---- checks ----
    std::optional<QString> validateWizardStep(int step) const;
    std::optional<QString> validarDestinatario() const;
    std::optional<QString> validarDestinatarioMotivoEmisor() const;
    std::optional<QString> validarComprador() const;
    std::optional<QString> validarLlegadaEstablecimientoCompra() const;
    std::optional<QString> validarCamposEstablecimientos() const;
    std::optional<QString> validarTransportistaDistintoEmisor() const;
    // The weight typed, read by the amount reader; none unless above 0.
    std::optional<Decimal> pesoTotal() const;

    // ---- body ----
    GuiaRemitentePayload buildPayload() const;

    // ---- motive, mode and presets ----
    // The motive selector's choice: the route revision moves at once, the
    // change itself after the frame.
    void onMotivoTrasladoChanged(const QString &codigo);
    // The mode buttons' choice, applied after the frame.
    void onModoTransporteChanged(const QString &modoNuevo);
    void aplicarModoTransporte(const QString &modoNuevo);
    void aplicarModoM1L(bool valor);
    void aplicarPresetDestinatarioEmisor();
    void limpiarPresetDestinatarioEmisor();
    void aplicarPresetMotivo02();
    void aplicarPresetMotivo04();
    QCoro::Task<void> autocompletarLlegadaMotivoCompra(bool force = false);
    void autocompletarRutaMotivo04();
    void limpiarDatosRuta();
    void limpiarDatosTransportista();
    void quitarComprador();

    // ---- route from branches ----
    void onPartidaLocalChanged(const QString &codigo);
    void onLlegadaLocalChanged(const QString &codigo);
    void onRutaUbigeoChanged(const std::optional<QString> &codigo, bool partida, const std::optional<UbigeoPick> &pick);
    QCoro::Task<void> aplicarSucursalARuta(QString codigo, bool partida);

    // ---- carrier company ----
    static inline const QString rucTransportistaInvalido = QStringLiteral("El RUC del transportista debe tener 11 dígitos.");
    static inline const QString rucTransportistaNoEncontrado =
        QStringLiteral("RUC no encontrado en consulta SUNAT. Ingresá la razón social manualmente.");
    // Keystrokes of the carrier fields: the texts change at once, the rest after the frame.
    void onTransportistaNumDocChanged(const QString &texto);
    void onTransportistaRazonChanged(const QString &texto);
    void onTransportistaMtcChanged(const QString &texto);
    // The carrier's RUC, then its MTC registration (also after a failed RUC
    // step). `pedido` when the user asked; `force` looks up the last RUC again.
    QCoro::Task<void> consultarRucTransportista(bool pedido, bool force = false);
    static QString mensajeLookupRuc(const std::exception_ptr &fallo);

    // ---- issuing ----
    // Issues the guide (or sends the correction) once: from the first press
    // until the outcome is known the action is closed; an outcome nobody
    // knows keeps it closed and `comprobarDeNuevo` looks once more.
    // Never fails: what happened is told through `mensaje`.
    QCoro::Task<void> crear();
    QCoro::Task<void> comprobarDeNuevo();
    bool envioBloqueado() const { return m_bloqueado; }
    bool puedeComprobarDeNuevo() const { return bool(m_comprobarDeNuevo); }
    // Why the action is closed, or that the look-up runs; empty otherwise.
    const QString &avisoEnvio() const { return m_avisoEnvio; }

    // ---- lifecycle ----
    // The start-up load; the form is created loading.
    QCoro::Task<void> inicializarFormulario();
    // The shell's step: on reaching the transport step the registers and
    // the cargo catalogue are asked once.
    void setStep(int step);
    QCoro::Task<std::optional<QJsonObject>> fetchDetalleCorreccion();
    QCoro::Task<void> hydrateCorreccion(QJsonObject registro);
    QCoro::Task<void> aplicarCorreccionInicial(QJsonObject registro);
    // Closing: nothing changes any more; timers stop.
    void cerrar();
    // The sending mark; every change is told.
    void setEnviando(bool valor);

signals:
    // Any change to show; `cambioCargaOEnvio` when loading or sending changed.
    void changed();
    void cambioCargaOEnvio();
    // A result to show: a toast, an error when `error`.
    void mensaje(const QString &texto, bool error);
    // The guide was issued or corrected.
    void terminada();

private:
    void alResultado(const IssueResult<QJsonObject> &r, const QString &serie);
    void leerSeriesDeReserva();
    bool sigueActivo(int generacion) const { return m_activo && m_generacion == generacion; }

    GuiaRemitenteDependencias m_deps;
    GuiaCorreccionEntrada m_correccion;
    std::unique_ptr<PartyLookup> m_destinatario;
    std::unique_ptr<PartyLookup> m_comprador;
    GuiaPostFrameQueue m_postFrame;
    bool m_activo = true;
    int m_generacion = 0;
    GuiaRecursosTransporte m_recursos;
    bool m_bloqueado = false;
    QString m_avisoEnvio;
    std::function<QCoro::Task<IssueResult<QJsonObject>>(const QObject *)> m_comprobarDeNuevo;
    FormBusy m_busy;
};
