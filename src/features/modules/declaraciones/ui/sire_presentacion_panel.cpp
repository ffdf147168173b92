/*
 * Shows one of two SIRE steps, chosen by a mode fixed at construction, and keeps it in line with
 * the controller. The widgets are created once; after that the data setters, the controller's
 * change signal and theme changes all end in reflejar, which derives texts, visibility and colours
 * again from current state. Clicks start detached coroutines that ask the user or call the
 * controller, whose change signal leads back to a repaint. A separate loop alternates a phase
 * re-read with a one-shot timer for as long as the controller waits for the generated state. Code
 * that resumes after an await must check that the panel still exists before touching it.
 */
#include "features/modules/declaraciones/ui/sire_presentacion_panel.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/time/timers.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/declaraciones/controllers/sire_presentacion_controller.h"
#include "features/modules/declaraciones/ui/declaraciones_ui_partes.h"
#include "features/modules/declaraciones/ui/guia_llenado_sunat.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace declaraciones_ui;

namespace {

// An exact match on two phase strings; any other phase, an empty one included, counts as not
// accepted. The answer only picks between the wording for accepting and the wording for
// registering.
bool enAceptada(const QString &fase)
{
    return fase == QLatin1String("aceptada") || fase == QLatin1String("aceptada_en_proceso");
}

// One book gives its bare label, two give "A y B", and an empty list gives an empty string. In the
// list, true stands for purchases and false for sales.
QString nombresLibros(const QList<bool> &libros)
{
    QStringList n;
    for (bool b : libros)
        n << etiquetaLibroSire(b);
    return n.join(QStringLiteral(" y "));
}

} // namespace

SirePresentacionPanel::SirePresentacionPanel(SirePresentacionController &controller, SirePanelModo modo, QWidget *parent)
    : QWidget(parent), m_ctrl(controller), m_modo(modo), m_timer(appTimers().oneShot())
{
    setObjectName(modo == SirePanelModo::completar ? QStringLiteral("SirePanelCompletar")
                                                   : QStringLiteral("SirePanelGenerar"));
    // Must come before the connections and the first reflejar, which uses the widgets without null
    // checks.
    construir();
    connect(&m_ctrl, &SirePresentacionController::changed, this, &SirePresentacionPanel::alCambiarControlador);
    // Colours are resolved into pixmaps and style sheets when painted, so a theme change needs a
    // full repaint to replace them.
    followKorvanTheme(this, [this] { reflejar(); });
    reflejar();
    // After the first frame, while the panel still exists.
    QTimer::singleShot(0, this, [this] { startDetached(seguirGenerado(), QStringLiteral("sire.panel.seguir")); });
}

SirePresentacionPanel::~SirePresentacionPanel()
{
    // The timer's callback captures a bare this, so a pending one must not outlive the panel.
    m_timer->cancel();
}

// Equal data returns early and spares the guide a rebuild. An unset value and an empty object
// compare as different, though the guide receives the same content for both. Only the completing
// mode reads this data.
void SirePresentacionPanel::setDatos(const std::optional<QJsonObject> &datos)
{
    if (datos == m_datos)
        return;
    m_datos = datos;
    reflejar();
}

// The portal button depends on this callback: while it is empty the button stays hidden, so
// setting it needs a repaint. In the completing mode there is no such button and the callback is
// just kept.
void SirePresentacionPanel::setOnAbrirPortal(std::function<void()> abrir)
{
    m_abrirPortal = std::move(abrir);
    reflejar();
}

// Filters the controller's selection and keeps its order. Nothing is cached, so the repaint and
// the click handler each get the state of that moment.
QList<bool> SirePresentacionPanel::librosListos() const
{
    QList<bool> out;
    for (bool b : m_ctrl.librosSeleccionados())
        if (m_ctrl.puedeCompletarEn(b))
            out << b;
    return out;
}

bool SirePresentacionPanel::seguimientoPendiente() const
{
    // Covers only the countdown. seguirGenerado cancels the timer before it re-reads, so false
    // does not mean that the waiting is over.
    return m_timer->pending();
}

QPushButton *SirePresentacionPanel::botonCompletar() const
{
    // Null in the generating mode. The conversion to QPushButton needs the full definition of
    // BusyIconButton, which the header only forward-declares.
    return m_completar;
}

// Runs once. The mode decides which pointers stay null: the guide and the completing button in one
// mode, the books card, its rows and the portal button in the other. Later code must test m_modo
// before using them.
void SirePresentacionPanel::construir()
{
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(0, 0, 0, 0);
    m_col->setSpacing(12);
    // The spinner is a sibling of the content, not its child, so reflejar can hide one while
    // showing the other.
    m_cargando = new CircularProgressIndicator(32, 3.5, this);
    m_col->addWidget(m_cargando, 0, Qt::AlignHCenter);
    m_contenido = new QWidget(this);
    auto *col = new QVBoxLayout(m_contenido);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    m_col->addWidget(m_contenido);

    if (m_modo == SirePanelModo::completar) {
        m_guia = new GuiaLlenadoSunat(m_contenido);
        col->addWidget(m_guia);
    } else {
        auto *libros = new QWidget;
        m_filasLibros = new QVBoxLayout(libros);
        m_filasLibros->setContentsMargins(0, 0, 0, 0);
        m_filasLibros->setSpacing(8);
        m_tarjetaLibros = tarjeta(m_contenido, libros);
        col->addWidget(m_tarjetaLibros);
    }

    auto *paso = new QWidget;
    auto *pcol = new QVBoxLayout(paso);
    pcol->setContentsMargins(0, 0, 0, 0);
    pcol->setSpacing(8);
    auto *fila = new QHBoxLayout;
    m_check = new QLabel(paso);
    fila->addWidget(m_check);
    const bool modoCompletar = m_modo == SirePanelModo::completar;
    m_titulo = etiqueta(paso, QStringLiteral("SirePasoTitulo"), estiloTitulo(),
                        modoCompletar ? QStringLiteral("Aceptar SIRE") : QStringLiteral("Generar"));
    fila->addWidget(m_titulo, 1);
    pcol->addLayout(fila);
    m_texto = etiqueta(paso, QStringLiteral("SirePasoTexto"), estiloSecundario());
    pcol->addWidget(m_texto);
    // Left empty here; reflejar clears and refills it on each pass.
    m_lineas = new QVBoxLayout;
    m_lineas->setSpacing(6);
    pcol->addLayout(m_lineas);
    if (modoCompletar) {
        m_completar = new BusyIconButton(QStringLiteral("task_alt"), QStringLiteral("Aceptar SIRE"), paso);
        m_completar->setObjectName(QStringLiteral("SireCompletarBoton"));
        setKorvanStyleVariant(m_completar, KorvanStyleVariant::filledButton);
        pcol->addWidget(m_completar, 0, Qt::AlignRight);
        connect(m_completar, &QPushButton::clicked, this, [this] {
            // Computed again at the click, because the controller may have moved on since the
            // button was painted. The running check stops a second run from starting beside the
            // first.
            const QList<bool> listos = librosListos();
            if (listos.isEmpty() || m_ctrl.ejecutando())
                return;
            // The button's text and tooltip become the question's title and body. They are copied
            // now, so a repaint while the dialog is open cannot change what the user is
            // confirming.
            startDetached(completar(listos, m_completar->text(), m_completar->toolTip()), QStringLiteral("sire.panel.completar"));
        });
    } else {
        m_portal = botonLleno(paso, QStringLiteral("SireAbrirPortal"), QStringLiteral("Abrir SUNAT SOL"),
                              QStringLiteral("launch"));
        pcol->addWidget(m_portal, 0, Qt::AlignRight);
        connect(m_portal, &QPushButton::clicked, this, [this] {
            // Read at click time, so a callback set later works without connecting again.
            if (m_abrirPortal)
                m_abrirPortal();
        });
    }
    m_tarjetaPaso = tarjeta(m_contenido, paso);
    col->addWidget(m_tarjetaPaso);
}

// The parameters are taken by value because the coroutine outlives the click handler's locals. The
// list is the one fixed at the click; it is not computed again after the confirmation.
QCoro::Task<void> SirePresentacionPanel::completar(QList<bool> libros, QString titulo, QString mensaje)
{
    const AliveGuard alive(this);
    GlassPanelPregunta p;
    p.objectName = QStringLiteral("SireConfirmarCompletar");
    p.icon = QStringLiteral("check_circle");
    p.iconColor = QColor::fromRgba(kVerde);
    p.title = titulo;
    p.text = mensaje;
    p.confirmLabel = QStringLiteral("Confirmar");
    QCoro::Task<bool> preguntando = glassPanelPreguntar(this, p);
    const bool si = co_await std::move(preguntando);
    // The panel can be destroyed while the question is open, so alive is tested before m_ctrl is
    // reached through this. Nothing after the second await uses the panel, which is why no further
    // check follows.
    if (!alive || !si)
        co_return;
    QCoro::Task<void> corriendo = m_ctrl.ejecutarCompletarSeleccion(libros);
    co_await std::move(corriendo);
}

// Safe to repeat: each call sets the state from scratch. Each mode's branch computes hecho and
// texto, and the common tail paints them on the step card.
void SirePresentacionPanel::reflejar()
{
    const SirePresentacionController &c = m_ctrl;
    // The spinner replaces the content only in the generating mode, and only while there is no
    // summary yet. A reload with a summary at hand keeps the old content on screen.
    const bool soloCarga = m_modo != SirePanelModo::completar && c.cargando() && !c.resumenActual();
    m_cargando->setVisible(soloCarga);
    m_contenido->setVisible(!soloCarga);
    const QList<bool> elegidos = c.librosSeleccionados();
    const QList<bool> listos = librosListos();
    bool hecho = false;
    QString texto;
    if (m_modo == SirePanelModo::completar) {
        const QJsonObject d = m_datos.value_or(QJsonObject());
        // Merges two sources: the boxes and the IGV summary come from setDatos, the totals of each
        // book from the controller. Whatever is missing goes in as an empty array or object, so
        // every key is present.
        QJsonObject datos{{QStringLiteral("modo"), QStringLiteral("sire")},
                          {QStringLiteral("casillas"), d.value(QStringLiteral("casillas")).toArray()},
                          {QStringLiteral("resumen_igv"), d.value(QStringLiteral("resumen_igv")).toObject()},
                          {QStringLiteral("contraste_ventas"), contrasteTotalesDe(c.resumenVentas()).value_or(QJsonObject())},
                          {QStringLiteral("resumen_ventas"), c.resumenVentas().value_or(QJsonObject())},
                          {QStringLiteral("contraste_compras"), contrasteTotalesDe(c.resumenCompras()).value_or(QJsonObject())},
                          {QStringLiteral("resumen_compras"), c.resumenCompras().value_or(QJsonObject())}};
        m_guia->setDatos(datos);
        // A closed period or a load in progress passes empty callbacks, which makes the guide hide
        // its switches.
        const bool sinSwitches = c.periodoCerrado() || c.cargando();
        // The switch callbacks hold the controller rather than the panel, so the controller must
        // outlive the guide.
        SirePresentacionController *ctrl = &m_ctrl;
        m_guia->setLibros(c.incluyeVentas(), c.incluyeCompras(),
                          sinSwitches ? std::function<void(bool)>() : [ctrl](bool on) { ctrl->setIncluyeVentas(on); },
                          sinSwitches ? std::function<void(bool)>() : [ctrl](bool on) { ctrl->setIncluyeCompras(on); });
        hecho = !c.cargando() && listos.isEmpty();
        bool algunaAceptada = false;
        for (bool b : elegidos)
            algunaAceptada = algunaAceptada || enAceptada(c.faseSireEn(b));
        // The loading text shows only when no book is ready. With one ready, the text describes
        // the action even during a reload.
        if (c.cargando() && listos.isEmpty())
            texto = QStringLiteral("Cargando propuesta SIRE…");
        else if (!listos.isEmpty())
            texto = algunaAceptada ? QStringLiteral("SUNAT aceptó la propuesta. Pulsa de nuevo para registrar el preliminar "
                                                    "cuando el ticket termine.")
                                   : QStringLiteral("Se aceptará o reemplazará la propuesta, se esperará el ticket y se "
                                                    "registrará el preliminar.");
        else
            texto = QStringLiteral("La propuesta SIRE ya fue aceptada.");
        // Starts from the non-empty test because the loop alone would leave true for an empty
        // list. This one needs every ready book accepted, while algunaAceptada needs just one
        // chosen book: with sales in "aceptada", purchases in another phase and both ready, the
        // text speaks of acceptance but the button still says "Aceptar SIRE".
        bool todasAceptadas = !listos.isEmpty();
        for (bool b : listos)
            todasAceptadas = todasAceptadas && enAceptada(c.faseSireEn(b));
        const QString nombres = nombresLibros(listos);
        m_completar->setText(todasAceptadas ? QStringLiteral("Registrar preliminar") : QStringLiteral("Aceptar SIRE"));
        m_completar->setToolTip(todasAceptadas
                                    ? QStringLiteral("Se consultará el ticket de ") + nombres
                                          + QStringLiteral(" y se registrará el preliminar en SUNAT.")
                                    : QStringLiteral("Se aceptará o reemplazará la propuesta de ") + nombres
                                          + QStringLiteral(", se esperará el ticket y se registrará el preliminar."));
        // With nothing ready the button disappears; during a run it stays visible if a book is
        // ready, but busy and disabled.
        m_completar->setVisible(!listos.isEmpty());
        m_completar->setBusy(c.ejecutando());
        m_completar->setEnabled(!c.ejecutando());
    } else {
        hecho = c.sireCompleto();
        texto = hecho ? QStringLiteral("El registro SIRE ya está generado en SUNAT.") : c.textoEsperaGenerado();
        m_portal->setVisible(!hecho && m_abrirPortal);
        // The book rows, rebuilt only when a book or a step changed.
        QString huella;
        // Label and phase of each chosen book, in order. Anything else a row comes to depend on
        // must be added here, or the kept rows will go stale.
        for (bool b : elegidos)
            huella += etiquetaLibroSire(b) + c.faseSireEn(b);
        // The rows carry fixed colours, so switching between dark and light must change the
        // fingerprint too.
        huella += KorvanTheme::of(this).dark ? QLatin1Char('d') : QLatin1Char('l');
        if (huella != m_huellaLibros) {
            m_huellaLibros = huella;
            // takeAt hands over the layout item, which must be deleted here; deleting it does not
            // delete its widget, hence the separate deleteLater.
            while (QLayoutItem *it = m_filasLibros->takeAt(0)) {
                if (it->widget()) {
                    // Until the deferred deletion happens, the widget is still a child of the card
                    // and would be painted at its old place.
                    it->widget()->hide();
                    it->widget()->deleteLater();
                }
                delete it;
            }
            QWidget *padre = m_filasLibros->parentWidget();
            for (int i = 0; i < elegidos.size(); ++i) {
                const bool compras = elegidos[i];
                // Separators go between rows only: two books give one, a single book none.
                if (i > 0) {
                    auto *div = new QFrame(padre);
                    div->setFrameShape(QFrame::HLine);
                    div->setStyleSheet(QStringLiteral("color: %1;")
                                           .arg(korvan_color::cssColor(KorvanTheme::of(this).scheme.outlineVariant)));
                    m_filasLibros->addWidget(div);
                    // Children added to a parent that is already visible do not appear at once by
                    // themselves.
                    div->show();
                }
                auto *fila = new QWidget(padre);
                auto *h = new QHBoxLayout(fila);
                h->setContentsMargins(0, 0, 0, 0);
                auto *barra = new QFrame(fila);
                barra->setFixedSize(4, 28);
                barra->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                                         .arg(korvan_color::cssColor(colorFuerte(compras ? GuiaColor::verde : GuiaColor::azul))));
                h->addWidget(barra);
                QLabel *nombre = etiqueta(fila, QStringLiteral("SireLibroFila"), estiloColor(KorvanTheme::of(this).scheme.onSurface, true),
                                          compras ? QStringLiteral("Compras") : QStringLiteral("Ventas"));
                // A fixed name width, with equal stretch for the step cells, lines up the steps of
                // both rows.
                nombre->setFixedWidth(72);
                h->addWidget(nombre);
                for (const SirePasoFlujo &p : c.pasosEn(compras)) {
                    auto *celda = new QWidget(fila);
                    auto *v = new QVBoxLayout(celda);
                    v->setContentsMargins(0, 0, 0, 0);
                    v->setSpacing(2);
                    auto *icono = new QLabel(celda);
                    const QColor color = p.hecho ? QColor::fromRgba(kVerde) : KorvanTheme::of(this).scheme.outline;
                    // Only finished steps are lightened in the dark theme, to 1.5 times their
                    // brightness; pending ones already use the theme's outline colour.
                    icono->setPixmap(MaterialIcons::icon(p.hecho ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                                                         KorvanTheme::of(this).dark && p.hecho ? color.lighter(150) : color)
                                         .pixmap(20, 20));
                    v->addWidget(icono, 0, Qt::AlignHCenter);
                    QLabel *et = etiqueta(celda, QStringLiteral("SirePasoLibro"), estiloSecundario(), p.etiqueta);
                    et->setAlignment(Qt::AlignHCenter);
                    et->setWordWrap(false);
                    v->addWidget(et);
                    h->addWidget(celda, 1);
                }
                m_filasLibros->addWidget(fila);
                fila->show();
            }
        }
        // Outside the fingerprint test, so the card's mark follows hecho even when the rows are
        // kept.
        marcarHecho(m_tarjetaLibros, hecho);
    }

    // What the last run said of each book, and what a locked one offers.
    while (QLayoutItem *it = m_lineas->takeAt(0)) {
        if (it->widget()) {
            // A repaint can start from the click of one of these very buttons, through the
            // controller's signal, so deletion must wait until that handler has returned.
            it->widget()->hide();
            it->widget()->deleteLater();
        }
        delete it;
    }
    if (m_modo == SirePanelModo::completar) {
        QWidget *padre = m_texto->parentWidget();
        for (bool b : elegidos) {
            // A book without a line is skipped whole: even when locked, it gets no buttons.
            if (!c.lineaLibroEn(b))
                continue;
            QLabel *linea = etiqueta(padre, QStringLiteral("SireLineaLibro"),
                                         [](const QWidget *w) {
                                             const KorvanThemeData t = KorvanTheme::of(w);
                                             return t.text.bodySmall.withColor(t.scheme.error);
                                         },
                                         (b ? QStringLiteral("Compras: ") : QStringLiteral("Ventas: ")) + *c.lineaLibroEn(b));
            m_lineas->addWidget(linea);
            linea->show();
            if (c.bloqueadoEn(b)) {
                auto *fila = new QHBoxLayout;
                fila->addStretch(1);
                auto *comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"), padre);
                comprobar->setObjectName(b ? QStringLiteral("SireComprobarCompras") : QStringLiteral("SireComprobarVentas"));
                setKorvanStyleVariant(comprobar, KorvanStyleVariant::outlinedButton);
                // Blocked by this book's own check or by a run, but not by a check of the other
                // book.
                comprobar->setEnabled(!c.comprobandoEn(b) && !c.ejecutando());
                connect(comprobar, &QPushButton::clicked, this, [this, b] {
                    startDetached(m_ctrl.comprobarDeNuevo(b), QStringLiteral("sire.panel.comprobar"));
                });
                auto *fase = new QPushButton(QStringLiteral("Actualizar fase SIRE"), padre);
                fase->setObjectName(QStringLiteral("SireRefrescarFases"));
                setKorvanStyleVariant(fase, KorvanStyleVariant::outlinedButton);
                fase->setEnabled(!c.refrescandoFases());
                // The call takes no book, so the button does the same from either book's line.
                connect(fase, &QPushButton::clicked, this, [this] {
                    startDetached(m_ctrl.refrescarFasesSunat(), QStringLiteral("sire.panel.fases"));
                });
                fila->addWidget(fase);
                fila->addWidget(comprobar);
                // The cleanup loop above removes only items that hold a widget. Adding the bare
                // layout would leave both buttons behind on the next pass, so a container owns
                // them.
                auto *contenedor = new QWidget(padre);
                contenedor->setLayout(fila);
                m_lineas->addWidget(contenedor);
                contenedor->show();
            }
        }
    }

    // The styles are applied on every pass, so a step that stops being done loses its green again.
    m_check->setVisible(hecho);
    m_check->setPixmap(MaterialIcons::icon(QStringLiteral("check_circle"), QColor::fromRgba(kVerde)).pixmap(22, 22));
    (hecho ? estiloColor(QColor::fromRgba(kVerde), true) : estiloTitulo())(m_titulo).applyTo(m_titulo);
    m_texto->setText(texto);
    (hecho ? estiloColor(QColor::fromRgba(kVerde), true) : estiloSecundario())(m_texto).applyTo(m_texto);
    marcarHecho(m_tarjetaPaso, hecho);
}

void SirePresentacionPanel::alCambiarControlador()
{
    // Repaints even while the controller is busy; only the scheduling below waits for it to be
    // idle.
    reflejar();
    if (m_ctrl.cargando() || m_ctrl.ejecutando() || m_ctrl.refrescandoFases())
        return;
    // A countdown under way is left alone. Restarting it at each change signal could postpone the
    // re-read again and again.
    if (m_ctrl.esperaGenerado() && !m_timer->pending())
        programarSeguimiento();
}

void SirePresentacionPanel::programarSeguimiento()
{
    // Replaces a pending one: never more than one follow-up.
    m_timer->start(kSeguimiento, [this] { startDetached(seguirGenerado(), QStringLiteral("sire.panel.seguir")); });
}

QCoro::Task<void> SirePresentacionPanel::seguirGenerado()
{
    const AliveGuard alive(this);
    // The first call comes from the constructor's zero-delay shot, when a change signal may
    // already have armed the timer. Cancelling it keeps two re-reads from following each other
    // closely.
    m_timer->cancel();
    if (!m_ctrl.esperaGenerado())
        co_return;
    QCoro::Task<void> refrescando = m_ctrl.refrescarFasesSunat();
    co_await std::move(refrescando);
    // The panel may have gone during the re-read, and both m_ctrl and the timer are reached
    // through it.
    if (!alive)
        co_return;
    // Counted from the end of this re-read.
    if (m_ctrl.esperaGenerado())
        programarSeguimiento();
}
