/*
 * Draws the body of the carrier-guide form for the current step from a state object that it holds
 * by reference and shares with its sections. sync() is the one entry point for updates: it derives
 * the mode from the state, shows that mode's host widget, refreshes the head, then follows one
 * path per mode. The substitute panel and the quick preview are compared by a text key and
 * replaced when it differs, while the wizard's sections are built once per step and afterwards
 * only synced. The state must outlive this view.
 */
#include "features/modules/facturacion/ui/guias/guia_transportista_pasos.h"

#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"
#include "features/modules/facturacion/guias/domain/guia_party_lookup.h"
#include "features/modules/facturacion/guias/forms/guia_transportista_emision_state.h"
#include "features/modules/facturacion/ui/guias/guia_destinatario_section.h"
#include "features/modules/facturacion/ui/guias/guia_form_piezas.h"
#include "features/modules/facturacion/ui/guias/guia_grt_caso_ui.h"
#include "features/modules/facturacion/ui/guias/guia_lineas_bienes_section.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_emision_preview.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_secciones.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/finanzas_sheet_theme.h"

#include <QJsonDocument>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// QJsonObject keeps its keys sorted, so equal data always gives equal text: {"b":1,"a":2} and
// {"a":2,"b":1} both become {"a":2,"b":1}. That makes the text usable as a change key.
QString grtPasosClave(const QJsonObject &datos)
{
    return QString::fromUtf8(QJsonDocument(datos).toJson(QJsonDocument::Compact));
}

// A party section of the first step: the kit's party fields in their titled block.
QWidget *grtSeccionParte(QWidget *owner, GuiaParteFields *fields, const char *icono, const QString &titulo)
{
    return FinanzasSheetTheme::groupedSection(owner, fields, QLatin1String(icono), titulo);
}

} // namespace

GuiaTransportistaPasosView::GuiaTransportistaPasosView(GuiaTransportistaEmisionSheetState &estado, QWidget *parent)
    : QWidget(parent)
    , m_estado(estado)
    , m_cabecera(new QWidget)
    , m_barra(new QProgressBar)
    , m_errorCarga(new QLabel)
    , m_sustitutaHost(new QWidget)
    , m_rapidaHost(new QWidget)
{
    setObjectName(QStringLiteral("guiaTransportistaPasosView"));
    m_columna = guia_piezas::columna(this, 16);
    m_cabeceraCol = guia_piezas::columna(m_cabecera, 12);
    // A range of 0 to 0 puts QProgressBar in its busy mode, with no percentage.
    m_barra->setRange(0, 0);
    m_barra->setFixedHeight(2);
    m_barra->setTextVisible(false);
    m_errorCarga->setWordWrap(true);
    m_errorCarga->setObjectName(QStringLiteral("grtErrorCarga"));
    m_cabeceraCol->addWidget(m_barra);
    m_cabeceraCol->addWidget(m_errorCarga);
    m_columna->addWidget(m_cabecera);
    guia_piezas::columna(m_sustitutaHost);
    guia_piezas::columna(m_rapidaHost, 16);
    m_columna->addWidget(m_sustitutaHost);
    m_columna->addWidget(m_rapidaHost);
    // The three step pages start as empty containers. Their layouts must exist already, because
    // construirPaso() fetches them through paso->layout() when a step first shows.
    for (int i = 0; i < 3; ++i) {
        auto *paso = new QWidget;
        paso->setObjectName(QStringLiteral("grt-wizard-step-%1").arg(i));
        guia_piezas::columna(paso, 16);
        paso->hide();
        m_pasos << paso;
        m_columna->addWidget(paso);
    }
    // The stretch takes the spare height, so the visible page stays at the top.
    m_columna->addStretch(1);
    followKorvanTheme(m_errorCarga, [this] {
        KorvanTheme::cardMetaStyle(m_errorCarga).withColor(KorvanTheme::of(m_errorCarga).scheme.error).applyTo(m_errorCarga);
    });
    // Must come last: it toggles the hosts, reads m_pasos and builds step 0.
    sync();
}

// The substitute mode wins when the state reports both it and quick issue.
GuiaTransportistaPasosView::Modo GuiaTransportistaPasosView::modo() const
{
    if (m_estado.modoGrrSustituta())
        return Modo::sustituta;
    return m_estado.modoEmisionRapida() ? Modo::rapida : Modo::asistente;
}

// The step is stored unchecked. In the wizard a value such as 5 matches no page, so sync() hides
// all three and builds nothing.
void GuiaTransportistaPasosView::setStep(int step)
{
    m_step = step;
    sync();
}

// The one-page modes answer only for step 0. In the wizard QList::value() gives null for a step
// out of range, so callers must expect a null page.
QWidget *GuiaTransportistaPasosView::paginaPaso(int step) const
{
    switch (modo()) {
    case Modo::sustituta: return step == 0 ? m_sustitutaHost : nullptr;
    case Modo::rapida: return step == 0 ? m_rapidaHost : nullptr;
    case Modo::asistente: break;
    }
    return m_pasos.value(step);
}

// Either source can carry the refusal: the row the correction started from or its loaded detail.
// With no row and an empty detail both tests are false, so the chips are allowed.
bool GuiaTransportistaPasosView::conChips() const
{
    if (m_estado.evaluacion.flujo() != GrtCasoFlujo::grtConGrr)
        return false;
    // A guide SUNAT refused as unneeded lists nothing more to complete.
    const QJsonObject &detalle = m_estado.detalleCorreccion();
    const std::optional<QJsonObject> &fila = m_estado.correccion().inicial;
    return !(fila && guiaSunatRechazoGrtNoNecesaria(*fila)) && !(!detalle.isEmpty() && guiaSunatRechazoGrtNoNecesaria(detalle));
}

// Safe to repeat after every state change, since each path skips or refreshes what it already
// made. The head is synced before the early returns because all the modes share it.
void GuiaTransportistaPasosView::sync()
{
    const Modo m = modo();
    m_sustitutaHost->setVisible(m == Modo::sustituta);
    m_rapidaHost->setVisible(m == Modo::rapida);
    for (int i = 0; i < m_pasos.size(); ++i)
        m_pasos[i]->setVisible(m == Modo::asistente && i == m_step);
    syncCabecera();
    if (m == Modo::sustituta) {
        syncSustituta();
        return;
    }
    if (m == Modo::rapida) {
        syncRapida();
        return;
    }
    // construirPaso() reads the page with at(), which requires a valid index.
    if (m_step >= 0 && m_step < m_pasos.size())
        construirPaso(m_step);
    // Sections of steps visited earlier are synced too, although hidden, so going back shows
    // current data.
    syncSecciones();
}

void GuiaTransportistaPasosView::syncCabecera()
{
    const GuiaTransportistaEmisionSheetState &e = m_estado;
    const Modo m = modo();
    const bool barra = e.cargando || e.resolviendoUbigeos;
    m_barra->setVisible(barra);
    m_errorCarga->setVisible(e.errorCarga.has_value());
    m_errorCarga->setText(e.errorCarga.value_or(QString()));
    // No value means no chip list at all, while an empty list still makes one. The comparison
    // below keeps these two cases apart.
    const std::optional<QStringList> campos =
        m == Modo::asistente && conChips() ? std::optional<QStringList>(e.reevaluar().faltantesGrt()) : std::nullopt;
    // An empty head would leave the column's gap above the first section.
    m_cabecera->setVisible(m != Modo::sustituta && (barra || e.errorCarga || campos));
    // Only the chips depend on this comparison. The bar, the error and the head's visibility are
    // set above it, so they follow the state even when the fields did not change.
    if (campos == m_chipsCampos)
        return;
    m_chipsCampos = campos;
    if (m_chips) {
        // A hidden widget takes no room in the layout while it waits for the event loop to delete
        // it.
        m_chips->hide();
        m_chips->deleteLater();
        m_chips = nullptr;
    }
    if (campos) {
        m_chips = new GuiaGrtPendientesChipList(*campos, true);
        // Index 0 puts the chips above the progress bar and the error text.
        m_cabeceraCol->insertWidget(0, m_chips);
    }
}

void GuiaTransportistaPasosView::syncSustituta()
{
    const QJsonObject datos = m_estado.datosMergedBase();
    const GrtCasoEvaluacion evaluacion = m_estado.reevaluar();
    // The sending flag is part of the key because the panel takes it at construction: when sending
    // starts on unchanged data, the last character goes from 0 to 1 and the panel is replaced.
    const QString key = grtPasosClave(datos) + QString::number(int(m_estado.enviando()));
    if (key == m_panelKey && m_panel)
        return;
    m_panelKey = key;
    if (m_panel) {
        // Out of the layout now: the old panel must not hold space until it goes.
        m_panel->hide();
        m_panel->deleteLater();
    }
    // m_confirmar is read when the user confirms, not here, so setOnConfirmarSustituta() may be
    // called after the panel exists.
    m_panel = new GuiaGrrSustitutaPanel(evaluacion, datos, m_estado.enviando(), [this] {
        if (m_confirmar)
            m_confirmar();
    });
    m_sustitutaHost->layout()->addWidget(m_panel);
    m_panel->show();
}

void GuiaTransportistaPasosView::syncRapida()
{
    const QJsonObject datos = m_estado.datosMerged();
    // The series is joined to the key because the preview shows it apart from the data. A missing
    // series and an empty one give the same key.
    const QString key = grtPasosClave(datos) + m_estado.serie.value_or(QString());
    if (key == m_rapidaKey && m_rapida)
        return;
    m_rapidaKey = key;
    if (m_rapida) {
        m_rapida->hide();
        m_rapida->deleteLater();
    }
    // Banner and preview share one container, so replacing it retires both together.
    m_rapida = new QWidget;
    QVBoxLayout *c = guia_piezas::columna(m_rapida, 16);
    c->addWidget(new GuiaGrtCasoBanner(m_estado.reevaluar()));
    QLabel *pie = guia_piezas::nota(
        QStringLiteral("Al emitir, la guía se enviará a SUNAT y el PDF quedará adjunto al servicio."));
    c->addWidget(GuiaEmisionVistaPrevia::build(GuiaEmisionVistaPreviaData::fromDatosExtraccion(datos, m_estado.serie), pie));
    m_rapidaHost->layout()->addWidget(m_rapida);
    m_rapida->show();
}

// Runs once per page. A dependency that is null when the step first shows leaves its sections out
// from then on, so the dependencies must be set before that.
void GuiaTransportistaPasosView::construirPaso(int step)
{
    QWidget *paso = m_pasos.at(step);
    if (paso->property("construido").toBool())
        return;
    // The mark sits on the page itself, and later calls return at the test above.
    paso->setProperty("construido", true);
    auto *c = static_cast<QVBoxLayout *>(paso->layout());
    GuiaTransportistaEmisionSheetState &e = m_estado;
    const GuiaTransportistaDependencias &d = e.dependencias();
    if (step == 0) {
        m_emision = new GuiaTransportistaEmisionSection(e);
        c->addWidget(m_emision);
        m_docRel = new GuiaTransportistaDocRelSection(e);
        c->addWidget(m_docRel);
        // The party fields need the client register by reference, so without one neither of them
        // is made and both pointers stay null.
        if (d.clientes) {
            m_remitente = new GuiaParteFields(e.remitente(), *d.clientes, {QStringLiteral("Otro remitente"), false, false});
            c->addWidget(grtSeccionParte(this, m_remitente, "local_shipping_outlined", QStringLiteral("Remitente")));
            m_destinatario =
                new GuiaParteFields(e.destinatario(), *d.clientes, {QStringLiteral("Otro destinatario"), false, false});
            c->addWidget(grtSeccionParte(this, m_destinatario, "person_outline", QStringLiteral("Destinatario")));
        }
        m_traslado = new GuiaTransportistaTrasladoSection(e);
        c->addWidget(m_traslado);
    } else if (step == 1) {
        if (d.ubigeos) {
            m_ruta = new GuiaTransportistaRutaSection(e, *d.ubigeos);
            c->addWidget(m_ruta);
        }
    } else if (step == 2) {
        m_logistica = new GuiaTransportistaLogisticaBlock(e);
        c->addWidget(FinanzasSheetTheme::groupedSection(this, m_logistica, QStringLiteral("local_shipping_outlined"),
                                                        QStringLiteral("Vehículo y conductor")));
        m_lineas = new GuiaLineasBienesSection(e.lineas, GuiaLineasBienesOpciones::transportista());
        // The section edits the state's lines directly. Passing its signal on as the state's own
        // tells the state's other listeners about the edit.
        connect(m_lineas, &GuiaLineasBienesSection::changed, this, [this] { emit m_estado.changed(); });
        c->addWidget(FinanzasSheetTheme::groupedSection(this, m_lineas, QStringLiteral("inventory_2_outlined"),
                                                        QStringLiteral("Bienes a trasladar")));
        m_indicadores = new GuiaTransportistaIndicadoresSection(e);
        c->addWidget(m_indicadores);
        m_observaciones = new GuiaTransportistaObservacionesSection(e);
        c->addWidget(m_observaciones);
    }
}

// A null pointer means the section's step has not been shown yet or its dependency was absent,
// hence the test before each call.
void GuiaTransportistaPasosView::syncSecciones()
{
    const GuiaTransportistaEmisionSheetState &e = m_estado;
    if (m_emision)
        m_emision->sync();
    if (m_docRel) {
        // Only a carrier's guide names its related document.
        m_docRel->setVisible(e.evaluacion.flujo() != GrtCasoFlujo::grrSustituta);
        m_docRel->sync();
    }
    // The party fields make their catalogue anew on new options: only when sending starts or ends.
    if (m_remitente && m_destinatario && e.enviando() != m_enviandoVisto) {
        m_enviandoVisto = e.enviando();
        m_remitente->setOptions({QStringLiteral("Otro remitente"), false, e.enviando()});
        m_destinatario->setOptions({QStringLiteral("Otro destinatario"), false, e.enviando()});
    }
    if (m_traslado)
        m_traslado->sync();
    if (m_ruta)
        m_ruta->sync();
    if (m_logistica)
        m_logistica->sync();
    if (m_lineas) {
        // This section was given only the lines and not the whole state, so the catalogue and the
        // sending flag are handed to it here.
        m_lineas->setCatalogo(e.descripcionesCarga);
        m_lineas->setEnviando(e.enviando());
    }
    if (m_indicadores)
        m_indicadores->sync();
    if (m_observaciones)
        m_observaciones->sync();
}
