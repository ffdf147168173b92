/*
 * Builds the conciliation page: a progress ring, an error line, five metric cards, family chips,
 * one row per compensation and the sync button. The figures and items live in the
 * ConciliacionCompensaciones object the tab owns; the tab itself keeps only the period, the search
 * text and the chosen family. The state's change signal, a theme change, a resize and both filter
 * setters all end in reflejar, which redraws the page from those values and rebuilds the rows.
 * Loading waits for the first show, so a period set earlier is only stored, and later periods load
 * at once.
 */
#include "features/modules/planillas/ui/tab_conciliacion.h"

#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/planillas/controllers/conciliacion_compensaciones.h"
#include "features/modules/planillas/domain/planilla_paneles_reglas.h"
#include "features/modules/planillas/ui/planillas_ui_parts.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/korvan_flow_layout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTagConciliacion = QStringLiteral("[TabConciliacion]");

// The colour comes by value, so the scheme's own colour keeps its alpha; alfa runs from 0 to 1.
QColor conAlfaConciliacion(QColor c, qreal alfa)
{
    c.setAlphaF(alfa);
    return c;
}

// A compensation's row: a frosted tint painted in the theme.
std::pair<QColor, QColor> coloresFilaCompensacion(const QWidget *w)
{
    // The theme is read from the widget on each call, so no colour of an earlier theme is kept
    // here.
    const KorvanThemeData t = KorvanTheme::of(w);
    const QColor fill = t.dark ? conAlfaConciliacion(t.scheme.surfaceContainerHigh, 0.55)
                               : conAlfaConciliacion(t.scheme.surfaceContainerLow, 0.75);
    return {fill, conAlfaConciliacion(t.scheme.outlineVariant, 0.4)};
}

QLabel *textoConciliacion(QWidget *parent, const QString &nombre, int px, int peso, bool atenuado)
{
    return textoPlanillaEn(parent, nombre, px, peso, atenuado ? TonoTexto::atenuado : TonoTexto::normal);
}

struct MetricaConciliacion
{
    const char *etiqueta;
    const char *corta;
    const char *icono;
    QRgb acento;
    const char *tip;
};

// The order is a contract: reflejar fills card i from entry i of its own list of amounts, so entry
// 3 here must stay the gap between payroll and obligations. Both loops also run to a fixed 5, so a
// sixth metric needs a change here, in the constructor and in reflejar. The labels hold non-ASCII
// characters and are read as UTF-8.
const MetricaConciliacion kMetricas[] = {
    {"Planilla calculada", "Planilla", "calculate_outlined", 0xFF1E88E5, "Neto a pagar + aportes empleador de la liquidación."},
    {"Obligaciones", "Oblig.", "receipt_long_outlined", 0xFF8E24AA, "Suma de montos comprometidos en personal_compensacion."},
    {"Pagado", "Pagado", "payments_outlined", 0xFF2E7D32, "Suma de montos pagados vinculados a compensaciones."},
    {"Brecha planilla\u2212oblig.", "Brecha P\u2212O", "compare_arrows_outlined", 0xFFEF6C00,
     "Planilla calculada menos obligaciones generadas."},
    {"Brecha oblig.\u2212pagado", "Brecha O\u2212P", "trending_down", 0xFFB71C1C, "Obligaciones generadas menos monto pagado."},
};

} // namespace

TabConciliacion::TabConciliacion(PersonalRepository &repository, QWidget *parent)
    : QWidget(parent)
    , m_estado(new ConciliacionCompensaciones(repository, this))
{
    // The state object is a child of the tab, so Qt deletes it along with the tab. Nothing is
    // loaded in this constructor; showEvent does that.
    setObjectName(QStringLiteral("PlanillasTabConciliacion"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 12, 16, 80);
    col->setSpacing(12);
    m_progreso = new CircularProgressIndicator(36, 4.0, this);
    col->addWidget(m_progreso, 0, Qt::AlignHCenter);
    m_contenido = new QWidget(this);
    auto *cc = new QVBoxLayout(m_contenido);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(12);
    m_error = textoPlanillaEn(m_contenido, QStringLiteral("ConciliacionError"), 13, 500, TonoTexto::error);
    m_error->setWordWrap(true);
    cc->addWidget(m_error);

    m_metricas = new QWidget(m_contenido);
    auto *grid = new QGridLayout(m_metricas);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(12);
    // Six grid columns serve both rows, as 6 divides by three and by two: cards 0 to 2 start at
    // columns 0, 2 and 4 and span 2, while cards 3 and 4 start at 0 and 3 and span 3.
    for (int i = 0; i < 5; ++i) {
        const MetricaConciliacion &m = kMetricas[i];
        auto *card = new PlanillaMetricCard(QColor::fromRgba(m.acento), QString::fromLatin1(m.icono), QString::fromUtf8(m.etiqueta),
                                            QString::fromUtf8(m.corta), QString::fromUtf8(m.tip), m_metricas);
        card->setObjectName(QStringLiteral("ConciliacionMetrica%1").arg(i));
        // Row 1 shares its width in thirds, row 2 in halves.
        if (i < 3)
            grid->addWidget(card, 0, i * 2, 1, 2);
        else
            grid->addWidget(card, 1, (i - 3) * 3, 1, 3);
        m_cards.append(card);
    }
    cc->addWidget(m_metricas);

    QLabel *titulo = textoConciliacion(m_contenido, QStringLiteral("ConciliacionTitulo"), 15, 700, false);
    titulo->setText(QStringLiteral("Compensaciones del período"));
    cc->addWidget(titulo);
    auto *chips = new QWidget(m_contenido);
    auto *flow = new KorvanFlowLayout(chips, 8, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Each pair is the label shown and the family filtered by; the empty value stands for no
    // filter. reflejar lists the same values in the same order to decide which chip is checked.
    const char *const nombres[4][2] = {{"Todas", ""}, {"PLAME", "plame"}, {"RH", "rh"}, {"Locación", "locacion"}};
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(QString::fromUtf8(nombres[i][0]), chips);
        b->setObjectName(QStringLiteral("ConciliacionChip%1").arg(i));
        b->setCheckable(true);
        setKorvanStyleVariant(b, KorvanStyleVariant::chip);
        const QString valor = QString::fromLatin1(nombres[i][1]);
        // Connected to clicked, not toggled: reflejar calls setChecked on these chips, and toggled
        // would lead from there back into setFamilia.
        connect(b, &QPushButton::clicked, this, [this, valor] {
            setFamilia(valor.isEmpty() ? std::nullopt : std::optional<QString>(valor));
        });
        flow->addWidget(b);
        m_chips[i] = b;
    }
    cc->addWidget(chips);
    m_textoLista = textoConciliacion(m_contenido, QStringLiteral("ConciliacionTextoLista"), 13, 500, true);
    m_textoLista->setAlignment(Qt::AlignCenter);
    m_textoLista->setWordWrap(true);
    cc->addWidget(m_textoLista);
    // The rows' layout goes in between the list text and the sync button, so rows added later stay
    // above the button. addLayout gives it its owner.
    m_lista = new QVBoxLayout;
    m_lista->setSpacing(8);
    cc->addLayout(m_lista);
    m_sync = new QPushButton(m_contenido);
    m_sync->setObjectName(QStringLiteral("ConciliacionSincronizar"));
    setKorvanStyleVariant(m_sync, KorvanStyleVariant::filledButton);
    connect(m_sync, &QPushButton::clicked, this, [this] { startDetached(sincronizarHistorico(), kTagConciliacion); });
    cc->addWidget(m_sync, 0, Qt::AlignLeft);
    col->addWidget(m_contenido);
    col->addStretch(1);

    connect(m_estado, &ConciliacionCompensaciones::changed, this, &TabConciliacion::reflejar);
    // The sync icon is drawn in a theme colour at the moment reflejar runs, so a theme change has
    // to run it again.
    followKorvanTheme(this, [this] { reflejar(); });
}

TabConciliacion::~TabConciliacion() = default;

void TabConciliacion::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_primerFrame)
        return;
    // Set before the load is queued, so a second show cannot queue another. The zero timer lets
    // the show finish first, and the lambda reads m_periodo when it runs, not when it is queued.
    // With the tab as its context, the timer does nothing once the tab is gone.
    m_primerFrame = true;
    QTimer::singleShot(0, this, [this] { startDetached(m_estado->load(m_periodo), kTagConciliacion); });
}

void TabConciliacion::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The compact form of the cards depends on the window's width, so a resize goes through the
    // whole of reflejar, rows included.
    reflejar();
}

void TabConciliacion::setPeriodo(const QString &periodo)
{
    if (periodo == m_periodo)
        return;
    m_periodo = periodo;
    // Before the first frame the first load takes it.
    if (m_primerFrame)
        startDetached(m_estado->load(periodo), kTagConciliacion);
}

void TabConciliacion::setBusqueda(const QString &texto)
{
    if (texto == m_busqueda)
        return;
    // Search and family only narrow the items already held by the state; neither starts a load.
    m_busqueda = texto;
    reflejar();
}

void TabConciliacion::setFamilia(const std::optional<QString> &familia)
{
    // There is no early return for an unchanged family: a click on the active chip has just
    // unchecked it, and reflejar must check it again.
    m_familia = familia;
    reflejar();
}

void TabConciliacion::reflejar()
{
    const ConciliacionCompensaciones &e = *m_estado;
    // The ring replaces the content only while no totals are held. A reload that still has totals
    // leaves the page in view.
    const bool inicial = e.loading() && !e.totales();
    m_progreso->setVisible(inicial);
    m_contenido->setVisible(!inicial);
    m_error->setText(e.error().value_or(QString()));
    m_error->setVisible(e.error().has_value());
    m_metricas->setVisible(e.totales().has_value());
    const bool compacto = !KorvanTheme::windowWidthAtLeast(this, 600);
    static_cast<QGridLayout *>(m_metricas->layout())->setHorizontalSpacing(compacto ? 6 : 10);
    if (e.totales()) {
        const CompensacionConciliacion &t = *e.totales();
        const Decimal valores[] = {t.planillaCalculada, t.obligacionesGeneradas, t.montoPagado, t.brechaPlanillaObligaciones,
                                   t.brechaObligacionesPagado};
        for (int i = 0; i < 5; ++i) {
            m_cards[i]->setCompacto(compacto);
            m_cards[i]->setValor(formatAppCurrency(valores[i], QStringLiteral("PEN")));
        }
    }
    for (int i = 0; i < 4; ++i) {
        // An unset family checks chip 0 alone, since an empty optional equals no string; "rh"
        // checks chip 2 alone.
        const QString valor = i == 0 ? QString() : QStringList{"", "plame", "rh", "locacion"}.at(i);
        m_chips[i]->setChecked(valor.isEmpty() ? !m_familia : m_familia == valor);
    }

    // Old rows are hidden at once because deleteLater frees them only when control returns to the
    // event loop; until then they would show beside the new ones. Clearing the list keeps the next
    // pass from touching freed widgets.
    for (QWidget *w : m_filas) {
        w->hide();
        w->deleteLater();
    }
    m_filas.clear();
    // The failure text needs both no detail and no load under way. Otherwise an empty list gets
    // one of two texts, depending on whether a filter is set; a search of spaces alone counts as
    // none.
    const bool hay = e.compensaciones() || e.loading();
    QList<CompensacionPeriodoItem> items;
    if (e.compensaciones())
        items = planilla_reglas::compensacionesFiltradas(e.compensaciones()->items, m_familia, m_busqueda);
    if (!hay)
        m_textoLista->setText(QStringLiteral("No se pudo cargar el detalle de compensaciones."));
    else if (items.isEmpty())
        m_textoLista->setText(!m_busqueda.trimmed().isEmpty() || m_familia ? QStringLiteral("Sin resultados con el filtro actual.")
                                                                          : QStringLiteral("Sin compensaciones registradas en este período."));
    m_textoLista->setVisible(!hay || items.isEmpty());
    for (const CompensacionPeriodoItem &i : items) {
        auto *w = new CajaPlanilla(&coloresFilaCompensacion, 12, m_contenido);
        w->setObjectName(QStringLiteral("ConciliacionFila"));
        auto *row = new QHBoxLayout(w);
        row->setContentsMargins(14, 10, 14, 10);
        auto *izq = new QVBoxLayout;
        izq->setSpacing(2);
        QLabel *t = textoConciliacion(w, QStringLiteral("ConciliacionFilaTitulo"), 14, 600, false);
        t->setText(planilla_reglas::tituloCompensacion(i));
        izq->addWidget(t);
        QLabel *s = textoConciliacion(w, QStringLiteral("ConciliacionFilaSubtitulo"), 12, 500, true);
        s->setText(i.conceptoCompensacion + QStringLiteral(" · ") + planilla_reglas::palabraFamiliaCompensacion(i.modalidadLaboral));
        s->setWordWrap(true);
        izq->addWidget(s);
        row->addLayout(izq, 1);
        auto *der = new QVBoxLayout;
        der->setSpacing(2);
        QLabel *m = textoConciliacion(w, QStringLiteral("ConciliacionFilaMonto"), 14, 700, false);
        m->setText(formatAppCurrency(i.montoComprometido, QStringLiteral("PEN")));
        m->setAlignment(Qt::AlignRight);
        der->addWidget(m);
        QLabel *pagado = textoConciliacion(w, QStringLiteral("ConciliacionFilaPagado"), 12, 500, true);
        pagado->setText(QStringLiteral("Pagado ") + formatAppCurrency(i.montoPagado, QStringLiteral("PEN")));
        pagado->setAlignment(Qt::AlignRight);
        der->addWidget(pagado);
        row->addLayout(der);
        m_lista->addWidget(w);
        m_filas.append(w);
        // A widget created under a parent already on screen starts hidden, so the row is shown
        // here. If the tab is not visible yet, its own show brings the rows along.
        if (isVisible())
            w->show();
    }
    m_sync->setText(e.syncing() ? QStringLiteral("Sincronizando…") : QStringLiteral("Sincronizar histórico"));
    m_sync->setIcon(MaterialIcons::icon(e.syncing() ? QStringLiteral("hourglass_empty_rounded") : QStringLiteral("sync"),
                                        KorvanTheme::of(m_sync).scheme.onPrimary));
    m_sync->setEnabled(e.puedeSincronizar());
}

QCoro::Task<void> TabConciliacion::sincronizarHistorico()
{
    if (!m_estado->puedeSincronizar())
        co_return;
    // The tab can be destroyed while the coroutine waits for the answer or for the sync, so the
    // guard is tested after each wait before the tab is used again.
    const AliveGuard alive(this);
    GlassPanelPregunta q;
    q.objectName = QStringLiteral("ConciliacionPreguntaSincronizar");
    q.icon = QStringLiteral("sync");
    q.iconColor = KorvanTheme::of(this).scheme.primary;
    q.title = QStringLiteral("Sincronizar histórico");
    q.text = QStringLiteral("Vincula conductores, etiqueta gastos y regenera obligaciones de compensación históricas de esta "
                            "organización. Puede tardar unos segundos. ¿Continuar?");
    q.confirmLabel = QStringLiteral("Sincronizar");
    QCoro::Task<bool> preguntando = glassPanelPreguntar(this, q);
    const bool si = co_await std::move(preguntando);
    // A tab that is gone and a refused question end alike, before m_estado is touched.
    if (!alive || !si)
        co_return;
    // The success message travels as a callback that captures nothing, so it does not depend on
    // the tab. A failure is read from the outcome below and shown only if the tab still exists.
    QCoro::Task<OperationOutcome<QString>> sincronizando =
        m_estado->sincronizar([](const QString &texto) { MirethFeedback::success(texto); });
    const OperationOutcome<QString> outcome = co_await std::move(sincronizando);
    if (alive && outcome.failed())
        MirethFeedback::error(outcome.error);
}
