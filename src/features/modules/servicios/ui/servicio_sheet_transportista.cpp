/*
 * Drives the carrier stage of the service sheet: it holds the sheet's own methods for picking a
 * flow and reusing an extracted guide, and the tab widget that shows them. A click in the tab
 * calls a sheet method, the sheet changes its fields and rebuilds, and its `rebuilt` signal brings
 * the tab back to `refresh`. That method derives one `Estado` from the sheet and sets visibility,
 * labels and enabled flags from it. The views are made once in the constructor and then shown or
 * hidden, except the substitution body, which is replaced when its key changes. Sheet fields must
 * therefore be set before `rebuild`, since the refresh reads them.
 */
#include "features/modules/servicios/ui/servicio_sheet_transportista.h"

#include "core/async/async.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_autofill.h"
#include "features/modules/servicios/ui/servicio_sheet_codigos.h"
#include "features/modules/servicios/ui/servicio_sheet_date_field.h"
#include "features/modules/servicios/ui/servicio_sheet_flow_choice.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/sheet_layout_parts.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTransportistaTag = QStringLiteral("[ServicioSheetTransportista]");

// Trims and lowercases, so " Pendiente " compares equal to "pendiente".
QString normEstadoTra(const QString &estado)
{
    return estado.trimmed().toLower();
}

} // namespace

QList<ServicioFlowChoiceSegment> transportistaFlowChoiceSegmentosSuperiores()
{
    return serviciosFlowChoiceSegmentosBase();
}

QList<ServicioFlowChoiceSegment> transportistaFlowChoiceSegmentosInferiores()
{
    // The first text of each segment is the value handed to `pickTransportistaChoice` and compared
    // in `estado()`, so a change here must be made in those comparisons too.
    return {{QStringLiteral("grr_sustituta"), QStringLiteral("Usar GRR"), QStringLiteral("verified")},
            {QStringLiteral("electronica"), QStringLiteral("Emitir GRT"), QStringLiteral("cloud_upload")}};
}

ServicioFlowChoiceGrid2x2 *transportistaFlowChoiceSelector(const std::optional<QString> &selected, QWidget *context,
                                                           std::function<void(const QString &)> action)
{
    // The grid helper takes the lower pair first and the upper pair as its last argument, the
    // reverse of their order on screen.
    return serviciosFlowChoiceSegmentedGrid2x2(transportistaFlowChoiceSegmentosInferiores(), selected, context,
                                               std::move(action), transportistaFlowChoiceSegmentosSuperiores());
}

// The sheet's side.

bool ServicioSheet::hasTransportistaData() const
{
    // Only a stored mode fulfils the stage: "Usar GRR" just chosen on a new
    // service is a pending choice, not a substitution already made.
    const QString modo = m_servicio ? m_servicio->modoTransportista.trimmed().toLower() : QString();
    if (Servicio::esTransportistaEtapaCumple(m_form->estado(ServicioEtapa::transportista).texto(), modo))
        return true;
    // A state other than "pendiente" counts as data even when the stage is not fulfilled:
    // "observado" gives true here, which hides the chooser and brings up the summary.
    return normEstadoTra(m_form->estado(ServicioEtapa::transportista).texto()) != QLatin1String("pendiente");
}

bool ServicioSheet::tieneMaterialCargaParaGuiaVirtualTransportista() const
{
    // Text typed in the form is enough on its own; the stored service is consulted when the field
    // is blank, and whitespace counts as blank in both.
    if (!m_form->descripcionCarga().text().trimmed().isEmpty())
        return true;
    return m_servicio && m_servicio->descripcionCarga && !m_servicio->descripcionCarga->trimmed().isEmpty();
}

void ServicioSheet::pickTransportistaChoice(const QString &value)
{
    // Picking the current flow again must not wipe the number and date already entered, and a
    // registered stage cannot switch flow. Callers that want the same option to be selectable
    // again have to clear `m_transportistaFlujo` first.
    if (m_transportistaFlujo == value || hasTransportistaData())
        return;
    // The inline virtual-operation form of this tab ends unanswered.
    if (m_virtualOperacionCompleter) {
        // It is answered with false before being dropped, so that whatever waits on it can finish
        // instead of waiting for an answer that can no longer come.
        m_virtualOperacionCompleter->setValue(false);
        m_virtualOperacionCompleter.reset();
    }
    // Everything the previous flow left behind goes before `rebuild`: number, date, state and the
    // two upload options. The choice is also kept as the mode, but `hasTransportistaData` looks at
    // the stored service's mode, so the chooser stays visible after this.
    m_transportistaFlujo = value;
    m_modoTransportista = value;
    m_form->numeroGuiaTransportista().setText(QString());
    m_form->setFechaGuiaTransportista(std::nullopt);
    m_form->pasarEstado(ServicioEtapa::transportista, ServicioEtapaEstado::pendiente);
    m_transportistaSoloAdjunto = false;
    m_transportistaUsarOcr = true;
    rebuild();
    if (value == QLatin1String("electronica")) {
        // After the next frame, so the chooser shows the choice first.
        QPointer<ServicioSheet> self(this);
        // The sheet may be closed or destroyed before the timer fires, hence the pointer and
        // visibility checks. The flow itself is checked again in
        // `abrirEmisionGrtElectronicaAlElegir`, so a choice changed in between opens nothing.
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible())
                startDetached(self->abrirEmisionGrtElectronicaAlElegir(), kTransportistaTag);
        });
    }
}

QCoro::Task<void> ServicioSheet::useCachedGuiaTransportista()
{
    // Extraction, bytes and file name are needed together; with one missing there is nothing to
    // confirm. `refresh` tests the same three before it shows the button that leads here.
    if (!m_transportistaExtraido || !m_transportistaArchivoBytes || !m_transportistaArchivoNombre)
        co_return;
    // Cleared because the user now wants the extracted data, not just the attachment. The rebuild
    // comes before the confirmation is set up, so the tab already reflects this flag by then.
    m_transportistaSoloAdjunto = false;
    rebuild();
    setupInlineConfirm(ServicioSheetAutofill::mapExtraidosFromGuia(*m_transportistaExtraido),
                       InlineFilePreview{*m_transportistaArchivoNombre, QByteArray(*m_transportistaArchivoBytes), std::nullopt},
                       *m_transportistaExtraido, InlineConfirmMode::transportista);
}

ServicioSheetTransportistaTab *ServicioSheet::transportistaTab() const
{
    return m_transportistaTab;
}

// The tab.

ServicioSheetTransportistaTab::ServicioSheetTransportistaTab(ServicioSheet &sheet, QWidget *parent)
    : QWidget(parent)
    , m_sheet(sheet)
{
    // All the views are created here whatever the current flow is, and the first `refresh` decides
    // which of them show. Their pointers therefore stay valid for the tab's life, and `refresh`
    // can use them without null checks.
    QVBoxLayout *column = scrollingColumn(this);
    // Built with nothing selected; the `refresh` at the end of the constructor sets the sheet's
    // real choice.
    m_chooser = transportistaFlowChoiceSelector(std::nullopt, this,
                                                [this](const QString &v) { m_sheet.pickTransportistaChoice(v); });
    column->addWidget(m_chooser);
    m_chooserGap = fixedGap(18, this);
    column->addWidget(m_chooserGap);

    // Attaching: the upload row, the inline confirmation and a held extraction.
    m_subirSection = new QWidget(this);
    m_subirSection->setObjectName(QStringLiteral("servicioTransportistaSubir"));
    auto *subir = new QVBoxLayout(m_subirSection);
    subir->setContentsMargins(0, 0, 0, 0);
    subir->setSpacing(0);
    subir->addSpacing(12);
    auto *row = new QWidget(m_subirSection);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    m_subir = new BusyIconButton(QStringLiteral("upload_file"), QStringLiteral("Subir guía transportista"), row);
    m_subir->setObjectName(QStringLiteral("servicioTransportistaSubirButton"));
    applyUploaderButtonStyle(m_subir);
    line->addWidget(m_subir, 1);
    // `ocrTrail` fills `m_ocr` through the pointer it is given, so this call has to come before
    // `m_ocr` is named below and connected.
    line->addWidget(servicio_tab::ocrTrail(&m_ocr, row));
    m_ocr->setObjectName(QStringLiteral("servicioTransportistaOcr"));
    subir->addWidget(row);
    // The path is chosen at click time from the sheet's flag: with OCR on the file goes through
    // extraction, with it off it is just attached. Nothing starts while a save is running.
    connect(m_subir, &QPushButton::clicked, this, [this] {
        if (m_sheet.form().guardando())
            return;
        if (m_sheet.transportistaUsarOcr())
            startDetached(m_sheet.autoTransportista(), kTransportistaTag);
        else
            startDetached(m_sheet.adjuntarGuiaTransportistaSinOcr(), kTransportistaTag);
    });
    connect(m_ocr, &QCheckBox::toggled, this, [this](bool on) {
        m_sheet.setTransportistaUsarOcr(on);
    });
    m_inlineHost = viewHost(QStringLiteral("servicioTransportistaInlineHost"), m_subirSection);
    subir->addWidget(m_inlineHost);
    m_cacheBlock = new QWidget(m_subirSection);
    auto *cache = new QVBoxLayout(m_cacheBlock);
    cache->setContentsMargins(0, 0, 0, 0);
    cache->setSpacing(0);
    cache->addSpacing(12);
    m_usarCache = servicio_tab::usarDatosCargadosButton(m_cacheBlock);
    m_usarCache->setObjectName(QStringLiteral("servicioTransportistaUsarCache"));
    connect(m_usarCache, &QPushButton::clicked, this, [this] {
        if (!m_sheet.form().guardando())
            startDetached(m_sheet.useCachedGuiaTransportista(), kTransportistaTag);
    });
    cache->addWidget(m_usarCache);
    cache->addSpacing(12);
    // The extraction summary "Resumen de extracción (Transportista)" stands here.
    m_extraccionHost = viewHost(QStringLiteral("servicioTransportistaExtraccionHost"), m_cacheBlock);
    cache->addWidget(m_extraccionHost);
    subir->addWidget(m_cacheBlock);
    column->addWidget(m_subirSection);

    // The shipper's guide standing in for this one shows its body here.
    m_sustitucionHost = viewHost(QStringLiteral("servicioTransportistaGrrSustitutaHost"), this);
    column->addWidget(m_sustitucionHost);
    // The body takes its colours when made: a theme swap makes it anew.
    followKorvanTheme(m_sustitucionHost, [this] {
        // The key of a visible body starts with two digits and is never empty, so clearing the
        // stored one guarantees a mismatch and forces the rebuild. With no body standing there is
        // nothing to recolour, and the next one made takes the new theme.
        if (m_sustitucionBody) {
            m_sustitucionKey.clear();
            refreshSustitucion(true);
        }
    });

    // Virtual: the guide's date, then "Generar guía virtual" and the inline operation form.
    m_virtualBody = new QWidget(this);
    m_virtualBody->setObjectName(QStringLiteral("servicioTransportistaVirtual"));
    auto *virtualColumn = new QVBoxLayout(m_virtualBody);
    virtualColumn->setContentsMargins(0, 0, 0, 0);
    virtualColumn->setSpacing(0);
    virtualColumn->addSpacing(12);
    // The callback stores the date in the form before rebuilding. When the rebuild reaches
    // `refresh`, field and form already agree and the field is not written again.
    m_fecha = dateFieldNullable(
        QStringLiteral("Fecha guía transportista"),
        [this](std::optional<QDate> fecha) {
            m_sheet.form().setFechaGuiaTransportista(fecha);
            m_sheet.rebuild();
        },
        m_sheet.form().fechaGuiaTransportista(), m_sheet.form().guardando(), true, false, m_virtualBody);
    m_fecha->setObjectName(QStringLiteral("servicioTransportistaFecha"));
    virtualColumn->addWidget(m_fecha);
    virtualColumn->addSpacing(16);
    m_generarVirtual = new BusyIconButton(QStringLiteral("auto_fix_high"), QStringLiteral("Generar guía virtual"),
                                          m_virtualBody);
    m_generarVirtual->setObjectName(QStringLiteral("servicioTransportistaGenerarVirtual"));
    applyUploaderButtonStyle(m_generarVirtual);
    connect(m_generarVirtual, &QPushButton::clicked, this, [this] {
        if (!m_sheet.form().guardando())
            startDetached(m_sheet.virtualTransportista(), kTransportistaTag);
    });
    virtualColumn->addWidget(m_generarVirtual);
    m_virtualOperacionHost = viewHost(QStringLiteral("servicioTransportistaVirtualOperacionHost"), m_virtualBody);
    virtualColumn->addWidget(m_virtualOperacionHost);
    column->addWidget(m_virtualBody);

    m_resumen = new ServicioResumenCard(this);
    // The observations are gathered at click time from the current snapshot, so the dialog does
    // not show a list left over from an earlier refresh.
    connect(m_resumen->observacionButton(), &QPushButton::clicked, this, [this] {
        const QStringList obs = m_sheet.observacionesValidacionesPorEtapa(m_sheet.snapshot()).transportista;
        startDetached(m_sheet.showObservacionesDetalleDialog(
                          obs, QStringLiteral("Detalle de la observación (transportista)"), true),
                      kTransportistaTag);
    });
    column->addWidget(m_resumen);
    column->addStretch(1);
    // This connection is how the tab learns of changes, its own included: the handlers above alter
    // the sheet and leave the views to the refresh that follows.
    connect(&m_sheet, &ServicioSheet::rebuilt, this, &ServicioSheetTransportistaTab::refresh);
    // The signal covers later rebuilds; this call gives the first state.
    refresh();
}

// Turns the sheet's flow and data into the one state that decides which body shows. The order
// matters: registered data is tested before the flow's value, so a service whose flow is
// "electronica" gives `electronica` while pending and `resumen` once the guide is recorded.
ServicioSheetTransportistaTab::Estado ServicioSheetTransportistaTab::estado() const
{
    const std::optional<QString> &flujo = m_sheet.transportistaFlujo();
    if (!flujo)
        return Estado::noElegido;
    if (m_sheet.hasTransportistaData())
        return Estado::resumen;
    if (*flujo == QLatin1String("automatico"))
        return Estado::documento;
    if (*flujo == QLatin1String("grr_sustituta"))
        return Estado::sustitucion;
    if (*flujo == QLatin1String("electronica"))
        return Estado::electronica;
    // Any flow value not named above is taken as the virtual one, so a new flow needs its own test
    // before this line.
    return Estado::virtualGuia;
}

// Copies the sheet's state into the views and can run any number of times. In state `electronica`
// no body shows under the chooser, because issuing happens in a sheet of its own.
void ServicioSheetTransportistaTab::refresh()
{
    const ServicioSheet &s = m_sheet;
    const bool busy = s.form().guardando();
    const Estado e = estado();
    const bool conChooser = !s.hasTransportistaData();
    m_chooser->setVisible(conChooser);
    m_chooser->setSelected(s.transportistaFlujo());
    m_chooser->setBusy(busy);
    // The gap separates the chooser from a body below it, so it is dropped when there is no
    // chooser or no flow picked yet.
    m_chooserGap->setVisible(conChooser && s.transportistaFlujo().has_value());

    m_subirSection->setVisible(e == Estado::documento);
    m_subir->setText(s.transportistaUsarOcr() ? QStringLiteral("Subir guía transportista")
                                              : QStringLiteral("Adjuntar PDF o imagen (sin OCR)"));
    m_subir->setBusy(busy);
    {
        // Without the blocker, `setChecked` would emit `toggled` and call back into
        // `setTransportistaUsarOcr` in the middle of a refresh.
        const QSignalBlocker block(m_ocr);
        m_ocr->setChecked(s.transportistaUsarOcr());
    }
    m_ocr->setEnabled(!busy);
    // The sheet has one inline confirmation with a mode, so an open panel belongs to this tab only
    // when the mode is `transportista`.
    const bool inlineAbierto = s.inlineConfirmActivo() && s.inlineConfirmMode() == InlineConfirmMode::transportista;
    // The sheet keeps a live panel across rebuilds; the host only shows it.
    m_inlineHost->setVisible(m_sheet.buildInlineTransportistaPanel(m_inlineHost) != nullptr && inlineAbierto);
    // The offer to reuse extracted data needs an idle sheet, no confirmation already open, a file
    // that was not merely attached, and the three parts `useCachedGuiaTransportista` requires.
    m_cacheBlock->setVisible(!busy && !inlineAbierto && !s.transportistaSoloAdjunto() && s.transportistaExtraido()
                             && s.transportistaArchivoBytes() && s.transportistaArchivoNombre());
    // `isHidden` tells whether the block itself was hidden, whereas `isVisible` would also be
    // false while the whole tab is off screen. Without a file name the summary helper gets none,
    // matching the hidden block.
    ServicioSheet::placeExtractionSummary(m_extraccionHost, QString::fromUtf8("Resumen de extracción (Transportista)"),
                                          !m_cacheBlock->isHidden()
                                              ? s.transportistaArchivoNombre()
                                              : std::nullopt,
                                          s.transportistaExtraido());

    m_sustitucionHost->setVisible(e == Estado::sustitucion);
    // Called when hidden too, since that is what removes a body left from the substitution flow.
    refreshSustitucion(e == Estado::sustitucion);
    m_virtualBody->setVisible(e == Estado::virtualGuia);
    // Written only on a difference, which leaves the field alone on refreshes caused by something
    // else.
    if (m_fecha->value() != s.form().fechaGuiaTransportista())
        m_fecha->setValue(s.form().fechaGuiaTransportista());
    m_fecha->setFieldEnabled(!busy);
    m_generarVirtual->setBusy(busy);
    // A request whose outcome is unknown keeps it closed until checked.
    if (!busy && s.virtualPorComprobar(DocumentoVirtual::guiaTransportista))
        m_generarVirtual->setEnabled(false);

    // Has to run before the next line, which reads the rows it has just filled.
    refreshResumen();
    m_resumen->setVisible(e == Estado::resumen && !m_resumen->rows().isEmpty());
}

void ServicioSheetTransportistaTab::refreshSustitucion(bool visible)
{
    // The key stands for what the body displays: a busy digit, a shipper-ready digit and, when
    // ready, the guide data as compact JSON. An idle sheet with an incomplete shipper's guide
    // gives "00"; once complete it gives "01" followed by the JSON. It stays empty while hidden.
    QByteArray key;
    if (visible) {
        const bool busy = m_sheet.form().guardando();
        const bool listo = m_sheet.remitenteCompletoParaGrt();
        key = QByteArray(busy ? "1" : "0") + (listo ? "1" : "0");
        if (listo)
            key += QJsonDocument(m_sheet.datosGrtDesdeServicioActual()).toJson(QJsonDocument::Compact);
    }
    // Both tests are needed: an equal key means unchanged content, and the second one catches a
    // body that is missing while it should show, or standing while it should not. Skipping the
    // rebuild keeps the panel from being replaced on each unrelated refresh.
    if (key == m_sustitucionKey && (m_sustitucionBody != nullptr) == visible)
        return;
    m_sustitucionKey = key;
    // It may be inside its own button's click: hidden now, deleted later.
    if (m_sustitucionBody) {
        m_sustitucionBody->hide();
        m_sustitucionBody->deleteLater();
        // Emptied at once, because until the deferred deletion runs the pointer would still name
        // the old body.
        m_sustitucionBody.clear();
    }
    if (!visible)
        return;
    m_sustitucionBody = m_sheet.transportistaGrrSustitutaBody(m_sustitucionHost);
    if (m_sustitucionHost->layout())
        m_sustitucionHost->layout()->addWidget(m_sustitucionBody);
    m_sustitucionBody->show();
}

// Fills the summary card from the stored service where it has a value and from the form otherwise.
// With a snapshot present, state and mode come from it alone, while number and date still fall
// back to the form one by one.
void ServicioSheetTransportistaTab::refreshResumen()
{
    const ServicioSheet &sh = m_sheet;
    const Servicio *snap = sh.snapshot();
    const std::optional<QString> numeroSnap =
        snap ? servicio_resumen::nonEmpty(snap->numeroGuiaTransportista) : std::nullopt;
    const QString numero = numeroSnap ? *numeroSnap : sh.form().numeroGuiaTransportista().text().trimmed();
    const QString estado = (snap ? snap->estadoTransportista : sh.estadoTransportista()).trimmed();
    const QString modo = ServicioSheetCodigo::normModoForUi((snap ? snap->modoTransportista : sh.modoTransportista()).trimmed());
    const std::optional<QDate> fecha =
        snap && snap->fechaGuiaTransportista ? snap->fechaGuiaTransportista : sh.form().fechaGuiaTransportista();
    const bool cumple = Servicio::esTransportistaEtapaCumple(estado, modo);
    // "no_aplica" on a fulfilled stage means the shipper's guide stands in, so the number shown
    // below is the shipper's and the row is left out when that is blank. In other cases a missing
    // number reads "(sin número)".
    const bool sustituida = cumple && estado.toLower() == QLatin1String("no_aplica");
    QList<ServicioResumenFila> rows;
    if (!numero.isEmpty() || !estado.isEmpty() || fecha || cumple) {
        if (sustituida) {
            QString numeroRem = sh.form().numeroGuiaRemision().text().trimmed();
            if (numeroRem.isEmpty() && snap && snap->numeroGuiaRemision)
                numeroRem = snap->numeroGuiaRemision->trimmed();
            if (!numeroRem.isEmpty())
                rows.append({QStringLiteral("Nro"), numeroRem.toUpper()});
        } else {
            rows.append({QStringLiteral("Nro"), numero.isEmpty() ? QStringLiteral("(sin número)") : numero});
        }
        // A fulfilled stage reads "COMPLETO" whatever its raw state, "no_aplica" included. A state
        // "observado" without a mode gives "OBSERVADO"; an empty state is removed, so the mode
        // does not end up behind a lone separator.
        QStringList estadoModo{cumple ? QStringLiteral("COMPLETO") : estado.toUpper()};
        if (!modo.isEmpty())
            estadoModo.append(modo.toUpper());
        estadoModo.removeAll(QString());
        rows.append({QStringLiteral("Estado"), estadoModo.join(QStringLiteral(" · "))});
        if (fecha)
            rows.append({QStringLiteral("Fecha"), servicio_resumen::fecha(*fecha)});
        // Parties, fleet, route and load come from the stored service alone, so a service not yet
        // saved shows just the rows above.
        if (snap) {
            rows += servicio_tab::filasPartesYFlota(sh.deps(), *snap);
            for (const bool origen : {true, false}) {
                const std::optional<QString> t = servicio_resumen::nonEmpty(origen ? snap->origen : snap->destino);
                if (!t)
                    continue;
                // The address is split into a main text and an optional rest; when there is no
                // rest the row gets none instead of an empty second text.
                const auto [main, rest] = servicio_resumen::splitUbigeoPretty(*t);
                rows.append({origen ? QStringLiteral("Origen") : QStringLiteral("Destino"), main.toUpper(),
                             rest ? std::optional<QString>(rest->toUpper()) : std::nullopt, true});
            }
            if (const std::optional<QString> d = servicio_resumen::nonEmpty(snap->descripcionCarga))
                rows.append({QStringLiteral("Descripción Carga"), d->toUpper()});
        }
    }
    m_resumen->setContent(QStringLiteral("Resumen de Guía Transportista"), rows);
    // The state alone is not enough: without texts for this stage the button would open an empty
    // dialog.
    const bool observado = estado.toLower() == QLatin1String("observado")
                           && !sh.observacionesValidacionesPorEtapa(snap).transportista.isEmpty();
    m_resumen->observacionButton()->setVisible(observado);
}

void ServicioSheet::setTransportistaUsarOcr(bool usar)
{
    // Setting the same value again does nothing, which spares a full rebuild of the sheet.
    if (m_transportistaUsarOcr == usar)
        return;
    m_transportistaUsarOcr = usar;
    rebuild();
}
