/*
 * Builds the three-step form over one state object and mirrors that state into the widgets. Edits
 * go from the sections into the state; its changed signal comes back through refrescar, which
 * syncs them, while loading, messages and completion are passed on. The step widgets are built
 * once and shown by index, so what they hold survives a step change. The state is closed before
 * the members are destroyed.
 */
#include "features/modules/facturacion/ui/guias/guia_remitente_emitir_sheet.h"

#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/guias/controllers/guias_controller.h"
#include "features/modules/conductores/controllers/conductores_controller.h"
#include "features/modules/facturacion/ui/guias/guia_destinatario_section.h"
#include "features/modules/facturacion/ui/guias/guia_lineas_bienes_section.h"
#include "features/modules/facturacion/ui/guias/guia_remitente_secciones.h"
#include "features/modules/vehiculos/controllers/vehiculos_controller.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/korvan_style_hooks.h"
#include "widgets/finanzas_sheet_theme.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QVBoxLayout *grrColumnaPaso(QWidget *paso)
{
    auto *col = new QVBoxLayout(paso);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(24);
    return col;
}

} // namespace

GuiaRemitenteEmitirSheet::GuiaRemitenteEmitirSheet(GuiaRemitenteDependencias deps, GuiaCorreccionEntrada correccion,
                                                   int step, QWidget *parent)
    : QWidget(parent)
    , m_estado(std::make_unique<GuiaRemitenteEmitirSheetState>(std::move(deps), std::move(correccion)))
    , m_barra(new QProgressBar)
    , m_errorCarga(new QLabel)
    , m_avisoBloqueo(new QLabel)
    , m_comprobar(new QPushButton(QStringLiteral("Comprobar de nuevo")))
{
    setObjectName(QStringLiteral("guiaRemitenteEmitirSheet"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // A range of zero to zero makes Qt draw a busy bar, as the load has no known length.
    m_barra->setRange(0, 0);
    m_barra->setFixedHeight(2);
    m_barra->setTextVisible(false);
    m_errorCarga->setWordWrap(true);
    m_errorCarga->setObjectName(QStringLiteral("grrErrorCarga"));
    m_avisoBloqueo->setWordWrap(true);
    m_avisoBloqueo->setObjectName(QStringLiteral("grrAvisoBloqueo"));
    m_comprobar->setObjectName(QStringLiteral("grrComprobarButton"));
    setKorvanStyleVariant(m_comprobar, KorvanStyleVariant::textButton);
    connect(m_comprobar, &QPushButton::clicked, this,
            [this] { startDetached(m_estado->comprobarDeNuevo(), QStringLiteral("guia.remitente")); });
    followKorvanTheme(this, [this] {
        const KorvanThemeData theme = KorvanTheme::of(this);
        KorvanTheme::cardMetaStyle(this).withColor(theme.scheme.error).applyTo(m_errorCarga);
        theme.text.bodyMedium.withWeight(600).withColor(theme.scheme.error).applyTo(m_avisoBloqueo);
    });
    col->addWidget(m_barra);
    col->addWidget(m_errorCarga);
    // The button under the notice: at narrow widths a row beside it would cut it.
    auto *filaAviso = new QVBoxLayout;
    filaAviso->setSpacing(4);
    filaAviso->addWidget(m_avisoBloqueo);
    filaAviso->addWidget(m_comprobar, 0, Qt::AlignLeft);
    col->addLayout(filaAviso);
    // deps was moved into the state in the initialiser list, so the registers are read back from
    // there.
    const GuiaRemitenteDependencias &d = m_estado->dependencias();
    GuiaRemitenteEmitirSheetState &estado = *m_estado;

    auto *paso0 = new QWidget;
    QVBoxLayout *c0 = grrColumnaPaso(paso0);
    m_emision = new GuiaRemitenteEmisionSection(estado);
    m_traslado = new GuiaRemitenteTrasladoSection(estado);
    c0->addWidget(m_emision);
    c0->addWidget(m_traslado);
    if (d.clientes) {
        m_destinatario = new GuiaDestinatarioSection(estado.destinatario(), estado.comprador(), *d.clientes);
        // The flag is stored directly, with no change announced here. refrescar reads it only to
        // switch the buyer on when the section does not have it yet.
        connect(m_destinatario, &GuiaDestinatarioSection::compradorActivoCambiado, this,
                [this](bool activo) { m_estado->compradorActivo = activo; });
        c0->addWidget(m_destinatario);
    }

    auto *paso1 = new QWidget;
    QVBoxLayout *c1 = grrColumnaPaso(paso1);
    if (d.ubigeos) {
        m_ruta = new GuiaRemitenteRutaSection(estado, *d.ubigeos);
        c1->addWidget(m_ruta);
    }

    auto *paso2 = new QWidget;
    QVBoxLayout *c2 = grrColumnaPaso(paso2);
    GuiaRemitenteTransporteRegistros registros;
    registros.ejecutoras = d.ejecutoras;
    registros.vehiculos = d.vehiculos;
    registros.conductores = d.conductores;
    registros.timers = d.timers;
    // The lookups take four references, so the four pointers are checked first; otherwise manuales
    // stays as it was built by default.
    if (d.vehiculos && d.conductores && d.vehiculosRepo && d.conductoresRepo)
        registros.manuales =
            guiaTransportistaManualLookups(*d.vehiculos, *d.vehiculosRepo, *d.conductores, *d.conductoresRepo);
    m_transporte = new GuiaRemitenteTransporteSection(estado, std::move(registros));
    c2->addWidget(m_transporte);
    m_lineas = new GuiaLineasBienesSection(estado.lineas);
    c2->addWidget(FinanzasSheetTheme::groupedSection(this, m_lineas, QStringLiteral("list"),
                                                     QStringLiteral("Bienes a trasladar")));
    m_observaciones = new GuiaRemitenteObservacionesSection(estado);
    c2->addWidget(m_observaciones);

    m_pasos << paso0 << paso1 << paso2;
    for (int i = 0; i < m_pasos.size(); ++i) {
        m_pasos[i]->setObjectName(QStringLiteral("grr-wizard-step-%1").arg(i));
        col->addWidget(m_pasos[i]);
    }
    col->addStretch(1);

    // Connected before setStep and the initial load, so whatever these report already reaches the
    // sheet.
    connect(m_estado.get(), &GuiaRemitenteEmitirSheetState::changed, this, &GuiaRemitenteEmitirSheet::refrescar);
    connect(m_estado.get(), &GuiaRemitenteEmitirSheetState::cambioCargaOEnvio, this,
            &GuiaRemitenteEmitirSheet::cambioCargaOEnvio);
    connect(m_estado.get(), &GuiaRemitenteEmitirSheetState::mensaje, this, &GuiaRemitenteEmitirSheet::mostrar);
    connect(m_estado.get(), &GuiaRemitenteEmitirSheetState::terminada, this, &GuiaRemitenteEmitirSheet::terminada);
    // Needs the pages and sections made above: it calls refrescar, which uses them without a null
    // check, apart from the recipient and the route.
    setStep(step);
    refrescar();
    startDetached(m_estado->inicializarFormulario(), QStringLiteral("guia.remitente"));
}

GuiaRemitenteEmitirSheet::~GuiaRemitenteEmitirSheet()
{
    // Disconnected before cerrar, so a signal it raises does not reach a sheet being destroyed.
    // The sections are deleted later, by QWidget's destructor, when m_estado is already gone;
    // their destructors must not use their reference to the state.
    m_estado->disconnect(this);
    m_estado->cerrar();
}

void GuiaRemitenteEmitirSheet::setStep(int step)
{
    // Stored first, because refrescar shows the page whose index equals m_step. A value outside 0
    // to 2 would leave no page visible.
    m_step = step;
    m_estado->setStep(step);
    refrescar();
}

void GuiaRemitenteEmitirSheet::refrescar()
{
    const GuiaRemitenteEmitirSheetState &e = *m_estado;
    m_barra->setVisible(e.cargando);
    m_errorCarga->setVisible(e.errorCarga.has_value());
    m_errorCarga->setText(e.errorCarga.value_or(QString()));
    m_avisoBloqueo->setVisible(!e.avisoEnvio().isEmpty());
    m_avisoBloqueo->setText(e.avisoEnvio());
    m_comprobar->setVisible(e.puedeComprobarDeNuevo());
    m_comprobar->setEnabled(!e.enviando());
    for (int i = 0; i < m_pasos.size(); ++i)
        m_pasos[i]->setVisible(i == m_step);
    m_emision->sync();
    m_traslado->sync();
    if (m_destinatario) {
        // Both refill the customer lists: only when they changed.
        if (e.motivo != m_motivoMostrado) {
            // Remembered before the section is told, so a nested refrescar finds nothing new to
            // do. m_motivoMostrado starts without a value, which differs even from an empty
            // motive, so the first pass sets it too.
            m_motivoMostrado = e.motivo;
            m_destinatario->setMotivo(e.motivo);
        }
        if (e.enviando() != m_enviandoMostrado) {
            m_enviandoMostrado = e.enviando();
            m_destinatario->setEnviando(e.enviando());
        }
        // Works one way: a true flag switches the buyer on, while a false one leaves the section
        // as it is.
        if (e.compradorActivo && !m_destinatario->compradorActivo())
            m_destinatario->activarComprador();
    }
    if (m_ruta)
        m_ruta->sync();
    m_transporte->sync();
    // The list is passed on only when it differs from the last one shown. An empty list equals the
    // initial value, so nothing is sent until descriptions arrive.
    if (m_catalogoMostrado != e.descripcionesCarga) {
        m_catalogoMostrado = e.descripcionesCarga;
        m_lineas->setCatalogo(e.descripcionesCarga);
    }
    m_lineas->setEnviando(e.enviando());
    m_observaciones->sync();
}

void GuiaRemitenteEmitirSheet::mostrar(const QString &texto, bool error)
{
    m_ultimoMensaje = texto;
    if (error)
        MirethFeedback::error(texto);
    else
        MirethFeedback::success(texto);
}

QCoro::Task<void> GuiaRemitenteEmitirSheet::submit()
{
    return crear();
}

QCoro::Task<void> GuiaRemitenteEmitirSheet::crear()
{
    // The state's task is handed on, not awaited, so no coroutine frame of the sheet itself is
    // left pending while the guide is sent.
    return m_estado->crear();
}
