/*
 * Lets the user filter payables by dossier and by month in one row: a search field with a
 * drop-down on the left, and a month button on the right that the field covers as it widens.
 * Controller and theme changes come in through refrescar(), which rebuilds entries, styles and
 * enabled states; a picked dossier goes out through the Enlaces setter. m_expandido switches looks
 * and behaviour at once, while m_fraccion follows the animation and drives the geometry. Changes
 * to the field's text and focus are put off until the current event has been handled.
 */
#include "features/modules/pagos/ui/por_pagar_expediente_mes_row.h"

#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/domain/pagos_expedientes.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/anchored_option_list.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/toolbar_vista_modo_icon.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>

namespace {

// Widths of the view toggle and the suffix button. Both lie over the field, so its text margins
// are built from these same values to keep the text clear of them.
constexpr int kPrefijo = 40;
constexpr int kSufijo = 28;

// After the next frame, while `owner` lives.
void trasElFrame(QObject *owner, std::function<void()> f)
{
    QTimer::singleShot(0, owner, std::move(f));
}

// The dossier field: at rest (the row not widened), a label longer than its
// room is drawn cut with an ellipsis; its text stays whole, and the widened
// field shows what is typed as typed.
class CampoExpediente final : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

    // actualizarSufijo() calls this on each refresh, so an unchanged state returns without a
    // repaint. The text itself is not touched.
    void setEnReposo(bool reposo)
    {
        if (reposo == m_reposo)
            return;
        m_reposo = reposo;
        update();
    }

    // The text as the field draws it.
    QString textoVisible() const
    {
        if (!m_reposo)
            return text();
        // In a very small field the margins can exceed the width, so the room is held at zero or
        // more.
        return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, areaTexto().width()));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Text that fits, or is empty, goes through the stock painting, which also draws the
        // caret, the selection and the placeholder. A cut label is drawn by hand as frame and
        // text, without any of those.
        const QString visible = textoVisible();
        if (visible == text()) {
            QLineEdit::paintEvent(event);
            return;
        }
        QPainter p(this);
        QStyleOptionFrame opt;
        initStyleOption(&opt);
        style()->drawPrimitive(QStyle::PE_PanelLineEdit, &opt, &p, this);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        p.drawText(areaTexto(), Qt::AlignLeft | Qt::AlignVCenter, visible);
    }

private:
    // Where QLineEdit lays its text: inside the sheet's box, the text margins and its 2 px a side.
    QRect areaTexto() const
    {
        QStyleOptionFrame opt;
        initStyleOption(&opt);
        const QRect box = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this);
        return box.marginsRemoved(textMargins()).adjusted(2, 0, -2, 0);
    }

    bool m_reposo = true;
};

} // namespace

QList<PagosExpedienteEntrada> entradasFiltroExpediente(const QList<GastoPendiente> &gastos)
{
    QList<PagosExpedienteEntrada> out{{kPagosMenuExpedienteTodos, QStringLiteral("Todos los expedientes")}};
    // Lines without a dossier are set apart, so the grouping below receives just the ones that
    // have one, and "Sin expediente" appears once however many such lines there are.
    bool sinExpediente = false;
    QList<GastoPendiente> conExpediente;
    for (const GastoPendiente &g : gastos) {
        if (pagarExpedienteKey(g) == kPagosSinExpediente)
            sinExpediente = true;
        else
            conExpediente.append(g);
    }
    if (sinExpediente)
        out.append({kPagosSinExpediente, QStringLiteral("Sin expediente")});
    for (const PagosGrupoExpediente &grupo : orderedExpedienteGroups(conExpediente))
        out.append({grupo.first, pagarExpedienteLabel(grupo.first, gastos)});
    return out;
}

// Blank text, spaces included, means no filtering and gives the whole list back. The order of the
// entries is kept.
QList<PagosExpedienteEntrada> filtrarEntradasExpediente(const QList<PagosExpedienteEntrada> &entradas,
                                                        const QString &texto)
{
    const QString t = texto.trimmed();
    if (t.isEmpty())
        return entradas;
    QList<PagosExpedienteEntrada> out;
    for (const PagosExpedienteEntrada &e : entradas)
        if (e.etiqueta.contains(t, Qt::CaseInsensitive))
            out.append(e);
    return out;
}

// A screen 600 px high gives 228; one of 500 would give 190 and is raised to 220; one of 1080
// would give 410 and is cut to 400.
int alturaMenuExpediente(int altoPantalla)
{
    return std::clamp(int(altoPantalla * 0.38), 220, 400);
}

// The view toggle and the suffix button are children of the field, so they move and stack with it.
// The cover and the month button are its siblings, which lets acomodar() raise the field over the
// button and the cover over the field.
PorPagarNarrowExpedienteMesRow::PorPagarNarrowExpedienteMesRow(PagosController *controller, Enlaces enlaces, int altura,
                                                               int separacion, bool angosto, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_enlaces(std::move(enlaces))
    , m_altura(altura)
    , m_separacion(separacion)
    , m_angosto(angosto)
    , m_campo(new CampoExpediente(this))
    , m_vista(new QToolButton(m_campo))
    , m_vistaIcono(new ToolbarVistaModoIcon(true, std::nullopt, false, m_vista))
    , m_sufijo(new QToolButton(m_campo))
    , m_tapa(new QWidget(this))
    , m_mes(new PeriodoBoton(this))
    , m_anillo(new CircularProgressIndicator(20, 2, m_mes))
    , m_anim(new QVariantAnimation(this))
    , m_modelo(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("porPagarExpedienteMesRow"));
    m_campo->setObjectName(QStringLiteral("pagosExpedienteCampo"));
    m_campo->setPlaceholderText(QStringLiteral("Buscar expediente…"));
    m_campo->setTextMargins(kPrefijo - 4, 0, kSufijo, 0);
    m_campo->installEventFilter(this);
    m_vista->setObjectName(QStringLiteral("pagosExpedienteVista"));
    m_vista->setAutoRaise(true);
    m_vista->setCursor(Qt::PointingHandCursor);
    auto *vistaLayout = new QHBoxLayout(m_vista);
    vistaLayout->setContentsMargins(0, 0, 0, 0);
    vistaLayout->addWidget(m_vistaIcono, 0, Qt::AlignCenter);
    connect(m_vista, &QToolButton::clicked, this, [this] {
        if (m_controller && !m_controller->cargando())
            m_controller->toggleVistaAgrupadaPorExpediente();
    });
    m_sufijo->setObjectName(QStringLiteral("pagosExpedienteSufijo"));
    m_sufijo->setAutoRaise(true);
    m_sufijo->setIconSize(QSize(20, 20));
    // One button with two jobs. The filter is checked first, so with a dossier set it clears the
    // filter even while the menu is open; with none set it opens or closes the menu.
    connect(m_sufijo, &QToolButton::clicked, this, [this] {
        if (m_enlaces.filtro && m_enlaces.filtro()) {
            quitarFiltro();
        } else if (m_menu && m_menu->isOpen()) {
            m_menu->dismiss();
            actualizarSufijo();
        } else {
            abrirMenu();
        }
    });
    // While collapsed, a tap past the view toggle widens the field.
    m_tapa->setObjectName(QStringLiteral("pagosExpedienteTapa"));
    m_tapa->setCursor(Qt::IBeamCursor);
    m_tapa->installEventFilter(this);

    m_mes->setObjectName(QStringLiteral("pagosMesPickerAnchor"));
    setKorvanStyleVariant(m_mes, KorvanStyleVariant::outlinedButton);
    m_mes->setIconSize(QSize(20, 20));
    connect(m_mes, &QPushButton::clicked, this, [this] {
        if (!m_controller || m_controller->cargando())
            return;
        // The dialog reports the months later, when the controller may be gone, so the callback
        // holds a guarded pointer of its own and does not depend on this row.
        const QPointer<PagosController> controller = m_controller;
        showKorvanPeriodoPickerMultiDialog(window(), m_mes, m_controller->mesesFiltro(),
                                           [controller](const MesesSeleccion &meses) {
                                               if (controller)
                                                   controller->setMesesFiltro(meses);
                                           });
    });

    m_anim->setDuration(kAnimacionMs);
    m_anim->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fraccion = v.toDouble();
        acomodar();
    });
    // textEdited comes from the user's typing and not from setText() or clear(), so labels written
    // by this class do not open the menu.
    connect(m_campo, &QLineEdit::textEdited, this, [this] {
        if (m_expandido)
            abrirMenu();
    });
    if (m_controller)
        connect(m_controller, &PagosController::changed, this, &PorPagarNarrowExpedienteMesRow::refrescar);
    followKorvanTheme(this, [this] { refrescar(); });
    setFixedHeight(m_altura);
    // The entries have to be filled first: sincronizarEtiqueta() looks the label up in m_entradas
    // and does nothing when the value is not there.
    refrescar();
    sincronizarEtiqueta(m_enlaces.filtro && m_enlaces.filtro() ? *m_enlaces.filtro() : kPagosMenuExpedienteTodos);
}

// m_menu is a guarded pointer, so the delete does nothing when the list was never opened or when
// the window has already destroyed it.
PorPagarNarrowExpedienteMesRow::~PorPagarNarrowExpedienteMesRow()
{
    // The list is a child of the window, not of this row.
    delete m_menu.data();
}

QString PorPagarNarrowExpedienteMesRow::campoTextoVisible() const
{
    // The cast holds because the constructor creates m_campo as a CampoExpediente and the pointer
    // is not reassigned.
    return static_cast<const CampoExpediente *>(m_campo)->textoVisible();
}

// Two equal halves and the gap between them, which is the row at rest.
QSize PorPagarNarrowExpedienteMesRow::sizeHint() const
{
    return {2 * KorvanTheme::periodFilterBarButtonWidth(this) + m_separacion, m_altura};
}

// Works without a controller too: nothing counts as loading, no months are set and the entries are
// empty. The field's text is left alone here; sincronizar() adds that part.
void PorPagarNarrowExpedienteMesRow::refrescar()
{
    const bool cargando = m_controller && m_controller->cargando();
    const KorvanThemeData t = KorvanTheme::of(this);
    const bool agrupada = m_controller && m_controller->vistaAgrupadaPorExpediente();
    m_vista->setEnabled(!cargando);
    m_vistaIcono->setState(!cargando, std::nullopt, agrupada);
    m_vista->setToolTip(agrupada ? QStringLiteral("Vista en bloques por expediente (rejilla). Pulsa para lista en una "
                                                  "columna.")
                                 : QStringLiteral("Vista lista en columna. Pulsa para agrupar por expediente."));
    m_campo->setToolTip(m_angosto ? QStringLiteral("Filtrar por expediente. En pantalla angosta el campo se amplía sobre "
                                                   "el mes al enfocarlo (como el buscador).")
                                  : QStringLiteral("Filtrar por expediente (código de servicio). Escribe para filtrar; "
                                                   "abre la lista con la flecha."));
    const MesesSeleccion meses = m_controller ? m_controller->mesesFiltro() : MesesSeleccion();
    // No selection and an empty one both mean all months, and the button's text is then drawn in
    // the muted colour.
    const bool todos = !meses || meses->isEmpty();
    m_mes->setMeses(meses);
    m_mes->setEnabled(!cargando);
    showBusyRingOverIcon(m_mes, m_anillo, cargando, MaterialIcons::icon(QStringLiteral("calendar_month_rounded"), t.scheme.primary),
                         20, t.scheme.primary);
    const int padH = m_angosto ? 8 : 16;
    // The same padding goes to the button and into its style sheet below, so both have to change
    // together.
    m_mes->setRelleno(padH);
    // The whole look in one rule: a partial sheet on an outlined button loses its border.
    m_mes->setStyleSheet(QStringLiteral("QPushButton#pagosMesPickerAnchor { border-radius: 12px; padding: 0 %1px;"
                                        " border: 1px solid %2; color: %3; }")
                             .arg(padH)
                             .arg(korvan_color::cssColor(korvan_color::withAlpha(t.scheme.outline, 0.5)))
                             .arg(korvan_color::cssColor(todos ? t.scheme.onSurfaceVariant : t.scheme.onSurface)));
    const QColor acento = t.scheme.tertiary.isValid() ? t.scheme.tertiary : t.scheme.secondary;
    const QColor borde = m_expandido ? acento : korvan_color::withAlpha(t.scheme.outline, 0.5);
    // While widened the border is a 2 px accent with or without focus. At rest it is a faint 1 px
    // line that turns into 1.5 px of the primary colour on focus.
    m_campo->setStyleSheet(QStringLiteral("QLineEdit#pagosExpedienteCampo { background: %1; border: %2px solid %3; "
                                          "border-radius: 12px; padding: 0 %4px; }"
                                          "QLineEdit#pagosExpedienteCampo:focus { border: %5px solid %6; }")
                               .arg(korvan_color::cssColor(t.scheme.surfaceContainer))
                               .arg(m_expandido ? 2 : 1)
                               .arg(korvan_color::cssColor(borde))
                               .arg(m_angosto ? 6 : 10)
                               .arg(m_expandido ? 2 : 1.5)
                               .arg(korvan_color::cssColor(m_expandido ? acento : t.scheme.primary)));
    // An open menu is not refilled here. It keeps the rows of m_mostradas, the list picks are read
    // from, until llenarMenu() runs again, so row and value stay matched.
    m_entradas = m_controller ? entradasFiltroExpediente(m_controller->gastos()) : QList<PagosExpedienteEntrada>();
    actualizarSufijo();
}

// With the mode unchanged nothing happens, so the height and gap given to the constructor stay in
// force until the first real switch. updateGeometry() is needed because sizeHint() depends on both
// values.
void PorPagarNarrowExpedienteMesRow::setAngosto(bool angosto)
{
    if (angosto == m_angosto)
        return;
    m_angosto = angosto;
    m_altura = angosto ? 52 : 48;
    m_separacion = angosto ? 10 : 8;
    setFixedHeight(m_altura);
    updateGeometry();
    acomodar();
    refrescar();
}

void PorPagarNarrowExpedienteMesRow::sincronizar()
{
    refrescar();
    // While the field is widened or focused its text belongs to the user, and writing the label
    // would wipe out what is being typed.
    if (!m_expandido && !m_campo->hasFocus())
        sincronizarEtiqueta(m_enlaces.filtro && m_enlaces.filtro() ? *m_enlaces.filtro() : kPagosMenuExpedienteTodos);
}

// Derives the suffix button from the current state: clear with a filter, an up or down arrow
// without one. Nothing here listens to the menu or the filter, so code that changes m_expandido,
// the filter or the menu has to call this afterwards.
void PorPagarNarrowExpedienteMesRow::actualizarSufijo()
{
    const bool filtro = m_enlaces.filtro && m_enlaces.filtro().has_value();
    const bool cargando = m_controller && m_controller->cargando();
    const QColor color = KorvanTheme::of(this).scheme.onSurfaceVariant;
    m_sufijo->setVisible(m_expandido);
    // The suffix's room only while it shows.
    m_campo->setTextMargins(kPrefijo - 4, 0, m_expandido ? kSufijo : 0, 0);
    static_cast<CampoExpediente *>(m_campo)->setEnReposo(!m_expandido);
    // At rest the button is hidden, so its icon may be out of date; widening runs this again and
    // sets it.
    if (!m_expandido)
        return;
    if (filtro) {
        m_sufijo->setIcon(MaterialIcons::icon(QStringLiteral("close"), color));
        m_sufijo->setToolTip(QStringLiteral("Quitar filtro de expediente"));
        m_sufijo->setEnabled(!cargando);
    } else {
        const bool abierto = m_menu && m_menu->isOpen();
        m_sufijo->setIcon(MaterialIcons::icon(abierto ? QStringLiteral("arrow_drop_up") : QStringLiteral("arrow_drop_down"), color));
        m_sufijo->setToolTip(QString());
        m_sufijo->setEnabled(true);
    }
}

void PorPagarNarrowExpedienteMesRow::resizeEvent(QResizeEvent *)
{
    acomodar();
}

// Places the children for the current m_fraccion. With a width of 410 and a gap of 10, each half
// is 200 and the month button starts at 210; the field is 200 wide at fraction 0, 305 at 0.5 and
// 410 at 1.
void PorPagarNarrowExpedienteMesRow::acomodar()
{
    const int w = width();
    const int h = m_altura;
    const int mitad = std::max(0, (w - m_separacion) / 2);
    const int anchoCampo = int(mitad + (w - mitad) * m_fraccion);
    m_mes->setGeometry(w - mitad, 0, mitad, h);
    m_campo->setGeometry(0, 0, anchoCampo, h);
    // Keeps the growing field above the month button, which stays in its place and is covered
    // rather than resized.
    m_campo->raise();
    m_vista->setGeometry(0, 0, kPrefijo, h);
    m_sufijo->setGeometry(anchoCampo - kSufijo - 4, (h - kSufijo) / 2, kSufijo, kSufijo);
    // The cover starts after the view toggle, so the toggle can still be clicked at rest. It
    // follows m_expandido and not the fraction, so it is back as soon as a collapse begins, before
    // the field has finished narrowing.
    m_tapa->setGeometry(kPrefijo, 0, std::max(0, anchoCampo - kPrefijo), h);
    m_tapa->setVisible(!m_expandido);
    m_tapa->raise();
}

// Starts from the present fraction, so turning round halfway goes on from there without a jump.
void PorPagarNarrowExpedienteMesRow::animarAncho(bool expandir)
{
    m_anim->stop();
    m_anim->setStartValue(m_fraccion);
    m_anim->setEndValue(expandir ? 1.0 : 0.0);
    m_anim->start();
}

void PorPagarNarrowExpedienteMesRow::expand()
{
    if (m_expandido)
        return;
    // Set before the calls below, since refrescar() and acomodar() read it for the border, the
    // suffix button and the cover.
    m_expandido = true;
    refrescar();
    animarAncho(true);
    acomodar();
    // Runs after the mouse release that caused the widening has been dealt with. Emptying the
    // field matters because its text is the menu's filter: a label left in it would hide the other
    // entries.
    trasElFrame(this, [this] {
        m_campo->clear();
        m_campo->setFocus(Qt::MouseFocusReason);
    });
}

// m_colapsando stays set until the deferred step, so a second collapse before then is ignored,
// even if expand() was called in between.
void PorPagarNarrowExpedienteMesRow::collapse()
{
    if (!m_expandido || m_colapsando)
        return;
    m_colapsando = true;
    m_expandido = false;
    refrescar();
    animarAncho(false);
    acomodar();
    trasElFrame(this, [this] {
        m_colapsando = false;
        if (m_menu)
            m_menu->dismiss();
    });
}

// Row n of the model is entry n of m_mostradas, and the pick handler relies on that. Both are
// rebuilt together here, and neither may be changed alone.
void PorPagarNarrowExpedienteMesRow::llenarMenu()
{
    m_mostradas = filtrarEntradasExpediente(m_entradas, m_campo->text());
    m_modelo->clear();
    for (qsizetype i = 0; i < m_mostradas.size(); ++i) {
        auto *item = new QStandardItem(m_mostradas.at(i).etiqueta);
        item->setEditable(false);
        item->setToolTip(m_mostradas.at(i).etiqueta);
        m_modelo->appendRow(item);
    }
}

// Also refilters a menu that is already open, as it runs on each edit while the field is widened.
// The model is filled before the list opens.
void PorPagarNarrowExpedienteMesRow::abrirMenu()
{
    llenarMenu();
    const QScreen *pantalla = screen() ? screen() : QGuiApplication::primaryScreen();
    const int alto = alturaMenuExpediente(pantalla ? pantalla->geometry().height() : 800);
    // Built on first use and kept, with the height worked out at that moment. The handlers read
    // m_mostradas when a row is picked, so they stay right after the model is refilled.
    if (!m_menu) {
        AnchoredOptionListSizes sizes;
        sizes.rowHeight = 40;
        sizes.minHeight = std::min(220, alto);
        sizes.maxHeight = alto;
        m_menu = new AnchoredOptionList(m_campo, m_campo, sizes, m_modelo, new QStyledItemDelegate(this));
        m_menu->setObjectName(QStringLiteral("pagosExpedienteMenu"));
        connect(m_menu, &AnchoredOptionList::picked, this, [this](int row) {
            if (row >= 0 && row < m_mostradas.size())
                elegir(m_mostradas.at(row).valor);
        });
        connect(m_menu, &AnchoredOptionList::pressedOutside, this, [this] {
            m_menu->dismiss();
            actualizarSufijo();
        });
    }
    m_menu->open();
    actualizarSufijo();
}

// The "all" value is turned into none before it leaves the row, while "Sin expediente" is passed
// on as it is. The filter is set before actualizarSufijo(), which reads it back to choose between
// the clear icon and the arrow. The field stays widened after a pick.
void PorPagarNarrowExpedienteMesRow::elegir(const QString &valor)
{
    if (m_menu)
        m_menu->dismiss();
    if (m_enlaces.setFiltro)
        m_enlaces.setFiltro(valor == kPagosMenuExpedienteTodos ? std::nullopt : std::optional(valor));
    sincronizarEtiqueta(valor);
    actualizarSufijo();
}

void PorPagarNarrowExpedienteMesRow::sincronizarEtiqueta(const QString &valor)
{
    const auto it = std::find_if(m_entradas.cbegin(), m_entradas.cend(),
                                 [&](const PagosExpedienteEntrada &e) { return e.valor == valor; });
    // A dossier no longer listed keeps the field as it is.
    if (it == m_entradas.cend())
        return;
    // Copied because m_entradas may have been rebuilt by the time the deferred step runs.
    const QString etiqueta = it->etiqueta;
    trasElFrame(this, [this, etiqueta] {
        if (m_campo->text() != etiqueta) {
            m_campo->setText(etiqueta);
            // The caret at the end while typing; a narrow field at rest shows the label's start.
            m_campo->setCursorPosition(m_campo->hasFocus() ? int(etiqueta.size()) : 0);
        }
    });
}

// The order counts. Focus is dropped first, so the deferred label is normally written with the
// caret at the start, and the filter is cleared before collapse() refreshes the row. Deferring it
// all lets the click on the suffix button finish before that button is hidden.
void PorPagarNarrowExpedienteMesRow::quitarFiltro()
{
    trasElFrame(this, [this] {
        if (m_menu)
            m_menu->dismiss();
        m_campo->clearFocus();
        if (m_enlaces.setFiltro)
            m_enlaces.setFiltro(std::nullopt);
        sincronizarEtiqueta(kPagosMenuExpedienteTodos);
        collapse();
    });
}

bool PorPagarNarrowExpedienteMesRow::eventFilter(QObject *watched, QEvent *event)
{
    // Taps on the cover count on release and end here, so the field underneath does not get them.
    if (watched == m_tapa && event->type() == QEvent::MouseButtonRelease) {
        expand();
        return true;
    }
    // The press still goes on to the field, which places its caret; the menu opens afterwards. An
    // open menu is left as it is.
    if (watched == m_campo && event->type() == QEvent::MouseButtonPress && m_expandido && !(m_menu && m_menu->isOpen()))
        QTimer::singleShot(0, this, [this] { abrirMenu(); });
    return QWidget::eventFilter(watched, event);
}
