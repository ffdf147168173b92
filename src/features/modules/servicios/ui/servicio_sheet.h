#pragma once

#include "core/async/async_result.h"
#include "features/korvan_expert/domain/korvan_expert_context.h"
#include "features/modules/servicios/forms/servicio_form.h"
#include "features/modules/servicios/models/guia_extracted.h"
#include "features/modules/servicios/models/servicio.h"
#include "features/modules/servicios/models/servicio_adjunto.h"
#include "features/modules/servicios/services/servicio_virtual_emision.h"
#include "features/modules/servicios/ui/servicio_sheet_chip_tab_bar.h"
#include "features/modules/servicios/ui/servicio_sheet_deps.h"
#include "features/modules/servicios/ui/servicio_sheet_peso_trio.h"
#include "features/modules/servicios/ui/servicio_sheet_preview.h"
#include "features/modules/servicios/ui/servicio_sheet_ticket.h"
#include "features/modules/servicios/ui/servicio_sheet_validaciones.h"
#include "features/modules/servicios/ui/servicios_screen.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QDialog;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class ServiciosController;
class InlineConfirmPanel;
class ServicioTextController;
class ServicioSheetRemitenteTab;
class ServicioSheetTransportistaTab;
class ServicioSheetGeneralTab;
class ServicioSheetTicketTab;
class ServicioSheetResumenTab;
class ServicioSheetAdjuntosTab;
class InlineConfirmPanel;
struct Flete;
struct LocalPickedFile;
struct OperationOptions;
struct TicketPesoConfirmado;

// The stage tab that shows the inline cargo form of a virtual guide.
enum class VirtualOperacionInlineHost { remitente, transportista };
struct Ejecutora;

// The form in which one transport service is created or edited: header with
// title, close button and error banner, the chip tab bar, the tab pages and
// the page dots. The fields being edited live in its `ServicioForm`; the
// sheet holds the stages' flow state and runs the operations. Tabs and the
// inline confirmations see only its public face: they read the form and the
// stage state and change them through the form's and the sheet's setters.
class ServicioSheet : public QWidget
{
    Q_OBJECT

public:
    using TabBuilder = std::function<QWidget *(const Servicio &)>;

    // `deps` are the services controller and the registers of the login.
    ServicioSheet(ServicioSheetDeps deps, std::optional<Servicio> servicio, bool modoOperador = false,
                  TabBuilder gastosTabBuilder = {}, TabBuilder comprobantesTabBuilder = {},
                  QWidget *parent = nullptr);
    ~ServicioSheet() override;

    // Tab model.
    bool showGeneralTab() const;
    int tabCount() const;
    QList<ServicioTabData> tabsData() const;
    std::optional<int> tabIndexOperacion() const;
    int tabIndexAdjuntos() const;
    int tabIndexCorregirRutaObservacion() const;
    bool tresEtapasCompletas() const;
    // "<showGeneralTab>_<id or nuevo>_<tabCount>": a change makes the tab set anew.
    QString tabsKey() const;
    int currentTab() const;
    void goToTab(int index);

    // Derived state shared by the tabs.
    QString fleteTipoTarifaRaw() const;
    QString fleteTipoTarifaLabelEs() const;
    bool servicioTicketRequierePesajeBal() const;
    bool servicioTicketRequiereCantidadBolsas() const;
    bool ticketRegistrado() const;
    bool remitenteRegistrado() const;
    bool remitenteEsperaGuiaDocumento() const;
    bool mostrarIdentificacionGuiaTransportista() const;
    void setFechaTicket(std::optional<QDate> fecha);
    void applyTicketFromServicio(const Servicio &servicio);
    void applyFechaGuiaRemitente(std::optional<QDate> fecha);
    QString servicioSheetTitle() const;

    // Persistence. Each runs to its end by itself; the task is for callers
    // that wait (tests, other flows).
    QCoro::Task<qint64> ensureServiceExists();
    QCoro::Task<void> saveGeneral(bool omiteDescripcionCargaPreliminarRemitente = false);
    // What the operation form changed of the ticket; none when nothing.
    std::optional<ServicioTicketPesoPatch> ticketPesoPatchFromOperacionForm() const;
    void syncOperacionFormDesdeServicio(const Servicio &servicio);
    QCoro::Task<void> confirmarServicioCompleto();
    QCoro::Task<void> enviarServicioAPapelera();

    // The close button: nothing while an operation runs.
    void prepareServicioSheetClose();
    // After a user edit of one weight field (or, with no source, after code filled them).
    void onPesoTrioFieldChanged(std::optional<PesoTrioSource> source);

    // State read by tabs and tests.
    const ServicioSheetDeps &deps() const { return m_deps; }
    ServiciosController &servicios() const { return m_servicios; }
    // The service as last read; null before the first read of a new one.
    const Servicio *snapshot() const { return m_servicio ? &*m_servicio : nullptr; }
    // Brings every view in line with the state; the tab set is made anew
    // only when its key changed. Tabs call it after changing what they show.
    void rebuild();
    ServicioForm &form() const { return *m_form; }
    const std::optional<qint64> &idServicio() const { return m_form->idServicio(); }
    const std::optional<Servicio> &servicio() const { return m_servicio; }
    const std::optional<Servicio> &ticketServicio() const { return m_ticketServicio; }
    const QList<QJsonObject> &validaciones() const { return m_validaciones; }
    bool guardando() const { return m_form->guardando(); }
    // The detail load on open has ended (loaded or failed); true at once for a new service.
    bool detalleTerminado() const { return m_detalleTerminado; }
    const std::optional<QString> &error() const { return m_error; }
    bool modoOperador() const { return m_modoOperador; }
    const std::optional<QDate> &fechaServicio() const { return m_form->fechaServicio(); }
    void setFechaServicio(std::optional<QDate> fecha);
    const std::optional<QDate> &fechaGuiaRemision() const { return m_form->fechaGuiaRemision(); }
    const std::optional<QDate> &fechaGuiaTransportista() const { return m_form->fechaGuiaTransportista(); }
    void setFechaGuiaTransportista(std::optional<QDate> fecha) { m_form->setFechaGuiaTransportista(fecha); }
    const std::optional<QDate> &fechaTicket() const { return m_form->fechaTicket(); }
    const QString &unidadTicket() const { return m_form->unidadTicket(); }
    void setUnidadTicket(const QString &unidad) { m_form->setUnidadTicket(unidad.trimmed().toUpper()); }
    // The stage's state as read (the form holds it typed).
    const QString &estadoRemitente() const { return m_form->estado(ServicioEtapa::remitente).texto(); }
    const QString &modoRemitente() const { return m_modoRemitente; }
    const QString &estadoTransportista() const { return m_form->estado(ServicioEtapa::transportista).texto(); }
    const QString &modoTransportista() const { return m_modoTransportista; }
    const QString &estadoTicket() const { return m_form->estado(ServicioEtapa::ticket).texto(); }
    const QString &modoTicket() const { return m_modoTicket; }
    const std::optional<QString> &remitenteFlujo() const { return m_remitenteFlujo; }
    const std::optional<QString> &transportistaFlujo() const { return m_transportistaFlujo; }
    const std::optional<QString> &ticketFlujo() const { return m_ticketFlujo; }
    std::optional<qint64> idCliente() const { return m_form->idCliente(); }
    std::optional<qint64> idFlete() const { return m_form->idFlete(); }
    void setIdFlete(std::optional<qint64> id) { m_form->setIdFlete(id); }
    ServicioPesoTrio &pesoTrio() { return *m_pesoTrio; }

    ServicioTextController &codigoCtrl() const { return m_form->codigo(); }
    ServicioTextController &origenCtrl() const { return m_form->origen(); }
    ServicioTextController &destinoCtrl() const { return m_form->destino(); }
    ServicioTextController &observacionesCtrl() const { return m_form->observaciones(); }
    ServicioTextController &descripcionCargaCtrl() const { return m_form->descripcionCarga(); }
    ServicioTextController &numeroGuiaRemisionCtrl() const { return m_form->numeroGuiaRemision(); }
    ServicioTextController &numeroGuiaTransportistaCtrl() const { return m_form->numeroGuiaTransportista(); }
    ServicioTextController &numeroTicketCtrl() const { return m_form->numeroTicket(); }
    ServicioTextController &pesoTicketCtrl() const { return m_form->pesoTicket(); }
    ServicioTextController &cantidadBolsasCtrl() const { return m_form->cantidadBolsas(); }
    ServicioTextController &pesoBrutoCtrl() const { return m_form->pesoBruto(); }
    ServicioTextController &pesoTaraCtrl() const { return m_form->pesoTara(); }
    ServicioTextController &fechaTicketCtrl() const { return m_form->fechaTicketTexto(); }

    // Stage flow choice and the minimum of a virtual document (servicio_sheet_flow_choice.cpp).
    QStringList missingLabelsForVirtualGuia() const;
    // True when nothing is missing; otherwise marks the operation form's
    // required fields, explains what is missing and offers "Ir a Operación".
    QCoro::Task<bool> ensureMinimosParaVirtual(QStringList missing, QString titulo);
    bool mostrarRequeridosOperacion() const { return m_mostrarRequeridosOperacion; }

    // Stage validations as observations (servicio_sheet_validaciones.cpp).
    ServicioObservacionesPorEtapa observacionesValidacionesPorEtapa(const Servicio *servicio) const;
    // Nothing for an empty list. "Omitir" and "Corregir" only with the carrier's
    // actions on a created service.
    QCoro::Task<void> showObservacionesDetalleDialog(QStringList observaciones, QString titulo,
                                                     bool accionesTransportista = false);
    void navegarCorregirObservacionTransportista();
    // Marks the carrier's stage complete, then reads the service and its validations back.
    QCoro::Task<void> omitirObservacionTransportista();

    // Shipper's guide tab (servicio_sheet_remitente.cpp).
    bool hasRemitenteData() const;
    bool remitenteGuiaPreliminarDisponible() const;
    bool subidaGuiaRemitenteRequiereValidacionCliente() const;
    // A choice of the tab's chooser; nothing when it is the current one or the stage has data.
    void pickRemitenteChoice(const QString &value);
    // Why an extracted shipper's guide is not the service client's (none: it may be used).
    std::optional<QString> errorGuiaRemitenteClienteServicio(const QJsonObject &raw, const GuiaExtracted &guia) const;
    bool remitenteUsarOcr() const { return m_remitenteUsarOcr; }
    // Each setter redraws the sheet when the value changes.
    void setRemitenteUsarOcr(bool usar);
    bool remitenteSoloAdjunto() const { return m_remitenteSoloAdjunto; }
    bool mostrarGuiaPreliminarRemitente() const { return m_mostrarGuiaPreliminarRemitente; }
    void setMostrarGuiaPreliminarRemitente(bool mostrar);
    ServicioSheetRemitenteTab *remitenteTab() const;

    // Carrier's guide tab (servicio_sheet_transportista.cpp).
    bool hasTransportistaData() const;
    bool tieneMaterialCargaParaGuiaVirtualTransportista() const;
    void pickTransportistaChoice(const QString &value);
    // Reopens the confirmation of the carrier's guide extracted earlier.
    QCoro::Task<void> useCachedGuiaTransportista();
    bool transportistaUsarOcr() const { return m_transportistaUsarOcr; }
    void setTransportistaUsarOcr(bool usar);
    bool transportistaSoloAdjunto() const { return m_transportistaSoloAdjunto; }
    ServicioSheetTransportistaTab *transportistaTab() const;

    // Document flows behind the stage tabs' buttons (servicio_sheet_workflows.cpp).
    QCoro::Task<void> autoRemitente();
    QCoro::Task<void> adjuntarGuiaRemitenteSinOcr();
    QCoro::Task<void> useCachedGuiaRemitente();
    QCoro::Task<void> virtualRemitente();
    QCoro::Task<void> autoTransportista();
    QCoro::Task<void> adjuntarGuiaTransportistaSinOcr();
    QCoro::Task<void> virtualTransportista();
    // A virtual document whose request got no answer and whose look-up could
    // not tell: its button stays closed until "Comprobar de nuevo" (in the
    // banner) finds it or finds it missing.
    bool virtualPorComprobar(DocumentoVirtual documento) const;
    QCoro::Task<void> comprobarVirtualDeNuevo();
    QPushButton *comprobarVirtualButton() const { return m_comprobarVirtual; }
    // Opens the inline confirmation of `mode` with the extracted values, the
    // file and the document (servicio_sheet_workflows.cpp).
    void setupInlineConfirm(std::optional<QJsonObject> extra, std::optional<InlineFilePreview> preview,
                            GuiaExtracted guia, InlineConfirmMode mode);
    // After "Emitir GRT" was chosen: with the shipper's guide complete, the
    // issuing starts (its full form when the sheet's own data already lack
    // carrier-guide fields); otherwise a warning and no flow chosen.
    QCoro::Task<void> abrirEmisionGrtElectronicaAlElegir();

    // The saving mark a carrier's-guide flow holds from its first wait until
    // the issuing sheet opens or the substitution is read back; lowered when
    // released or dropped, while the sheet lives.
    class MarcaGuardando
    {
    public:
        explicit MarcaGuardando(ServicioSheet *sheet);
        MarcaGuardando(MarcaGuardando &&other) noexcept;
        MarcaGuardando(const MarcaGuardando &) = delete;
        MarcaGuardando &operator=(const MarcaGuardando &) = delete;
        MarcaGuardando &operator=(MarcaGuardando &&other) noexcept;
        ~MarcaGuardando();
        void soltar();

    private:
        QPointer<ServicioSheet> m_sheet;
    };
    // The carrier-guide data of the service as the sheet holds it now
    // (servicio_sheet_transportista_sunat.cpp); empty without the guides.
    QJsonObject datosGrtDesdeServicioActual() const;
    // The service exists on the server, created first when needed (a freight
    // rate and a client chosen): then the saving mark, held, for the flow to
    // release once its sheet opens; none when busy, when something is missing
    // (its toast said so) or when the creation failed (its toast while shown).
    QCoro::Task<std::optional<MarcaGuardando>> asegurarServicioParaTransportistaSunat();
    // Ensures the service, opens the issuing sheet on the service's fresh data
    // (quick only when `faltabanDatosLocales` is false and nothing is missing)
    // and, once a guide was issued, reads the service back.
    QCoro::Task<void> abrirEmisionGrtElectronica(bool faltabanDatosLocales);
    // The carrier's tab body for "Usar GRR": the substitution panel once the
    // shipper's guide is complete, else the compact notice that it is pending.
    QWidget *transportistaGrrSustitutaBody(QWidget *parent);
    // The shipper's guide has its number and its stage is complete.
    bool remitenteCompletoParaGrt() const;
    // Closes the carrier's stage with the shipper's guide standing in for it,
    // when the guide allows it; busy through the patch and the read-back.
    QCoro::Task<void> confirmarGrrSustitutaDesdeServicio();
    // Preview dialogs opened from the inline confirmation, counted 0 … 99
    // (servicio_sheet_inline_confirm.cpp).
    int inlinePreviewDialogsAbiertos() const { return m_inlinePreviewDialogsAbiertos; }
    void trackInlinePreviewDialog(QDialog *dialog);
    void untrackInlinePreviewDialog(QDialog *dialog);
    // Closes one preview dialog still open, if any, and zeroes the count.
    void popInlinePreviewDialogIfOpen();

    // Inline confirmation: closes the open panel and empties its stage's cache
    // (servicio_sheet_workflows.cpp).
    void clearInlineConfirm();
    // Document uploads (servicio_sheet_workflows.cpp).
    struct TicketArchivoElegido
    {
        QByteArray bytes;
        QString filename;
        std::optional<QString> path;
    };
    // A ticket PDF or image; none when nothing was picked or the sheet went away.
    QCoro::Task<std::optional<TicketArchivoElegido>> pickTicketArchivoBytes();
    // The stage tabs' panel hosts: `host` holds the open panel of that stage,
    // or nothing. A live panel is kept while its stage, document and values
    // stay the same; a new file only refreshes its picture.
    InlineConfirmPanel *buildInlineRemitentePanel(QWidget *host);
    InlineConfirmPanel *buildInlineTransportistaPanel(QWidget *host);
    InlineConfirmPanel *buildInlineTicketPanel(QWidget *host);
    InlineConfirmPanel *inlineConfirmPanel() const;
    // The collapsible summary of a held extraction in `host` ("Resumen de
    // extracción (…)"); kept while the file and document stay the same, removed without them.
    static void placeExtractionSummary(QWidget *host, const QString &title, const std::optional<QString> &fileName,
                                       const std::optional<GuiaExtracted> &guia);
    const std::optional<InlineConfirmMode> &inlineConfirmMode() const { return m_inlineConfirmMode; }
    const std::optional<QJsonObject> &inlineConfirmExtra() const { return m_inlineConfirmExtra; }
    const std::optional<InlineFilePreview> &inlineConfirmPreview() const { return m_inlineConfirmPreview; }
    const std::optional<GuiaExtracted> &remitenteExtraido() const { return m_remitenteExtraido; }
    const std::optional<QByteArray> &remitenteArchivoBytes() const { return m_remitenteArchivoBytes; }
    const std::optional<QString> &remitenteArchivoNombre() const { return m_remitenteArchivoNombre; }
    const std::optional<GuiaExtracted> &transportistaExtraido() const { return m_transportistaExtraido; }
    const std::optional<QByteArray> &transportistaArchivoBytes() const { return m_transportistaArchivoBytes; }
    const std::optional<QString> &transportistaArchivoNombre() const { return m_transportistaArchivoNombre; }
    const std::optional<GuiaExtracted> &ticketExtraido() const { return m_ticketExtraido; }
    const std::optional<QByteArray> &ticketArchivoBytes() const { return m_ticketArchivoBytes; }
    const std::optional<QString> &ticketArchivoNombre() const { return m_ticketArchivoNombre; }
    const std::optional<QJsonObject> &ticketExtraidoRaw() const { return m_ticketExtraidoRaw; }
    bool ticketSoloAdjunto() const { return m_ticketSoloAdjunto; }

    // Confirms against the service any guide extracted but not confirmed yet;
    // reports its own failures, and stops without a word when the login ends
    // (servicio_sheet_confirm_guias.cpp).
    QCoro::Task<void> confirmPendingRemitenteYTransportistaIfNeeded(qint64 idServicio);
    // Inline guide confirmations (servicio_sheet_confirm_guias.cpp): create or
    // update the service, confirm the stage with the pending file, read the
    // service back. The texts come only from a guide typed by hand. A failure
    // is shown and rethrown, so the panel stays open.
    QCoro::Task<void> confirmRemitente(InlineConfirmPanel *panel, std::optional<QString> fechaGuiaTexto,
                                       std::optional<QString> numeroGuiaTexto, std::optional<qint64> idCliente,
                                       std::optional<qint64> idEjecutora, std::optional<qint64> idFlete);
    QCoro::Task<void> confirmTransportista(InlineConfirmPanel *panel, std::optional<QDate> fechaGuia,
                                           std::optional<QString> fechaGuiaTexto,
                                           std::optional<QString> numeroGuiaTexto, std::optional<qint64> idCliente,
                                           std::optional<qint64> idEjecutora, std::optional<qint64> idFlete);
    // The guide file picked for a stage and not confirmed yet: with its
    // extraction, or without one when attached as it is.
    void setGuiaPendiente(InlineConfirmMode mode, QByteArray bytes, QString nombre, std::optional<GuiaExtracted> guia,
                          bool soloAdjunto);
    bool guiaPendiente(InlineConfirmMode mode) const;
    // Forgets the stage's pending guide file and its extraction (not the ticket's).
    void soltarGuiaPendiente(InlineConfirmMode mode);

    // Attachments tab (servicio_sheet_adjuntos.cpp). None: not loaded.
    const std::optional<QList<ServicioAdjunto>> &adjuntos() const { return m_adjuntos; }
    // Forgets the list so that the tab fetches it again.
    void invalidarAdjuntos() { m_adjuntos.reset(); }
    // Fetches and applies the list; an answer for an older request is dropped.
    QCoro::Task<void> fetchAdjuntosList(qint64 idServicio);
    // Merged PDF and weights-and-measures certificate (servicio_sheet_adjuntos_pdf.cpp).
    QCoro::Task<void> descargarTodosAdjuntosPdf();
    QCoro::Task<void> generarConstanciaPesosMedidas();
    // Merged PDF and certificate: tests hand the sheet a list without the tab's fetch.
    void setAdjuntosForTests(QList<ServicioAdjunto> adjuntos) { m_adjuntos = std::move(adjuntos); }

    // Inline cargo form of the virtual carrier's guide (servicio_sheet_virtual.cpp).
    // Opens the form under "Generar guía virtual"; true once "Continuar" closes it,
    // false on "Cancelar", a flow change or the sheet going.
    QCoro::Task<bool> showVirtualGuiaOperacionBottomSheet();
    QWidget *buildVirtualOperacionInlineBlock(QWidget *parent);
    // Nothing when the form is closed; the pending result is delivered once.
    void closeVirtualOperacionInline(bool result);
    std::optional<VirtualOperacionInlineHost> virtualOperacionHost() const { return m_virtualOperacionHost; }
    QWidget *virtualOperacionBlock() const { return m_virtualOperacionBlock; }

    // Ticket confirmation from the inline panel (servicio_sheet_confirm_ticket.cpp): creates
    // the service when needed, uploads the file with the confirmed fields, confirms the
    // guides still pending and reads the service back. A failure is shown, then rethrown.
    QCoro::Task<void> confirmTicket(QPointer<QWidget> panel, TicketPesoConfirmado valores,
                                    std::optional<InlineFilePreview> archivo, std::optional<QByteArray> imageBytes);
    // The attachments tab's operations (servicio_sheet_adjuntos.cpp).
    bool adjuntosCargando() const { return m_adjuntosCargando; }
    // The list could not be read and there is none to show.
    bool adjuntosCargaFallida() const { return m_adjuntosCargaFallida; }
    qint64 adjuntosIdSolicitado() const { return m_adjuntosIdSolicitado; }
    ServicioSheetAdjuntosTab *adjuntosTab() const;
    // Marks the request and fetches the list; a spinner only over an empty list.
    QCoro::Task<void> refrescarListaAdjuntosDesdeApi();
    // Picks, crops, converts and uploads one file; true when one was stored.
    QCoro::Task<bool> pickAndUpload();
    // Puts the uploaded attachment at the end of the list and into both caches;
    // an answer without its ids reloads the list instead.
    void aplicarAdjuntoTrasSubida(const QByteArray &bytes, const QJsonObject &respuesta);
    // Moves a row of the visible list and sends the new order; a refused
    // order goes back to the one the service holds.
    QCoro::Task<void> reordenarAdjunto(int oldIndex, int newIndex);
    // Asks, then deletes the link and forgets its cached bytes and thumbnail.
    QCoro::Task<void> eliminarAdjunto(ServicioAdjunto adjunto);
    // The PDF viewer or the image preview over the attachment's bytes.
    QCoro::Task<void> abrirAdjuntoPreview(ServicioAdjunto adjunto);

    // The frame's views.
    ServicioChipTabBar *tabBar() const { return m_tabBar; }
    ServicioPageDotIndicator *pageDots() const { return m_dots; }
    QStackedWidget *pages() const { return m_pages; }
    QLabel *titleLabel() const { return m_title; }
    QToolButton *closeButton() const { return m_close; }
    QWidget *errorBanner() const { return m_errorBanner; }
    QLabel *errorText() const { return m_errorText; }

    // Operation tab (servicio_sheet_general.cpp).
    // Every active rate, whatever a register screen's search narrows.
    QList<Flete> fletesActivos() const;
    // A customer choice: the rate is cleared, or set when the customer has exactly one active rate.
    void onClienteChanged(std::optional<qint64> idCliente);
    // An executing-unit choice brings its driver and vehicles, replacing earlier ones.
    void onEjecutoraChanged(std::optional<qint64> idEjecutora);
    bool operacionMuestraBloquesOperacion() const;
    // The chosen rate's places for a virtual document: one line each, at most 200 characters.
    std::pair<std::optional<QString>, std::optional<QString>> origenDestinoDesdeFleteSeleccionado() const;
    std::optional<qint64> idEjecutora() const { return m_form->idEjecutora(); }
    std::optional<qint64> idConductor() const { return m_form->idConductor(); }
    std::optional<qint64> idVehiculo() const { return m_form->idVehiculo(); }
    std::optional<qint64> idVehiculoSecundario() const { return m_form->idVehiculoSecundario(); }
    ServicioSheetGeneralTab *generalTab() const;

    // Weight ticket tab (servicio_sheet_ticket.cpp).
    // A new flow ("automatico" or "virtual") empties the ticket fields and drops a pending document.
    void pickTicketChoice(const QString &value);
    bool ticketUsarOcr() const { return m_ticketUsarOcr; }
    void setTicketUsarOcr(bool usar);
    bool inlineConfirmActivo() const { return m_inlineConfirmActivo; }
    TicketResumenDatos ticketResumenDatos() const;
    // A picked image goes through the crop dialog (none when it was closed);
    // any other file comes back as it is.
    QCoro::Task<std::optional<TicketDocumentoPreparado>>
    prepararTicketDocumentoPostSeleccion(QByteArray bytes, QString filename, std::optional<QString> path);
    // The ticket's buttons: upload with extraction, attach without it, save an internal ticket.
    QCoro::Task<void> autoTicketAdjunto();
    QCoro::Task<void> adjuntarTicketSinOcr();
    QCoro::Task<void> virtualTicketPeso();
    ServicioSheetTicketTab *ticketTab() const;

    // Autofill from an extracted guide (servicio_sheet_autofill.cpp); the caller rebuilds.
    // Fills the empty code, date, route and cargo fields and, for a shipper's
    // guide, the client by RUC (and its one rate) among every active client.
    void applyAutofillFromGuia(bool esRemitente, bool esTransportista, const GuiaExtracted &guia);
    // Loads the rates of the proposal's client (or the sheet's) into the rates register.
    QCoro::Task<void> ensureFletesForGuiaProposal(QJsonObject propuesta);
    // Adopts the unit with its driver and vehicles.
    void applyEjecutoraSelection(const Ejecutora &ejecutora);

    // Summary tab (servicio_sheet_resumen.cpp); none while its page is not shown.
    ServicioSheetResumenTab *resumenTab() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

signals:
    // The sheet asks its presenter to close it: with a value after a save or
    // the bin, none from the close button.
    void closeRequested(std::optional<ServicioSheetOutcome> outcome);
    void guardandoChanged(bool guardando);
    void detalleTerminadoChanged();
    // Every rebuild of the sheet: the tabs bring their views in line with the state.
    void rebuilt();

private:
    void fillFromServicio(const Servicio &s);
    // The ticket's weights and bag count from the service, in the form's unit.
    void setPesosTicketDe(const Servicio &s);
    // The service's date and its linked customer, driver, vehicles, rate and executing unit.
    void takeFechaYVinculos(const Servicio &s);
    void chooseFlowsOnOpen();
    QCoro::Task<void> loadServicioDetalleCompletoSiHayId();
    // Reads the service and its validations and takes both; false once the sheet is gone.
    QCoro::Task<bool> releerConValidaciones(qint64 id);
    void afterFirstFrame();
    void rebuildTabs();
    // Puts `page` in the place of the empty page at `index`, under its name.
    void replacePage(int index, QWidget *page);
    // Asks with `ask` about the stored service and, once agreed while nothing else saves, starts saving:
    // the service's id then, nothing when there is none, the answer was no or the sheet went away.
    QCoro::Task<std::optional<qint64>> askThenStartSaving(std::function<QCoro::Task<bool>()> ask);
    void setGuardando(bool guardando);
    void setError(std::optional<QString> error);
    void reportSubpantalla(int index);
    // The title in at most two lines, the second cut with an ellipsis.
    void placeTitle();
    int initialTab() const;

    const ServicioSheetDeps m_deps;
    ServiciosController &m_servicios;
    // The operation form's state; the views bind to it.
    ServicioForm *m_form;
    const std::optional<Servicio> m_servicioInicial;
    const bool m_modoOperador;
    const TabBuilder m_gastosTabBuilder;
    const TabBuilder m_comprobantesTabBuilder;

    // Snapshots.
    std::optional<Servicio> m_servicio;
    std::optional<Servicio> m_ticketServicio;
    QList<QJsonObject> m_validaciones;

    // Activity.
    std::optional<QString> m_error;
    bool m_mostrarRequeridosOperacion = false;
    bool m_detalleTerminado = false;

    // Shipper's guide stage.
    QString m_modoRemitente = QStringLiteral("virtual");
    std::optional<QString> m_remitenteFlujo;
    bool m_remitenteUsarOcr = true;
    bool m_remitenteSoloAdjunto = false;
    bool m_mostrarGuiaPreliminarRemitente = false;
    std::optional<GuiaExtracted> m_remitenteExtraido;
    std::optional<QByteArray> m_remitenteArchivoBytes;
    std::optional<QString> m_remitenteArchivoNombre;

    // Carrier's guide stage.
    QString m_modoTransportista = QStringLiteral("virtual");
    std::optional<QString> m_transportistaFlujo;
    bool m_transportistaUsarOcr = true;
    bool m_transportistaSoloAdjunto = false;
    std::optional<GuiaExtracted> m_transportistaExtraido;
    std::optional<QByteArray> m_transportistaArchivoBytes;
    std::optional<QString> m_transportistaArchivoNombre;

    // Weight ticket stage.
    std::unique_ptr<ServicioPesoTrio> m_pesoTrio;
    QString m_modoTicket = QStringLiteral("virtual");
    std::optional<QString> m_ticketFlujo;
    bool m_ticketUsarOcr = false;
    bool m_ticketSoloAdjunto = false;
    std::optional<GuiaExtracted> m_ticketExtraido;
    std::optional<QJsonObject> m_ticketExtraidoRaw;
    std::optional<QByteArray> m_ticketArchivoBytes;
    std::optional<QString> m_ticketArchivoNombre;
    std::optional<QDateTime> m_ticketRegistradoEn;

    // Attachments.
    std::optional<QList<ServicioAdjunto>> m_adjuntos;
    bool m_adjuntosCargando = false;
    qint64 m_adjuntosIdSolicitado = 0;
    // A list answer applies only when no later fetch began and the list did not change here meanwhile.
    quint64 m_adjuntosFetchGeneracion = 0;
    quint64 m_adjuntosCambioLocal = 0;
    bool m_adjuntosCargaFallida = false;
    QPointer<ServicioSheetAdjuntosTab> m_adjuntosTab;

    // Inline virtual-operation form: completed with false when the sheet goes.
    std::optional<AsyncResult<bool>> m_virtualOperacionCompleter;

    // Views.
    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    QWidget *m_errorBanner = nullptr;
    QLabel *m_errorIcon = nullptr;
    QLabel *m_errorText = nullptr;
    ServicioChipTabBar *m_tabBar = nullptr;
    QStackedWidget *m_pages = nullptr;
    ServicioPageDotIndicator *m_dots = nullptr;
    QString m_tabsKey;
    QString m_titleText;
    std::optional<KorvanExpertContext::Registration> m_subpantalla;
    QPointer<ServicioSheetGeneralTab> m_generalTab;
    QPointer<ServicioSheetTicketTab> m_ticketTab;

    // Inline confirmation panel.
    bool m_inlineConfirmActivo = false;
    std::optional<InlineConfirmMode> m_inlineConfirmMode;
    std::optional<GuiaExtracted> m_inlineConfirmGuia;
    // Document uploads: the open panel's values and the panel itself (servicio_sheet_workflows.cpp).
    std::optional<QJsonObject> m_inlineConfirmExtra;
    std::optional<InlineFilePreview> m_inlineConfirmPreview;
    QPointer<InlineConfirmPanel> m_inlinePanel;
    QByteArray m_inlinePanelKey;
    // The live panel is being brought in line with a rebuild of the sheet.
    bool m_inlinePanelRefrescando = false;
    InlineConfirmPanel *placeInlineConfirmPanel(QWidget *host, InlineConfirmMode mode);
    // The end of the inline confirmation: not busy, the banner shows `m_error`.
    void terminarFlujo();
    // A document flow runs as one operation: busy from its first await (the
    // carrier's service creation included), a failure in describeException's
    // words handed to `mostrar` before the mark lowers, a cancellation silent.
    OperationOptions opcionesFlujo(std::function<void(const QString &)> mostrar);
    // The same, the failure toasted as `prefijo` and its text.
    OperationOptions opcionesAviso(QString prefijo);
    // The sheet's other operations' work, each behind its operation: the
    // effects that must come before the busy mark lowers end each one.
    QCoro::Task<void> escribirGeneral(bool omiteDescripcionCargaPreliminarRemitente);
    QCoro::Task<void> confirmarYReleer(qint64 id);
    QCoro::Task<void> desactivarYCerrar(qint64 id);
    QCoro::Task<void> completarTransportistaYReleer(qint64 id);
    QCoro::Task<void> sustituirConGrrYReleer(qint64 id);
    QCoro::Task<void> subirAdjunto(qint64 id, QByteArray bytes, QString filename);
    QCoro::Task<void> quitarAdjunto(qint64 id, ServicioAdjunto adjunto);
    QCoro::Task<void> unirYGuardarAdjuntos(qint64 id, QList<ServicioAdjunto> visibles, QString sugerido);
    QCoro::Task<void> guardarConstancia(qint64 id, double peso, QByteArray preview);
    QCoro::Task<void> pedirGuiaVirtual(bool remitente);
    QCoro::Task<void> pedirTicketVirtual(QDate fecha);
    // The flows' work, each behind its operation (servicio_sheet_workflows.cpp).
    QCoro::Task<void> proponerRemitente(QByteArray bytes, QString nombre, std::optional<QString> path);
    QCoro::Task<void> proponerTransportista(QByteArray bytes, QString nombre, std::optional<QString> path);
    QCoro::Task<void> adjuntarTransportista(LocalPickedFile picked);
    QCoro::Task<void> leerPropuestaTicket(TicketDocumentoPreparado preparado, QByteArray subida, QString subidaNombre);
    // The ticket's panel for typing its data, after its extraction failed.
    void abrirTicketManual(const TicketDocumentoPreparado &preparado);
    // The ticket confirmation's work behind its operation (servicio_sheet_confirm_ticket.cpp).
    QCoro::Task<void> enviarTicketConfirmado(QPointer<QWidget> panel, TicketPesoConfirmado valores,
                                             std::optional<InlineFilePreview> archivo,
                                             std::optional<QByteArray> imageBytes);
    // The ticket's file picked and prepared (an image through the crop dialog) once the shipper's
    // guide allows it; none when nothing usable was kept or the sheet went busy meanwhile.
    using TicketElegidoPreparado = std::pair<TicketArchivoElegido, TicketDocumentoPreparado>;
    QCoro::Task<std::optional<TicketElegidoPreparado>> elegirTicketPreparado();
    QCoro::Task<void> proponerTicket(TicketDocumentoPreparado preparado, QByteArray subida, QString subidaNombre);
    int m_inlinePreviewDialogsAbiertos = 0;
    QList<QPointer<QDialog>> m_inlinePreviewDialogs;

    // Virtual documents (servicio_sheet_virtual.cpp).
    std::optional<VirtualOperacionInlineHost> m_virtualOperacionHost;
    QPointer<QWidget> m_virtualOperacionBlock;
    void placeVirtualOperacionInline();
    ServicioGuiaVirtualInput guiaVirtualInput(bool remitente) const;
    ServicioTicketVirtualInput ticketVirtualInput(const QDate &fecha) const;
    QCoro::Task<void> generarGuiaVirtual(bool remitente);
    struct VirtualPendiente
    {
        DocumentoVirtual documento = DocumentoVirtual::guiaRemitente;
        qint64 idServicio = 0;
        QString mensaje;
        std::function<QCoro::Task<IssueResult<DocumentoVirtualEmitido>>(const QObject *)> checkAgain;
    };
    std::optional<VirtualPendiente> m_virtualPendiente;
    QPushButton *m_comprobarVirtual = nullptr;
    // The request's result: issued is taken into the stage; otherwise its text is shown.
    QCoro::Task<void> tomarGuiaVirtual(bool remitente, qint64 id, IssueResult<DocumentoVirtualEmitido> r);
    QCoro::Task<void> tomarTicketVirtual(qint64 id, IssueResult<DocumentoVirtualEmitido> r);
    void mostrarVirtualNoEmitido(DocumentoVirtual documento, qint64 id, const IssueResult<DocumentoVirtualEmitido> &r);
    QCoro::Task<void> comprobarVirtual(VirtualPendiente pendiente);
    // The read-back service and its client, rate, unit, driver and vehicles.
    void adoptServicioYVinculos(const Servicio &s);
    // After a guide confirmation: the service read back, else the unit chosen in the panel.
    void adoptarServicioLeido(const std::optional<Servicio> &leido, std::optional<qint64> idEjecutora,
                              const QList<Ejecutora> &activas);

    QPointer<ServicioSheetRemitenteTab> m_remitenteTab;
    QPointer<ServicioSheetTransportistaTab> m_transportistaTab;

    // Summary tab.
    QPointer<ServicioSheetResumenTab> m_resumenTab;
};
