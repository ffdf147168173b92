/*
 * Builds and fills the sections of the profitability view: hero, chart, waterfall, the table of
 * services, the eventual and administrative expenses, and the taxes. mostrar() is the way in:
 * figurasContenido() first decides whether the period snapshot may be used, and the later sections
 * work from that decision, so they agree on one source. The free functions turn domain rows into
 * the plain data the widgets take. TablaOperativa paints its headers through a delegate and puts a
 * real widget just on open rows. It is as tall as the sum of its rows because the page does the
 * scrolling, so a change in a row's height must be signalled through the delegate and followed by
 * ajustarAlto().
 */
#include "features/modules/resultados/ui/resultados_rentabilidad_contenido.h"

#include "features/general/bento/resultados_bento.h"
#include "features/general/bento/resultados_rentabilidad_hero.h"
#include "features/general/record_list_model.h"
#include "features/modules/resultados/domain/rentabilidad_eventuales_clasificacion.h"
#include "features/modules/resultados/domain/rentabilidad_vista_reglas.h"
#include "features/modules/resultados/ui/resultados_desglose_partes.h"
#include "features/modules/resultados/ui/resultados_periodo_waterfall.h"
#include "features/modules/resultados/ui/resultados_utilidad_chart.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

using namespace resultados_desglose;

namespace {

// The gap belongs to the row's height: sizeHint() adds it, paint() leaves it blank and an open
// body keeps it in its bottom margin. The three must use the same value or rows would touch or be
// cut.
constexpr int kHuecoFilas = 8;

// A missing or null field gives siFalta, but an empty string is returned as it is. Other values
// are turned into text, so the number 7 gives "7".
QString textoDeCampo(const QJsonObject &row, const char *clave, const QString &siFalta)
{
    const QJsonValue v = row.value(QLatin1String(clave));
    if (v.isUndefined() || v.isNull())
        return siFalta;
    return v.isString() ? v.toString() : v.toVariant().toString();
}

// The open row's breakdown under its header; taps go through to the table.
class CuerpoOperativo : public QWidget
{
public:
    CuerpoOperativo(const RentabilidadViajeResult &r, OperativaLineasFuentes fuentes, QWidget *parent)
        : QWidget(parent), resultado(r)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *col = new QVBoxLayout(this);
        // The body covers its whole row, header included, so the top margin leaves free the strip
        // where the delegate paints the header.
        col->setContentsMargins(12, ResultadosOperativaAcordeonRow::kAltoCabecera, 12, 12 + kHuecoFilas);
        desglose = new OperativaDesgloseUnico(r, fuentes, this);
        col->addWidget(desglose);
    }

    // The figures this body was built from; ajustarCuerpos() compares them with the model's record
    // to tell whether the body is still current.
    RentabilidadViajeResult resultado;
    OperativaDesgloseUnico *desglose = nullptr;
};

} // namespace

class OperativaTablaModel : public RecordSnapshotListModel<RentabilidadViajeResult>
{
public:
    explicit OperativaTablaModel(QObject *parent)
        : RecordSnapshotListModel([](const RentabilidadViajeResult &r) { return r.servicio.idServicio; }, 1,
                                  RecordListModelBase::defaultIdRole, parent)
    {
    }

protected:
    QVariant cellData(const RentabilidadViajeResult &r, int, int role) const override
    {
        // The delegate paints from TablaOperativa::fila(), not from this text, which serves
        // whatever reads the model itself, such as a screen reader.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return ResultadosOperativaAcordeonRow{r, false, std::nullopt}.titulo();
        return {};
    }
};

class OperativaTablaDelegate : public QStyledItemDelegate
{
public:
    explicit OperativaTablaDelegate(TablaOperativa *tabla) : QStyledItemDelegate(tabla), m_tabla(tabla) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The row is drawn without its gap: a rect 100 px high is painted 92 px high, and the last
        // 8 px stay blank.
        m_tabla->fila(index.row()).pintar(*p, option.rect.adjusted(0, 0, 0, -kHuecoFilas), m_tabla->viewport());
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // The floor of 200 keeps a viewport that has no real width yet from giving wrapped text an
        // enormous height.
        const int ancho = std::max(200, m_tabla->viewport()->width());
        // An open row is as tall as its body, whose margins already count the header and the gap,
        // so nothing is added here.
        if (auto *cuerpo = m_tabla->indexWidget(index))
            return {ancho, cuerpo->hasHeightForWidth() ? cuerpo->heightForWidth(ancho) : cuerpo->sizeHint().height()};
        return {ancho, ResultadosOperativaAcordeonRow::kAltoCabecera + kHuecoFilas};
    }

    // The view listens to this signal of its delegate and lays its items out again; without it a
    // row would keep its old height after opening or closing.
    void cambio(const QModelIndex &index) { emit sizeHintChanged(index); }

private:
    TablaOperativa *m_tabla;
};

RentabilidadContenidoFiguras figurasContenido(const QList<RentabilidadViajeResult> &itemsVista,
                                              const RentabilidadViajeResult &resumen,
                                              const std::optional<RentabilidadPeriodoSnapshot> &snapshot)
{
    RentabilidadContenidoFiguras f;
    f.flete = resumen.ingreso;
    // A snapshot that does not match the view's freight is left out, and f.snapshot stays empty.
    // The charges below are then worked out without it, and mostrar() passes the same empty value
    // on to the other sections.
    if (snapshot && snapshotAlineadoConFlete(*snapshot, f.flete))
        f.snapshot = snapshot;
    f.cargas = totalesCargasFiscalesParaVista(itemsVista, f.snapshot);
    // With a gross profit of 300, charges of 100 and freight of 1000, the net profit is 200 and
    // the margin 20.0. Freight of zero or less gives a margin of 0, which avoids the division.
    f.utilidadNeta = resumen.utilidadBruta - f.cargas.total;
    f.margen = f.flete > Decimal() ? f.utilidadNeta.toDouble() / f.flete.toDouble() * 100.0 : 0.0;
    return f;
}

QList<RentabilidadViajeResult> itemsRecientesPrimero(QList<RentabilidadViajeResult> items)
{
    std::sort(items.begin(), items.end(), [](const RentabilidadViajeResult &a, const RentabilidadViajeResult &b) {
        const std::optional<QDate> &fa = a.servicio.fechaServicio;
        const std::optional<QDate> &fb = b.servicio.fechaServicio;
        // An invalid date counts as no date. Ids 5 and 9 on the same day and id 12 without a date
        // come out as 9, 5, 12: the higher id breaks the tie, which keeps the order the same from
        // one call to the next.
        const bool ca = fa && fa->isValid();
        const bool cb = fb && fb->isValid();
        if (ca != cb)
            return ca; // dated rows first
        if (ca && *fa != *fb)
            return *fa > *fb;
        return a.servicio.idServicio > b.servicio.idServicio;
    });
    return items;
}

// No unit gives no name at all, while a unit whose name is unknown or blank still gets a label,
// such as "Ejecutora 7".
std::optional<QString> nombreEjecutoraDe(const Servicio &servicio, const QHash<qint64, QString> &nombres)
{
    if (!servicio.idEjecutora)
        return std::nullopt;
    const QString nombre = nombres.value(*servicio.idEjecutora).trimmed();
    return nombre.isEmpty() ? QStringLiteral("Ejecutora ") + QString::number(*servicio.idEjecutora) : nombre;
}

// Rows A/x 50, A/y 30, A/y 40 and B/z 90 give group A with 120, holding y 70 and then x 50,
// followed by group B with 90.
QList<EventualesGrupoTotales> agruparEventualesPorGenerica(const QList<QJsonObject> &rows)
{
    QList<EventualesGrupoTotales> grupos;
    // Maps each label to a position in grupos rather than to a pointer, since appending a group
    // may move the others in memory.
    QHash<QString, int> indice;
    for (const QJsonObject &row : rows) {
        const Decimal monto = montoSoloNumero(row.value(QStringLiteral("monto")));
        // Amounts of zero or less are skipped before any group is created, so each group that
        // exists has a positive total.
        if (monto <= Decimal())
            continue;
        const QString generica = textoDeCampo(row, "economico_generica", QStringLiteral("Sin genérica"));
        const QString especifica = textoDeCampo(row, "economico_especifica", QStringLiteral("Sin específica"));
        auto it = indice.constFind(generica);
        if (it == indice.constEnd()) {
            // The size before the append is the position the new group is about to take, so the
            // index must be written first.
            it = indice.insert(generica, int(grupos.size()));
            grupos.append({generica, Decimal(), {}});
        }
        EventualesGrupoTotales &g = grupos[*it];
        auto e = std::find_if(g.especificas.begin(), g.especificas.end(),
                              [&](const EventualesEspecificaTotales &x) { return x.label == especifica; });
        if (e == g.especificas.end())
            g.especificas.append({especifica, monto});
        else
            e->monto += monto;
        g.total += monto;
    }
    // The stable sorts leave equal amounts in the order in which they first appeared in the rows.
    for (EventualesGrupoTotales &g : grupos)
        std::stable_sort(g.especificas.begin(), g.especificas.end(),
                         [](const auto &a, const auto &b) { return a.monto > b.monto; });
    std::stable_sort(grupos.begin(), grupos.end(), [](const auto &a, const auto &b) { return a.total > b.total; });
    return grupos;
}

ResultadosEventualesDesgloseDatos datosEventualesBlock(const std::optional<RentabilidadPeriodoSnapshot> &snapshot)
{
    // Without a snapshot the rows are empty, and so are both lists of groups.
    const QList<QJsonObject> rows = snapshot ? snapshot->egresosEventuales : QList<QJsonObject>();
    const QList<QJsonObject> administrativos = filtrarDetalleEventualesRentabilidad(rows, true);
    ResultadosEventualesDesgloseDatos d;
    d.gruposEventuales = agruparEventualesPorGenerica(filtrarDetalleEventualesRentabilidad(rows, false));
    d.gruposAdministrativos = agruparEventualesPorGenerica(administrativos);
    // The totals are computed from the same rows by the domain function, not added up from the
    // groups, which leave out amounts of zero or less.
    const TotalesEventualesRentabilidad t = totalesEventualesRentabilidad(rows);
    d.totalEventuales = t.operativos;
    d.totalAdministrativos = t.administrativos;
    // One administrative row shared out by total freight is enough to add the note.
    if (std::any_of(administrativos.begin(), administrativos.end(), [](const QJsonObject &r) {
            return r.value(QStringLiteral("origen_prorrateo")).toString() == QStringLiteral("flete_total");
        }))
        d.nota = QStringLiteral("Incluye administración prorrateada según participación en flete del período.");
    return d;
}

std::optional<ResultadosImpuestosDesgloseDatos> datosImpuestosBlock(
    const QList<RentabilidadViajeResult> &itemsVista, const std::optional<RentabilidadPeriodoSnapshot> &snapshot)
{
    ResultadosImpuestosDesgloseDatos d;
    if (!snapshot) {
        const CargasFiscalesVista t = totalesCargasFiscalesParaVista(itemsVista, std::nullopt);
        // Without a snapshot and with no total to speak of there is no data at all, and mostrar()
        // shows the notice instead. The test is on the absolute value, so a negative total still
        // counts. With a snapshot this function returns data even when the amounts are zero.
        if (!presente(t.total.abs()))
            return std::nullopt;
        d.montoIgv = t.igv;
        d.montoLabor = t.cargas;
        d.montoRenta = t.renta;
        return d;
    }
    const RentabilidadPeriodoSnapshot &s = *snapshot;
    const CargasFiscalesVista t = totalesCargasFiscalesDesdeSnapshot(s);
    const bool multi = s.periodo == QStringLiteral("multi") || s.periodo == QStringLiteral("todos");
    const QJsonObject resumenRenta = s.resumenFv621.value(QStringLiteral("resumen_renta")).toObject();
    const QJsonObject resumenIgv = s.resumenFv621.value(QStringLiteral("resumen_igv")).toObject();
    d.igvDesglose = parseIgvRentabilidadDesglose(resumenIgv);
    // A single month is parsed from the year's income tax data. A span of months uses the
    // breakdown that came with the snapshot, if there is one, and otherwise a reduced one built
    // from the summary.
    if (!multi) {
        d.rentaDesglose = parseRentaRentabilidadDesglose(s.rentaEjercicio, s.periodo, resumenRenta);
    } else if (s.rentaDesglose) {
        d.rentaDesglose = s.rentaDesglose;
    } else {
        const Decimal base = montoSinComas(resumenRenta, "base_imponible");
        // The reduced breakdown is made just when there is a tax or a base to show; otherwise
        // rentaDesglose stays empty.
        if (presente(t.renta.abs()) || presente(base)) {
            RentaRentabilidadDesglose r;
            r.impuestoMes = t.renta;
            // The summary gives one base, so the same figure fills the three base fields.
            r.rentaNetaMes = base;
            r.rentaBaseMes = base;
            r.baseImponible = base;
            r.pagoCuenta = montoSinComas(resumenRenta, "pago_cuenta");
            r.regimen = s.regimenTributario;
            r.tasaCoeficiente = Decimal::fromDouble(s.coeficienteRenta.value_or(0));
            d.rentaDesglose = r;
        }
    }
    // The snapshot keeps the period's tax groups in one list, IGV first.
    for (const GenericaEgresoTotales &g : s.gruposImpuestos)
        (g.generica.trimmed().startsWith(QStringLiteral("IGV"), Qt::CaseInsensitive) ? d.gruposIgv : d.gruposRenta).append(g);
    // The payable amount of the parsed breakdown comes first, so the heading matches the detail
    // under it; the snapshot's total is used when there is no breakdown.
    d.montoIgv = d.igvDesglose ? d.igvDesglose->igvPorPagar : t.igv;
    d.gruposLabor = s.gruposLabor;
    d.montoLabor = t.cargas;
    d.montoRenta = t.renta;
    d.laborDesglose = s.laborDesglose;
    return d;
}

// ---- TablaOperativa

TablaOperativa::TablaOperativa(OperativaLineasFuentes fuentes, QWidget *parent)
    : QListView(parent), m_fuentes(fuentes), m_model(new OperativaTablaModel(this)),
      m_delegate(new OperativaTablaDelegate(this))
{
    setObjectName(QStringLiteral("RentabilidadTablaOperativa"));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Open rows are taller than closed ones, so the view has to ask for the height of each row.
    setUniformItemSizes(false);
    setMouseTracking(false);
    // The height is fixed by ajustarAlto(), and a layout must not stretch or squeeze the table
    // away from it.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    // Taps on a header open and close its row; the page scrolls, not the table.
    viewport()->installEventFilter(this);
}

TablaOperativa::~TablaOperativa() = default;

const QList<RentabilidadViajeResult> &TablaOperativa::items() const
{
    return m_model->records();
}

void TablaOperativa::setItems(const QList<RentabilidadViajeResult> &items, const QHash<qint64, QString> &nombres)
{
    m_nombres = nombres;
    m_model->setRecords(itemsRecientesPrimero(items));
    // The unit names live outside the records, so rows whose records are unchanged may still have
    // to be painted again.
    m_model->rowsLookChanged();
    // The bodies come before the height, because ajustarAlto() adds up size hints that read the
    // bodies in place.
    ajustarCuerpos();
    ajustarAlto();
}

ResultadosOperativaAcordeonRow TablaOperativa::fila(int posicion) const
{
    const RentabilidadViajeResult &r = m_model->recordAt(posicion);
    return {r, m_expandidos.contains(posicion), nombreEjecutoraDe(r.servicio, m_nombres)};
}

void TablaOperativa::toggle(int posicion)
{
    // remove() reports whether the row was open, so it either closes the row or leads to the
    // insert that opens it.
    if (!m_expandidos.remove(posicion))
        m_expandidos.insert(posicion);
    ajustarCuerpos();
    ajustarAlto();
    viewport()->update();
}

void TablaOperativa::cerrarTodo()
{
    if (m_expandidos.isEmpty())
        return;
    m_expandidos.clear();
    ajustarCuerpos();
    ajustarAlto();
}

// Just the top strip of the row, in viewport coordinates. The click test in eventFilter() relies
// on it, so that a tap on an open body does not close the row.
QRect TablaOperativa::cabecera(int posicion) const
{
    const QRect r = visualRect(m_model->index(posicion));
    return {r.left(), r.top(), r.width(), ResultadosOperativaAcordeonRow::kAltoCabecera};
}

// Null when the row is closed, as only open rows carry a body.
OperativaDesgloseUnico *TablaOperativa::cuerpo(int posicion) const
{
    auto *c = dynamic_cast<CuerpoOperativo *>(indexWidget(m_model->index(posicion)));
    return c ? c->desglose : nullptr;
}

void TablaOperativa::ajustarCuerpos()
{
    const int n = m_model->rowCount();
    for (int row = 0; row < n; ++row) {
        const QModelIndex i = m_model->index(row);
        auto *actual = dynamic_cast<CuerpoOperativo *>(indexWidget(i));
        const bool abierto = m_expandidos.contains(row);
        // A body stays only on its open row and for the same figures; else a new one (a new load).
        if (actual && (!abierto || !(actual->resultado == m_model->recordAt(row)))) {
            // The view owns the widgets set on its rows; setting null takes the body out and has
            // it deleted, so actual must not be used after this.
            setIndexWidget(i, nullptr);
            actual = nullptr;
        }
        if (abierto && !actual) {
            auto *cuerpo = new CuerpoOperativo(m_model->recordAt(row), m_fuentes, viewport());
            // The filter lets the table see the body's LayoutRequest events and follow its height
            // when its contents change.
            cuerpo->installEventFilter(this);
            setIndexWidget(i, cuerpo);
        }
        m_delegate->cambio(i);
    }
}

// Adds up the delegate's heights so that the whole table fits without scrolling; with no rows the
// height is 0. The layout is redone at once, so that visualRect() and the click test match the new
// heights.
void TablaOperativa::ajustarAlto()
{
    int alto = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        alto += m_delegate->sizeHint(QStyleOptionViewItem(), m_model->index(row)).height();
    setFixedHeight(alto);
    doItemsLayout();
    updateGeometry();
}

void TablaOperativa::ajustarAltoDiferido()
{
    if (m_ajustePendiente)
        return;
    // Several requests before the queued call runs end in a single refit. The flag is lowered
    // before the work, so a request that the refit itself causes can queue another one.
    m_ajustePendiente = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_ajustePendiente = false;
            for (int row = 0; row < m_model->rowCount(); ++row)
                m_delegate->cambio(m_model->index(row));
            ajustarAlto();
        },
        Qt::QueuedConnection);
}

bool TablaOperativa::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *e = static_cast<QMouseEvent *>(event);
        // The event comes from the viewport, so its position is already in the coordinates that
        // indexAt() and cabecera() use.
        const QModelIndex i = indexAt(e->position().toPoint());
        if (e->button() == Qt::LeftButton && i.isValid() && cabecera(i.row()).contains(e->position().toPoint())) {
            toggle(i.row());
            return true;
        }
    }
    if (watched == viewport() && event->type() == QEvent::Wheel) {
        // The page scrolls.
        event->ignore();
        // Returning true keeps the list from handling the wheel, while the ignored event goes on
        // to the parent widgets.
        return true;
    }
    if (watched != viewport() && event->type() == QEvent::LayoutRequest) {
        // A body grew or shrank (its lines arrived): the rows and the table follow.
        ajustarAltoDiferido();
    }
    return QListView::eventFilter(watched, event);
}

void TablaOperativa::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // The bodies' heights follow the width (a change of height alone changes nothing).
    if (!m_expandidos.isEmpty() && event->size().width() != event->oldSize().width()) {
        // ajustarAlto() changes the height and brings another resize with the same width, which
        // the condition above stops, so this does not loop. Closed rows have a height that does
        // not depend on the width.
        for (int row = 0; row < m_model->rowCount(); ++row)
            m_delegate->cambio(m_model->index(row));
        ajustarAlto();
    }
}

void TablaOperativa::keyPressEvent(QKeyEvent *event)
{
    const bool pulsar = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // The keyboard does to the current row what a click does to a header; without a current row
    // the key goes to the base class.
    if (pulsar && currentIndex().isValid()) {
        toggle(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

QSize TablaOperativa::sizeHint() const
{
    // The height in use is the one ajustarAlto() fixed, so layouts are given that instead of the
    // default size of a list view.
    return {QListView::sizeHint().width(), height()};
}

QSize TablaOperativa::minimumSizeHint() const
{
    return {200, height()};
}

// The amounts are shown as the summary brings them: Total is its operating profit and is not
// worked out here from freight and expenses.
QWidget *operativaTotalCard(const RentabilidadViajeResult &resumen, QWidget *parent)
{
    auto *panel = new PanelBarra(QColor::fromRgba(resultados_colores::kVerde), parent);
    panel->setObjectName(QStringLiteral("OperativaTotalCard"));
    auto *titulo = new QLabel(QStringLiteral("Resultado"), panel);
    titulo->setTextFormat(Qt::PlainText);
    followKorvanTheme(titulo, [titulo] {
        const KorvanThemeData t = KorvanTheme::of(titulo);
        t.text.labelLarge.withWeight(800).withColor(t.scheme.onSurface).applyTo(titulo);
    });
    panel->columna()->addWidget(titulo);
    const auto fila = [panel](const QString &label, Decimal monto, TonoMonto tono, bool destacado) {
        Fila::Estilo e;
        e.destacado = destacado;
        return new Fila(label, textoMonto(panel, monto), std::move(tono), e, panel);
    };
    panel->columna()->addWidget(fila(QStringLiteral("Flete"), resumen.ingreso, TonoMonto::porSigno(resumen.ingreso), false));
    panel->columna()->addWidget(fila(QStringLiteral("Gastos"), resumen.costoDirecto,
                                     presente(resumen.costoDirecto.abs()) ? TonoMonto::atenuado() : TonoMonto::texto(), false));
    panel->columna()->addWidget(divisor(panel));
    panel->columna()->addWidget(
        fila(QStringLiteral("Total"), resumen.utilidadOperativa, TonoMonto::porSigno(resumen.utilidadOperativa), true));
    return panel;
}

// ---- RentabilidadContenido

RentabilidadContenido::RentabilidadContenido(OperativaLineasFuentes fuentes, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RentabilidadContenidoSecciones"));
    m_columna = new QVBoxLayout(this);
    m_columna->setContentsMargins(0, 0, 0, 0);
    m_columna->setSpacing(14);
    // An empty widget that holds the hero's place in the column. mostrar() swaps in a new hero
    // each time, and replaceWidget() needs a widget already there; m_waterfall works the same way,
    // while the chart is kept and given new data.
    m_hero = new QWidget(this);
    m_columna->addWidget(m_hero);
    ResultadosUtilidadChartDatos inicial;
    inicial.titulo = QStringLiteral("Evolución de utilidad");
    m_chart = new ResultadosUtilidadChart(inicial, this);
    m_columna->addWidget(m_chart);
    m_waterfall = new QWidget(this);
    m_columna->addWidget(m_waterfall);

    auto *tablaCuerpo = new QWidget;
    m_tablaColumna = new QVBoxLayout(tablaCuerpo);
    m_tablaColumna->setContentsMargins(0, 0, 0, 0);
    m_tablaColumna->setSpacing(4);
    m_tabla = new TablaOperativa(fuentes, tablaCuerpo);
    m_tablaColumna->addWidget(m_tabla);
    m_columna->addWidget(new ResultadosBentoSectionCard(QStringLiteral("trending_up_rounded"),
                                                        QStringLiteral("Utilidad operativa por servicio"), tablaCuerpo, this));

    m_eventuales = new ResultadosEventualesDesglose({}, nullptr);
    m_columna->addWidget(new ResultadosBentoSectionCard(QStringLiteral("receipt_long_rounded"),
                                                        QStringLiteral("Egresos eventuales y administrativos"),
                                                        m_eventuales, this));

    auto *impuestosCuerpo = new QWidget;
    auto *ic = new QVBoxLayout(impuestosCuerpo);
    ic->setContentsMargins(0, 0, 0, 0);
    m_impuestos = new ResultadosImpuestosDesglose({}, impuestosCuerpo);
    ic->addWidget(m_impuestos);
    // Shares the column with m_impuestos; mostrar() makes one of the two visible, depending on
    // whether there is tax data.
    m_sinImpuestos = new PanelBarra(QColor::fromRgba(resultados_colores::kCielo), impuestosCuerpo);
    m_sinImpuestos->setObjectName(QStringLiteral("RentabilidadSinImpuestos"));
    auto *nota = new QWidget(m_sinImpuestos);
    auto *nl = new QHBoxLayout(nota);
    nl->setContentsMargins(0, 0, 0, 0);
    auto *icono = new QLabel(nota);
    followKorvanTheme(icono, [icono] {
        // The colour is part of the pixmap, so the icon is drawn again inside the theme callback
        // instead of once at construction.
        icono->setPixmap(MaterialIcons::pixmap(QStringLiteral("info_outline"), 18,
                                               KorvanTheme::of(icono).scheme.onSurfaceVariant, icono->devicePixelRatioF()));
    });
    nl->addWidget(icono);
    nl->addWidget(textoAtenuado(QStringLiteral("Sin datos de impuestos y cargas laborales para el período."), nota), 1);
    static_cast<PanelBarra *>(m_sinImpuestos)->columna()->addWidget(nota);
    ic->addWidget(m_sinImpuestos);
    m_columna->addWidget(new ResultadosBentoSectionCard(QStringLiteral("account_balance_rounded"),
                                                        QStringLiteral("Impuestos y cargas laborales"), impuestosCuerpo,
                                                        this));
}

void RentabilidadContenido::mostrar(const QList<RentabilidadViajeResult> &itemsVista, const RentabilidadViajeResult &resumen,
                                    const std::optional<RentabilidadPeriodoSnapshot> &snapshot, const QStringList &meses,
                                    const QHash<qint64, QString> &nombres)
{
    m_figuras = figurasContenido(itemsVista, resumen, snapshot);
    const RentabilidadContenidoFiguras &f = m_figuras;

    auto *hero = new ResultadosRentabilidadHero(f.utilidadNeta, resumen.utilidadOperativa, resumen.utilidadBruta, f.flete,
                                                f.margen, this);
    delete m_columna->replaceWidget(m_hero, hero); // the old item is ours to delete
    // Replacing the widget takes the old hero out of the layout but not out of its parent, so it
    // has to be deleted as well. The deletion waits for the event loop, so an event still being
    // handled by the hero can finish.
    m_hero->deleteLater();
    m_hero = hero;

    ResultadosUtilidadChartDatos datos;
    datos.resultados = itemsVista;
    datos.resumen = resumen;
    datos.utilidadNeta = f.utilidadNeta;
    datos.snapshot = f.snapshot;
    datos.meses = meses;
    datos.titulo = QStringLiteral("Evolución de utilidad");
    m_chart->setDatos(std::move(datos));

    auto *waterfall = new ResultadosPeriodoWaterfallCard(resumen, f.cargas.total, f.utilidadNeta, this);
    delete m_columna->replaceWidget(m_waterfall, waterfall);
    m_waterfall->deleteLater();
    m_waterfall = waterfall;

    m_tabla->setItems(itemsVista, nombres);
    if (m_total) {
        m_total->deleteLater();
        m_total = nullptr;
    }
    // The total card is made again at each call and appears from two services up, as a single
    // service is already summed up by its own row.
    if (itemsVista.size() >= 2) {
        m_total = operativaTotalCard(resumenAgregado(itemsVista, f.snapshot), m_tabla->parentWidget());
        m_tablaColumna->addWidget(m_total);
    }

    m_eventuales->setDatos(datosEventualesBlock(f.snapshot));
    const std::optional<ResultadosImpuestosDesgloseDatos> impuestos = datosImpuestosBlock(itemsVista, f.snapshot);
    if (impuestos)
        m_impuestos->setDatos(*impuestos);
    // Without data m_impuestos keeps the figures of the earlier call, so hiding it is what keeps
    // old taxes from showing under a new period.
    m_impuestos->setVisible(impuestos.has_value());
    m_sinImpuestos->setVisible(!impuestos);
}
