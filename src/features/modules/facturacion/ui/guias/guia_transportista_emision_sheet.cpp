/*
 * Shows the carrier guide's issuing steps and ties them to the state object that does the work.
 * User actions start coroutines on the state; its signals come back to refrescar, which rebuilds
 * the notice and hands the current step to the steps view, and are passed on to the sheet's owner.
 * The state belongs to the sheet and is referenced by the view, which fixes the order of
 * construction and destruction. The free functions at the end open the general guide sheet with
 * the type set to carrier.
 */
#include "features/modules/facturacion/ui/guias/guia_transportista_emision_sheet.h"

#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/guias/domain/grt_map_helpers.h"
#include "features/modules/facturacion/ui/guias/emitir_guia_sheet.h"
#include "features/modules/facturacion/ui/guias/guia_transportista_pasos.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/korvan_style_hooks.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

// The state is made in the initialiser list because the view built in the body keeps a reference
// to it. setStep comes last, since it calls refrescar, which needs the view.
GuiaTransportistaEmisionSheet::GuiaTransportistaEmisionSheet(GuiaTransportistaDependencias deps,
                                                             QJsonObject datosExtraccion,
                                                             GuiaCorreccionEntrada correccion,
                                                             GuiaTransportistaOpciones opciones, int step,
                                                             QWidget *parent)
    : QWidget(parent)
    , m_estado(std::make_unique<GuiaTransportistaEmisionSheetState>(std::move(deps), std::move(datosExtraccion),
                                                                     std::move(correccion), opciones))
    , m_avisoEnvio(new QLabel)
    , m_comprobar(new QPushButton(QStringLiteral("Comprobar de nuevo")))
{
    setObjectName(QStringLiteral("guiaTransportistaEmisionSheet"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_avisoEnvio->setWordWrap(true);
    m_avisoEnvio->setObjectName(QStringLiteral("grtAvisoEnvio"));
    m_comprobar->setObjectName(QStringLiteral("grtComprobarButton"));
    setKorvanStyleVariant(m_comprobar, KorvanStyleVariant::textButton);
    connect(m_comprobar, &QPushButton::clicked, this,
            [this] { startDetached(m_estado->comprobarDeNuevo(), QStringLiteral("guia.transportista")); });
    // The button under the notice: at narrow widths a row beside it would cut it.
    auto *filaAviso = new QVBoxLayout;
    filaAviso->setSpacing(4);
    filaAviso->addWidget(m_avisoEnvio);
    filaAviso->addWidget(m_comprobar, 0, Qt::AlignLeft);
    col->addLayout(filaAviso);
    m_vista = new GuiaTransportistaPasosView(*m_estado);
    col->addWidget(m_vista);
    m_vista->setOnConfirmarSustituta([this] {
        startDetached(m_estado->confirmarGrrSustituta(), QStringLiteral("guia.transportista.sustituta"));
    });
    followKorvanTheme(m_avisoEnvio, [this] {
        const KorvanThemeData theme = KorvanTheme::of(m_avisoEnvio);
        theme.text.bodyMedium.withWeight(600).withColor(theme.scheme.error).applyTo(m_avisoEnvio);
    });
    // Slots run in the order they were connected, so for both signals the sheet refreshes itself
    // before its owner hears cambioCargaOEnvio and asks for its new condition.
    connect(m_estado.get(), &GuiaTransportistaEmisionSheetState::changed, this,
            &GuiaTransportistaEmisionSheet::refrescar);
    // The quick mode follows the fields: every change may change the step count.
    connect(m_estado.get(), &GuiaTransportistaEmisionSheetState::changed, this,
            &GuiaTransportistaEmisionSheet::cambioCargaOEnvio);
    connect(m_estado.get(), &GuiaTransportistaEmisionSheetState::cambioCargaOEnvio, this,
            &GuiaTransportistaEmisionSheet::refrescar);
    connect(m_estado.get(), &GuiaTransportistaEmisionSheetState::cambioCargaOEnvio, this,
            &GuiaTransportistaEmisionSheet::cambioCargaOEnvio);
    connect(m_estado.get(), &GuiaTransportistaEmisionSheetState::terminada, this,
            &GuiaTransportistaEmisionSheet::terminada);
    m_estado->setAvisos([this](GuiaTransportistaEmisionSheetState::Aviso tipo, const QString &texto) {
        // The text is kept before it is shown, so m_ultimoMensaje holds the latest message of any
        // kind.
        m_ultimoMensaje = texto;
        switch (tipo) {
        case GuiaTransportistaEmisionSheetState::Aviso::error:
            MirethFeedback::error(texto);
            break;
        case GuiaTransportistaEmisionSheetState::Aviso::warning:
            MirethFeedback::warning(texto);
            break;
        case GuiaTransportistaEmisionSheetState::Aviso::success:
            MirethFeedback::success(texto);
            break;
        }
    });
    setStep(step);
}

// The order matters. Disconnecting first keeps signals raised by cerrar from reaching a sheet that
// is being destroyed. The view is then deleted by hand because Qt would delete it as a child in
// the base destructor, after the m_estado member is already gone.
GuiaTransportistaEmisionSheet::~GuiaTransportistaEmisionSheet()
{
    m_estado->disconnect(this);
    m_estado->cerrar();
    // The sections hold the state by reference: they go before it.
    delete m_vista;
}

void GuiaTransportistaEmisionSheet::setStep(int step)
{
    // Stored first, because refrescar passes m_step to the view; the state follows, so that
    // refrescar reads it with the new step in place.
    m_step = step;
    m_estado->setStep(step);
    refrescar();
}

void GuiaTransportistaEmisionSheet::refrescar()
{
    const GuiaTransportistaEmisionSheetState &e = *m_estado;
    // The notice is worked out anew on each call. The state's own text wins; otherwise a guide
    // that was created but is not being sent gives the reminder with its number, for example "La
    // guía V001-25 ya se emitió". With neither, the text stays empty and the label is hidden.
    QString aviso;
    if (!e.avisoEnvio().isEmpty())
        aviso = e.avisoEnvio();
    else if (e.guiaCreada() && !e.enviando())
        aviso = QStringLiteral("La guía %1 ya se emitió; falta registrarla en el servicio. Vuelve a pulsar «Emitir "
                               "guía» para completarlo: no se emite otra.")
                    .arg(e.guiaCreada()->numero);
    m_avisoEnvio->setVisible(!aviso.isEmpty());
    m_avisoEnvio->setText(aviso);
    m_comprobar->setVisible(e.puedeComprobarDeNuevo());
    // Disabled during a send, so a check cannot be started from the button on top of it.
    m_comprobar->setEnabled(!e.enviando());
    m_vista->setStep(m_step);
}

QProgressBar *GuiaTransportistaEmisionSheet::cargaView() const
{
    return m_vista->cargaBar();
}

QLabel *GuiaTransportistaEmisionSheet::errorCargaView() const
{
    return m_vista->errorCargaLabel();
}

QWidget *GuiaTransportistaEmisionSheet::pasoView(int step) const
{
    return m_vista->paginaPaso(step);
}

QString tituloGuiaTransportista(const QJsonObject &datos)
{
    // Both spellings of the key are offered. A code "EXP-7" gives "Guía transportista · EXP-7",
    // and without a code the title stands alone.
    const std::optional<QString> codigo = GrtMapHelpers::str(datos, {"codigo_expediente", "codigoExpediente"});
    return codigo ? QStringLiteral("Guía transportista · ") + *codigo : QStringLiteral("Guía transportista");
}

ModuleSheet<bool> *showGuiaTransportistaEmisionSheet(QWidget *context, const FacturacionSheetScopeBag &bag,
                                                     QJsonObject datos, bool emisionRapida, bool forzarEmisionGrt,
                                                     std::function<void(std::optional<bool>)> done)
{
    EmitirGuiaOpciones opciones;
    opciones.bloquearSelectorTipo = true;
    // The title must be taken from datos before the call below moves it away.
    opciones.tituloPersonalizado = tituloGuiaTransportista(datos);
    opciones.emisionRapidaGrt = emisionRapida;
    opciones.forzarEmisionGrt = forzarEmisionGrt;
    return showEmitirGuiaSheet(context, bag, std::move(datos), EmitirGuiaTipo::transportista, std::move(opciones),
                               std::move(done));
}
