/*
 * Runs the shipper's guide stage of the service sheet: the sheet's own rules for when guide data,
 * a preliminary guide or a client check apply, and the tab that shows them. The sheet holds the
 * flow, the OCR choice and the extraction; the tab keeps no copy. A click calls a sheet setter or
 * starts a sheet task, and the sheet's `rebuilt` signal brings the tab back through `refresh`.
 * There `estado` picks one of five layouts, and the widgets, built once in the constructor, are
 * shown, hidden or relabelled to match. The summary card is refilled at the end of that pass.
 */
#include "features/modules/servicios/ui/servicio_sheet_remitente.h"

#include "core/async/async.h"
#include "features/modules/clientes/controllers/clientes_controller.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/servicios/ui/servicio_sheet.h"
#include "features/modules/servicios/ui/servicio_sheet_flow_choice.h"
#include "features/modules/servicios/ui/servicio_sheet_general.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_ui_helpers.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "features/general/text_normalizers.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/sheet_layout_parts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kRemitenteTag = QStringLiteral("[ServicioSheetRemitente]");

// Trimmed and lowercased, so " Pendiente " and "pendiente" compare as the same state.
QString normEstadoRem(const QString &estado)
{
    return estado.trimmed().toLower();
}

// No value, an empty text and a text of spaces all count as blank.
bool blankRem(const std::optional<QString> &text)
{
    return !text || text->trimmed().isEmpty();
}

} // namespace

// The sheet's side.

bool ServicioSheet::hasRemitenteData() const
{
    // The test is on the stage's state, not on the guide's number or date: whatever differs from
    // "pendiente" counts as data, an empty state included.
    return normEstadoRem(m_form->estado(ServicioEtapa::remitente).texto()) != QLatin1String("pendiente");
}

// The preliminary guide is a way in for a stage that has nothing yet. A document being awaited, a
// registered or extracted guide, a file attached without OCR, an open confirmation of this stage
// or a typed guide number each rule it out.
bool ServicioSheet::remitenteGuiaPreliminarDisponible() const
{
    // The mode says which stage the confirmation belongs to, so a confirmation open for the
    // carrier or the ticket does not block the preliminary guide here.
    const bool inlineRemitente = m_inlineConfirmMode == InlineConfirmMode::remitente;
    return !remitenteEsperaGuiaDocumento() && !hasRemitenteData() && !remitenteRegistrado()
           && !(m_inlineConfirmActivo && inlineRemitente) && !m_remitenteExtraido && !m_remitenteSoloAdjunto
           && m_form->numeroGuiaRemision().text().trimmed().isEmpty() && !(inlineRemitente && m_inlineConfirmGuia);
}

// The check needs a service that has an id and a client to compare with. It applies while the
// loaded service has no guide number, or when no service is loaded; once a number is stored, a
// further upload is not compared.
bool ServicioSheet::subidaGuiaRemitenteRequiereValidacionCliente() const
{
    return m_form->idServicio() && m_form->idCliente() && (!m_servicio || blankRem(m_servicio->numeroGuiaRemision));
}

// Switching flow starts the stage over. Picking the current flow again does nothing, so typed
// values survive a second click, and a stage that has data keeps its flow.
void ServicioSheet::pickRemitenteChoice(const QString &value)
{
    if (m_remitenteFlujo == value || hasRemitenteData())
        return;
    // Flow and mode take the same value here: the flow drives the tab's layout, the mode is what
    // the summary shows beside the state.
    m_remitenteFlujo = value;
    m_modoRemitente = value;
    m_mostrarGuiaPreliminarRemitente = false;
    // Number and date go back to empty and the state to "pendiente", so nothing entered under the
    // former flow is carried into the new one.
    m_form->numeroGuiaRemision().setText(QString());
    m_form->setFechaGuiaRemision(std::nullopt);
    m_form->pasarEstado(ServicioEtapa::remitente, ServicioEtapaEstado::pendiente);
    m_remitenteSoloAdjunto = false;
    m_remitenteUsarOcr = true;
    // Comes last, so that the views are brought in line with the complete new state and not with
    // half of it.
    rebuild();
}

// Compares the client's registered tax number with the guide. No value means there is no
// objection, either because the check does not apply or because the comparison found none. The
// number is looked up in the client list first and then in the service itself.
std::optional<QString> ServicioSheet::errorGuiaRemitenteClienteServicio(const QJsonObject &raw,
                                                                        const GuiaExtracted &guia) const
{
    if (!subidaGuiaRemitenteRequiereValidacionCliente())
        return std::nullopt;
    std::optional<QString> registrado;
    // The whole loaded list: the register screen's search must not hide the client.
    const QList<Cliente> todos = m_deps.clientesCargados();
    // Reading the client id without a test is valid here, since the guard at the top has already
    // returned when the form has none.
    for (const Cliente &c : todos)
        if (c.idCliente == *m_form->idCliente()) {
            registrado = TextNormalizers::normDigits(c.rucCliente);
            break;
        }
    // A client that is not in the loaded list can still be checked with the document number the
    // service carries.
    if (!registrado && m_servicio)
        registrado = TextNormalizers::normDigits(m_servicio->clienteNroDoc);
    return servicio_resumen::errorGuiaRemitenteCliente(registrado, raw, guia);
}

ServicioSheetRemitenteTab *ServicioSheet::remitenteTab() const
{
    return m_remitenteTab;
}

// The tab.

ServicioSheetRemitenteTab::ServicioSheetRemitenteTab(ServicioSheet &sheet, QWidget *parent)
    : QWidget(parent)
    , m_sheet(sheet)
{
    // Widgets are stacked in the order they are added, and those of all the layouts are created
    // here. `refresh` later only changes visibility, texts and enabled states, so the pointers
    // stay valid for the tab's life.
    QVBoxLayout *column = scrollingColumn(this);

    m_chooser = flowChoiceSelector(std::nullopt, this, [this](const QString &v) { m_sheet.pickRemitenteChoice(v); });
    column->addWidget(m_chooser);
    // Gaps are widgets and not layout spacing, so they can be hidden together with the block they
    // separate.
    m_chooserGap = fixedGap(18, this);
    column->addWidget(m_chooserGap);

    m_aviso = infoNotice(QStringLiteral("info_outline"),
                         QStringLiteral("Guía remitente pendiente. Sube el PDF para continuar."), this);
    m_aviso->setObjectName(QStringLiteral("servicioRemitenteAvisoEspera"));
    column->addWidget(m_aviso);
    m_documentoGap = fixedGap(12, this);
    column->addWidget(m_documentoGap);
    m_subirSection = buildSubirSection();
    column->addWidget(m_subirSection);

    // The preliminary guide: the operation's start fields without material, then "Crear".
    m_preliminarToggle = new QPushButton(QStringLiteral("Guía preliminar"), this);
    m_preliminarToggle->setObjectName(QStringLiteral("servicioRemitentePreliminarToggle"));
    setKorvanStyleVariant(m_preliminarToggle, KorvanStyleVariant::outlinedButton);
    m_preliminarToggle->setMinimumHeight(50);
    connect(m_preliminarToggle, &QPushButton::clicked, this, [this] {
        // Saving also disables the button, but that waits for the next `refresh`; this test covers
        // a click that arrives in between.
        if (m_sheet.form().guardando())
            return;
        m_sheet.setMostrarGuiaPreliminarRemitente(!m_sheet.mostrarGuiaPreliminarRemitente());
    });
    auto *preliminarRow = new QWidget(this);
    auto *preliminarColumn = new QVBoxLayout(preliminarRow);
    preliminarColumn->setContentsMargins(0, 0, 0, 0);
    preliminarColumn->setSpacing(0);
    preliminarColumn->addSpacing(12);
    // Reserves the width of the OCR switch without showing one, so this button ends at the same
    // edge as the upload button above it.
    preliminarColumn->addWidget(actionRow(m_preliminarToggle, true));
    m_preliminarRow = preliminarRow;
    column->addWidget(m_preliminarRow);

    m_preliminarForm = new QWidget(this);
    m_preliminarForm->setObjectName(QStringLiteral("servicioRemitentePreliminarForm"));
    auto *form = new QVBoxLayout(m_preliminarForm);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(0);
    form->addSpacing(16);
    m_inicioPreliminar = viewHost(QStringLiteral("servicioRemitenteInicioPreliminar"), m_preliminarForm);
    // The flag is what tells the two start blocks apart: false leaves the material out, true in
    // the virtual body below includes it.
    m_inicioPreliminar->layout()->addWidget(new ServicioOperacionInicioRemitente(m_sheet, false, m_inicioPreliminar));
    form->addWidget(m_inicioPreliminar);
    form->addSpacing(16);
    m_crear = new QPushButton(QStringLiteral("Crear"), m_preliminarForm);
    m_crear->setObjectName(QStringLiteral("servicioRemitenteCrear"));
    applyModuleSaveFilledButtonStyle(m_crear);
    m_crear->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_crear, &QPushButton::clicked, this, [this] {
        // `saveGeneral` is a task that outlives the click, so it is started detached, and the
        // handler returns at once.
        if (!m_sheet.form().guardando())
            startDetached(m_sheet.saveGeneral(true), kRemitenteTag);
    });
    form->addWidget(m_crear);
    column->addWidget(m_preliminarForm);

    // The virtual guide: the start fields with material, then "Generar guía virtual".
    m_virtualBody = new QWidget(this);
    m_virtualBody->setObjectName(QStringLiteral("servicioRemitenteVirtual"));
    auto *virtualColumn = new QVBoxLayout(m_virtualBody);
    virtualColumn->setContentsMargins(0, 0, 0, 0);
    virtualColumn->setSpacing(0);
    virtualColumn->addSpacing(12);
    m_inicioVirtual = viewHost(QStringLiteral("servicioRemitenteInicioVirtual"), m_virtualBody);
    m_inicioVirtual->layout()->addWidget(new ServicioOperacionInicioRemitente(m_sheet, true, m_inicioVirtual));
    virtualColumn->addWidget(m_inicioVirtual);
    virtualColumn->addSpacing(16);
    m_generarVirtual = new BusyIconButton(QStringLiteral("auto_fix_high"), QStringLiteral("Generar guía virtual"),
                                          m_virtualBody);
    m_generarVirtual->setObjectName(QStringLiteral("servicioRemitenteGenerarVirtual"));
    applyUploaderButtonStyle(m_generarVirtual);
    connect(m_generarVirtual, &QPushButton::clicked, this, [this] {
        if (!m_sheet.form().guardando())
            startDetached(m_sheet.virtualRemitente(), kRemitenteTag);
    });
    virtualColumn->addWidget(m_generarVirtual);
    column->addWidget(m_virtualBody);

    m_resumen = new ServicioResumenCard(this);
    // The observations are worked out at the click from the sheet's current snapshot, not kept
    // from the last `refresh`, so the dialog matches the service as it stands then.
    connect(m_resumen->observacionButton(), &QPushButton::clicked, this, [this] {
        const QStringList obs = m_sheet.observacionesValidacionesPorEtapa(m_sheet.snapshot()).remitente;
        startDetached(m_sheet.showObservacionesDetalleDialog(obs, QStringLiteral("Detalle de la observación (remitente)")),
                      kRemitenteTag);
    });
    column->addWidget(m_resumen);
    column->addStretch(1);
    connect(&m_sheet, &ServicioSheet::rebuilt, this, &ServicioSheetRemitenteTab::refresh);

    // Icons are drawn in a theme colour and have to be made again when the theme changes. The
    // callback uses the toggle, "Crear" and the cache button, so it is registered after all three
    // exist.
    followKorvanTheme(this, [this] {
        const QColor icon = KorvanTheme::brandIconColor(this);
        m_preliminarToggle->setIcon(MaterialIcons::icon(
            m_sheet.mostrarGuiaPreliminarRemitente() ? QStringLiteral("unfold_less") : QStringLiteral("edit_note"), icon));
        m_crear->setIcon(MaterialIcons::icon(QStringLiteral("check"), KorvanTheme::of(this).scheme.onPrimary));
        m_usarCache->setIcon(MaterialIcons::icon(QStringLiteral("history"), icon));
    });
    // Brings the fresh widgets in line with the sheet once, without waiting for its first
    // `rebuilt`.
    refresh();
}

// Puts a button in a full-width row with a trail of fixed purpose on its right. With
// `reserveOcrTrail` the trail is an empty box; without it the OCR switch is created there and
// stored in `m_ocr`, so a second call of that kind would replace the pointer.
QWidget *ServicioSheetRemitenteTab::actionRow(QWidget *button, bool reserveOcrTrail)
{
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    button->setParent(row);
    // The button takes the width that is left, while its vertical policy stays as its own style
    // set it.
    button->setSizePolicy(QSizePolicy::Expanding, button->sizePolicy().verticalPolicy());
    line->addWidget(button, 1);
    if (reserveOcrTrail) {
        auto *box = new QWidget(row);
        box->setFixedWidth(servicio_tab::kOcrTrailWidth);
        line->addWidget(box);
    } else {
        line->addWidget(servicio_tab::ocrTrail(&m_ocr, row));
    }
    return row;
}

QWidget *ServicioSheetRemitenteTab::buildSubirSection()
{
    auto *section = new QWidget(this);
    section->setObjectName(QStringLiteral("servicioRemitenteSubir"));
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_subir = new BusyIconButton(QStringLiteral("upload_file"), QStringLiteral("Subir guía remitente"), section);
    m_subir->setObjectName(QStringLiteral("servicioRemitenteSubirButton"));
    applyUploaderButtonStyle(m_subir);
    connect(m_subir, &QPushButton::clicked, this, [this] {
        if (m_sheet.form().guardando())
            return;
        // The same button serves two tasks. The choice is read from the sheet at the click, so it
        // follows the switch: with OCR the guide is read, without it the file is just attached.
        if (m_sheet.remitenteUsarOcr())
            startDetached(m_sheet.autoRemitente(), kRemitenteTag);
        else
            startDetached(m_sheet.adjuntarGuiaRemitenteSinOcr(), kRemitenteTag);
    });
    // This call creates the switch, so it has to come before `m_ocr` is named and connected below.
    QWidget *row = actionRow(m_subir, false);
    row->setParent(section);
    column->addWidget(row);
    m_ocr->setObjectName(QStringLiteral("servicioRemitenteOcr"));
    // The sheet stores the choice and rebuilds, and `refresh` then changes the upload button's
    // label.
    connect(m_ocr, &QCheckBox::toggled, this, [this](bool on) {
        m_sheet.setRemitenteUsarOcr(on);
    });
    // The inline confirmation of a shipper's guide opens here.
    m_inlineHost = viewHost(QStringLiteral("servicioRemitenteInlineHost"), section);
    column->addWidget(m_inlineHost);

    // Offers the data already extracted from a file again, with its summary underneath. Button and
    // summary share this block so that they appear and disappear together.
    m_cacheBlock = new QWidget(section);
    auto *cache = new QVBoxLayout(m_cacheBlock);
    cache->setContentsMargins(0, 0, 0, 0);
    cache->setSpacing(0);
    cache->addSpacing(12);
    m_usarCache = servicio_tab::usarDatosCargadosButton(m_cacheBlock);
    m_usarCache->setObjectName(QStringLiteral("servicioRemitenteUsarCache"));
    connect(m_usarCache, &QPushButton::clicked, this, [this] {
        if (!m_sheet.form().guardando())
            startDetached(m_sheet.useCachedGuiaRemitente(), kRemitenteTag);
    });
    cache->addWidget(m_usarCache);
    cache->addSpacing(12);
    // The extraction summary "Resumen de extracción (Remitente)" stands here.
    m_extraccionHost = viewHost(QStringLiteral("servicioRemitenteExtraccionHost"), m_cacheBlock);
    cache->addWidget(m_extraccionHost);
    column->addWidget(m_cacheBlock);
    return section;
}

// The order of the tests decides. An awaited document comes before all else, and a missing flow
// before the data test. With flow "automatico" and state "observado" the result is `resumen`,
// because data is tested before the flow's value; with "pendiente" it is `documento`.
ServicioSheetRemitenteTab::Estado ServicioSheetRemitenteTab::estado() const
{
    if (m_sheet.remitenteEsperaGuiaDocumento())
        return Estado::esperaDocumento;
    if (!m_sheet.remitenteFlujo())
        return Estado::noElegido;
    if (m_sheet.hasRemitenteData())
        return Estado::resumen;
    if (*m_sheet.remitenteFlujo() == QLatin1String("automatico"))
        return Estado::documento;
    // What remains is a chosen flow other than "automatico", without data.
    return Estado::virtualGuia;
}

// Can run at any time and as often as needed: each value is worked out from the sheet again, and
// nothing depends on what the previous pass showed.
void ServicioSheetRemitenteTab::refresh()
{
    const ServicioSheet &s = m_sheet;
    const bool busy = s.form().guardando();
    const Estado e = estado();
    // The flow can be changed only while the stage is empty and no document is awaited, which
    // matches the refusal in `pickRemitenteChoice`.
    const bool conChooser = !s.hasRemitenteData() && !s.remitenteEsperaGuiaDocumento();
    m_chooser->setVisible(conChooser);
    m_chooser->setSelected(s.remitenteFlujo());
    m_chooser->setBusy(busy);
    // Without a chosen flow nothing follows the chooser, so its gap would be empty space.
    m_chooserGap->setVisible(conChooser && s.remitenteFlujo().has_value());

    m_aviso->setVisible(e == Estado::esperaDocumento);
    // The notice and the document body both keep 12 points above the upload block.
    m_documentoGap->setVisible(e == Estado::documento || e == Estado::esperaDocumento);
    m_subirSection->setVisible(e == Estado::esperaDocumento || e == Estado::documento);
    m_subir->setText(s.remitenteUsarOcr() ? QStringLiteral("Subir guía remitente")
                                          : QStringLiteral("Adjuntar PDF o imagen (sin OCR)"));
    m_subir->setBusy(busy);
    {
        // The box is set from the sheet here, which is not a user's choice, so `toggled` is held
        // back and does not return to `setRemitenteUsarOcr`.
        const QSignalBlocker block(m_ocr);
        m_ocr->setChecked(s.remitenteUsarOcr());
    }
    m_ocr->setEnabled(!busy);
    // In the condition below, the panel is requested before this flag is tested, so the sheet gets
    // the call on each pass, even when the host ends up hidden.
    const bool inlineAbierto = s.inlineConfirmActivo() && s.inlineConfirmMode() == InlineConfirmMode::remitente;
    // The sheet keeps a live panel across rebuilds; the host only shows it.
    m_inlineHost->setVisible(m_sheet.buildInlineRemitentePanel(m_inlineHost) != nullptr && inlineAbierto);
    // Reuse needs the extraction together with the file's bytes and name. The block also stays
    // away during a save, while the confirmation is open, and when the file was attached without
    // OCR.
    m_cacheBlock->setVisible(!busy && !inlineAbierto && !s.remitenteSoloAdjunto() && s.remitenteExtraido()
                             && s.remitenteArchivoBytes() && s.remitenteArchivoNombre());
    // `isHidden` tells what was set just above. `isVisible` would also be false while the tab
    // itself is not on screen, and the summary would then lose its file name.
    ServicioSheet::placeExtractionSummary(m_extraccionHost, QString::fromUtf8("Resumen de extracción (Remitente)"),
                                          !m_cacheBlock->isHidden()
                                              ? s.remitenteArchivoNombre()
                                              : std::nullopt,
                                          s.remitenteExtraido());

    // Row and form both hang on this, so a form left open disappears as soon as the preliminary
    // guide is no longer possible, even if the sheet still has it marked as shown.
    const bool preliminar = e == Estado::documento && s.remitenteGuiaPreliminarDisponible();
    m_preliminarRow->setVisible(preliminar);
    m_preliminarToggle->setEnabled(!busy);
    m_preliminarToggle->setText(s.mostrarGuiaPreliminarRemitente() ? QStringLiteral("Ocultar")
                                                                  : QStringLiteral("Guía preliminar"));
    // The theme callback also sets this icon, but opening or closing the form is no theme change,
    // so it is set here too.
    m_preliminarToggle->setIcon(MaterialIcons::icon(s.mostrarGuiaPreliminarRemitente() ? QStringLiteral("unfold_less")
                                                                                      : QStringLiteral("edit_note"),
                                                    KorvanTheme::brandIconColor(this)));
    m_preliminarForm->setVisible(preliminar && s.mostrarGuiaPreliminarRemitente());
    m_crear->setEnabled(!busy);

    m_virtualBody->setVisible(e == Estado::virtualGuia);
    // Set before the lock below, so that the lock has the last word on whether the button is
    // enabled.
    m_generarVirtual->setBusy(busy);
    // A request whose outcome is unknown keeps it closed until checked.
    if (!busy && s.virtualPorComprobar(DocumentoVirtual::guiaRemitente))
        m_generarVirtual->setEnabled(false);

    // The rows have to be filled first, because the card's visibility on the next line depends on
    // whether there are any.
    refreshResumen();
    m_resumen->setVisible(e == Estado::resumen && !m_resumen->rows().isEmpty());
}

// Fills the card from the sheet's snapshot, with the form as a fallback. Number and date fall back
// one by one when the snapshot lacks them; state and mode come from the snapshot whenever there is
// one, even if they are empty there.
void ServicioSheetRemitenteTab::refreshResumen()
{
    const ServicioSheet &sh = m_sheet;
    const Servicio *snap = sh.snapshot();
    const std::optional<QString> numeroSnap = snap ? servicio_resumen::nonEmpty(snap->numeroGuiaRemision) : std::nullopt;
    const QString numero = numeroSnap ? *numeroSnap : sh.form().numeroGuiaRemision().text().trimmed();
    const QString estado = (snap ? snap->estadoRemitente : sh.estadoRemitente()).trimmed();
    const QString modo = (snap ? snap->modoRemitente : sh.modoRemitente()).trimmed();
    const std::optional<QDate> fecha = snap && snap->fechaGuiaRemision ? snap->fechaGuiaRemision : sh.form().fechaGuiaRemision();
    QList<ServicioResumenFila> rows;
    // Without a number, a state or a date there is nothing to sum up: the list stays empty and
    // `refresh` hides the card.
    if (!numero.isEmpty() || !estado.isEmpty() || fecha) {
        rows.append({QStringLiteral("Nro"), numero.isEmpty() ? QStringLiteral("(sin número)") : numero});
        // Empty parts are skipped, so no separator is left over: "observado" and "automatico" give
        // "OBSERVADO · AUTOMATICO", and "observado" alone gives "OBSERVADO".
        QStringList estadoModo;
        for (const QString &p : {estado, modo})
            if (!p.isEmpty())
                estadoModo.append(p.toUpper());
        rows.append({QStringLiteral("Estado"), estadoModo.join(QStringLiteral(" · "))});
        if (fecha)
            rows.append({QStringLiteral("Fecha"), servicio_resumen::fecha(*fecha)});
        // Parties, fleet, places and cargo are listed from a snapshot only; without one the card
        // ends at the date.
        if (snap) {
            rows += servicio_tab::filasPartesYFlota(sh.deps(), *snap);
            const std::optional<qint64> idFlete = snap->idFlete ? snap->idFlete : sh.form().idFlete();
            const std::optional<Flete> flete = servicio_tab::fleteActivo(sh.deps(), idFlete);
            // Origin first, then destination. The active freight's place is preferred, and the
            // text stored in the service is used when there is no freight or it gives no row. With
            // neither, the line is left out.
            for (const bool origen : {true, false}) {
                const QString label = origen ? QStringLiteral("Origen") : QStringLiteral("Destino");
                std::optional<ServicioResumenFila> fila;
                if (flete)
                    fila = servicio_resumen::filaLugarDeFlete(label, *flete, origen);
                if (!fila) {
                    if (const std::optional<QString> t = servicio_resumen::nonEmpty(origen ? snap->origen : snap->destino))
                        fila = ServicioResumenFila{label, t->toUpper(), std::nullopt, true};
                }
                if (fila)
                    rows.append(*fila);
            }
            if (const std::optional<QString> d = servicio_resumen::nonEmpty(snap->descripcionCarga))
                rows.append({QStringLiteral("Descripción Carga"), d->toUpper()});
        }
    }
    m_resumen->setContent(QStringLiteral("Resumen de Guía Remitente"), rows);
    // The button needs both the "observado" state, in any letter case, and at least one text,
    // since without texts the dialog would have nothing to show.
    const bool observado = estado.toLower() == QLatin1String("observado")
                           && !sh.observacionesValidacionesPorEtapa(snap).remitente.isEmpty();
    m_resumen->observacionButton()->setVisible(observado);
}

// An unchanged value returns early, which spares a rebuild of the whole sheet.
void ServicioSheet::setRemitenteUsarOcr(bool usar)
{
    if (m_remitenteUsarOcr == usar)
        return;
    m_remitenteUsarOcr = usar;
    rebuild();
}

// Holds just the wish to see the form. Whether it really shows is decided in `refresh`, which also
// asks if a preliminary guide is available.
void ServicioSheet::setMostrarGuiaPreliminarRemitente(bool mostrar)
{
    if (m_mostrarGuiaPreliminarRemitente == mostrar)
        return;
    m_mostrarGuiaPreliminarRemitente = mostrar;
    rebuild();
}
