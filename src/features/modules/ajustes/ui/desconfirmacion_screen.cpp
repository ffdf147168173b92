/*
 * Lists confirmed movements, filtered by module, expense type and months, and lets the user send
 * one back to draft. Each filter change ends in cargar(), which stores the result in m_items or
 * m_error; syncRows() hands the items to one model that feeds both the wide table and the narrow
 * cards. A tap goes through tapped() to confirmarYDesconfirmar(), which asks, sends and then
 * usually reloads. m_generation lets only the newest load write its result, while m_busy and
 * m_inciertos hold the movements whose button is closed. Whoever changes those two sets without
 * reloading must have the rows repainted, since the model asks for them while painting.
 */
#include "features/modules/ajustes/ui/desconfirmacion_screen.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/general/ui/korvan_periodo_picker_dialog.h"
#include "features/modules/ajustes/services/desconfirmacion_envio.h"
#include "features/modules/navigation/providers/modules_providers.h"
#include "features/general/record_list_model.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/korvan_flow_layout.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_data_table.h"
#include "widgets/module_list_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The same green is used in light and dark themes, unlike the other colours here, which come from
// the current scheme.
const QColor verde = QColor::fromRgba(0xFF22C55E);

} // namespace

// The rows: one column per table column, and the card column the narrow list paints.
class DesconfirmacionListModel : public RecordSnapshotListModel<MovimientoConfirmado>
{
public:
    // The order is relied on: the six column widths given to the table match the first six values
    // by position, and Count must stay last because it is passed to the base as the number of
    // columns.
    enum Column { Movimiento, Detalle, Fecha, Monto, Estado, Accion, Card, Count };

    DesconfirmacionListModel(const DesconfirmacionScreen *screen, QObject *parent)
        : RecordSnapshotListModel<MovimientoConfirmado>([](const MovimientoConfirmado &m) { return m.id; }, Count,
                                                        RecordListModelBase::defaultIdRole, parent)
        , m_screen(screen)
    {
    }

    // Switches the first heading between "Expediente" and "Movimiento". refreshChrome() sets it
    // and then announces the header change; setting it alone would leave the old heading on
    // screen.
    bool expedientes = false;

    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (o != Qt::Horizontal)
            return {};
        if (role == Qt::TextAlignmentRole)
            return section == Monto ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
        if (role != Qt::DisplayRole)
            return {};
        switch (section) {
        case Movimiento: return expedientes ? QStringLiteral("Expediente") : QStringLiteral("Movimiento");
        case Detalle: return QStringLiteral("Detalle");
        case Fecha: return QStringLiteral("Fecha");
        case Monto: return QStringLiteral("Monto");
        case Estado: return QStringLiteral("Estado");
        case Accion: return QStringLiteral("Acción");
        default: return {};
        }
    }

    QVariant cellData(const MovimientoConfirmado &m, int column, int role) const override
    {
        // Asked of the screen on every call rather than stored in the record, so a row changes its
        // look without new data, provided the screen calls rowsLookChanged() after changing its
        // sets.
        const bool busy = m_screen->ocupado(m);
        switch (role) {
        case Qt::DisplayRole:
            switch (column) {
            case Movimiento:
            case Card: return m.titulo;
            case Detalle: return desconfirmacion::detalle(m);
            // The table shows a dash for a missing date to keep the cell from looking blank,
            // whereas the card leaves the line out.
            case Fecha: return m.fecha.value_or(QStringLiteral("—"));
            case Monto: return desconfirmacion::montoLabel(m);
            case Estado: return QStringLiteral("Confirmado");
            case Accion: return busy ? QStringLiteral("…") : QStringLiteral("Desconfirmar");
            }
            break;
        case Qt::ToolTipRole:
            if (column == Detalle)
                return desconfirmacion::detalle(m);
            break;
        case Qt::TextAlignmentRole:
            return column == Monto ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::FontRole:
            if (column == Movimiento || column == Monto) {
                QFont f;
                f.setBold(true);
                return f;
            }
            break;
        case Qt::ForegroundRole:
            if (column == Estado)
                return verde;
            // The model has no widget to take a theme from, so it asks for one with a null
            // pointer. While the movement is busy, the red of the action gives way to a muted
            // colour.
            if (column == Accion)
                return busy ? KorvanTheme::of(nullptr).scheme.onSurfaceVariant : KorvanTheme::of(nullptr).scheme.error;
            if (column == Detalle || column == Fecha)
                return KorvanTheme::of(nullptr).scheme.onSurfaceVariant;
            break;
        case Qt::DecorationRole:
            if (column == Accion)
                return MaterialIcons::icon(busy ? QStringLiteral("hourglass_top_rounded") : QStringLiteral("undo_rounded"),
                                           busy ? KorvanTheme::of(nullptr).scheme.onSurfaceVariant
                                                : KorvanTheme::of(nullptr).scheme.error);
            if (column == Estado)
                return MaterialIcons::icon(QStringLiteral("check_circle_rounded"), verde);
            break;
        // This role and the ones below serve the card delegate. Each checks for the Card column,
        // so table cells get an empty value for them.
        case ModuleDataMasterListDelegate::BelowTitleRole:
            if (column == Card) {
                QStringList lines;
                if (m.subtitulo)
                    lines << *m.subtitulo;
                if (m.fecha)
                    lines << *m.fecha;
                return lines;
            }
            break;
        case ModuleDataMasterListDelegate::BelowTitleTrailingRole:
            if (column == Card)
                return desconfirmacion::montoLabel(m);
            break;
        case ModuleDataMasterListDelegate::TitleMetaRole:
            // In the cards a click anywhere on the row starts the action, so the card names it in
            // text rather than showing a separate button.
            if (column == Card)
                return busy ? QStringLiteral("Desconfirmando…") : QStringLiteral("Desconfirmar");
            break;
        case ModuleDataMasterListDelegate::ChipsRole:
            if (column == Card) {
                QVariantMap chip{{QStringLiteral("label"), QStringLiteral("Confirmado")},
                                 {QStringLiteral("icon"), QStringLiteral("check_rounded")},
                                 {QStringLiteral("color"), verde}};
                return QVariantList{chip};
            }
            break;
        case ModuleDataMasterListDelegate::NoteRole:
            // A note made only of spaces counts as none; otherwise the text is passed on as it
            // came, untrimmed.
            if (column == Card && m.aviso && !m.aviso->trimmed().isEmpty())
                return *m.aviso;
            break;
        case ModuleDataMasterListDelegate::LeadingIconRole:
            if (column == Card)
                return QStringLiteral("undo_rounded");
            break;
        case ModuleDataMasterListDelegate::NoTrailingRole:
            if (column == Card)
                return true;
            break;
        }
        return {};
    }

private:
    const DesconfirmacionScreen *m_screen;
};

DesconfirmacionScreen::DesconfirmacionScreen(AjustesDeps deps, QWidget *parent)
    : RecordListScreen(parent)
    , m_deps(std::move(deps))
    , m_api(std::make_unique<DesconfirmacionApi>(m_deps.serviceBaseUrl, ModulesProviders::getToken(),
                                                 ModulesProviders::getOrgId(), m_deps.desconfirmacionLimit))
    , m_meses(QStringList{mesActualYyyyMm()})
{
    setObjectName(QStringLiteral("desconfirmacionScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *toolbar = new QWidget(this);
    auto *tl = new QVBoxLayout(toolbar);
    tl->setContentsMargins(KorvanTheme::moduleToolbarBlockPadding(this));
    tl->setSpacing(8);
    tl->addWidget(KorvanPanels::serviciosSectionHeader(toolbar, QStringLiteral("undo_rounded"),
                                                       QStringLiteral("Movimientos confirmados"), false, true));
    auto *hint = new QLabel(QStringLiteral("Filtra por módulo y periodo para ubicar el movimiento y devolverlo a borrador."), toolbar);
    hint->setWordWrap(true);
    followKorvanTheme(hint, [hint] {
        const KorvanThemeData t = KorvanTheme::of(hint);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(hint);
    });
    tl->addWidget(hint);

    // Builds one wrapping row of chips. The icons are matched to the chips by position, so both
    // lists need the same length. The list taken by reference is filled during the call only,
    // while each chip keeps its own copy of the callback.
    const auto chipRow = [toolbar](const QList<std::pair<QString, QString>> &chips, const QStringList &icons,
                                   QList<QPushButton *> &into, std::function<void(const QString &)> choose) {
        // The chips wrap on narrow windows rather than hide behind a scroll bar.
        auto *content = new QWidget(toolbar);
        auto *row = new KorvanFlowLayout(content, 8, 8);
        row->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < chips.size(); ++i) {
            auto *b = new QPushButton(chips.at(i).second, content);
            // The object name carries the chip's id, and refreshChrome() compares it with the
            // current filter to decide which chip is checked. Changing the prefix here means
            // changing it there too.
            b->setObjectName(QStringLiteral("chip_") + chips.at(i).first);
            b->setCheckable(true);
            b->setCursor(Qt::PointingHandCursor);
            setKorvanStyleVariant(b, KorvanStyleVariant::chip);
            const QString icon = icons.at(i);
            followKorvanTheme(b, [b, icon] { b->setIcon(MaterialIcons::icon(icon, KorvanTheme::of(b).scheme.onSurfaceVariant)); });
            const QString id = chips.at(i).first;
            QObject::connect(b, &QPushButton::clicked, b, [choose, id] { choose(id); });
            row->addWidget(b);
            into.append(b);
        }
        return content;
    };
    tl->addWidget(chipRow({{QStringLiteral("cobros"), QStringLiteral("Cobros")},
                           {QStringLiteral("pagos"), QStringLiteral("Pagos")},
                           {QStringLiteral("comprobantes"), QStringLiteral("Comprobantes")},
                           {QStringLiteral("gastos"), QStringLiteral("Gastos")}},
                          {QStringLiteral("south_west_rounded"), QStringLiteral("north_east_rounded"),
                           QStringLiteral("receipt_long_outlined"), QStringLiteral("payments_outlined")},
                          m_moduloChips, [this](const QString &id) { elegirModulo(id); }));
    m_tipoRow = chipRow({{QStringLiteral("recurrente"), QStringLiteral("Recurrente")},
                         {QStringLiteral("eventual"), QStringLiteral("Eventuales")}},
                        {QStringLiteral("replay_rounded"), QStringLiteral("bolt_rounded")}, m_tipoChips,
                        [this](const QString &id) { elegirTipoGasto(id); });
    tl->addWidget(m_tipoRow);

    m_periodo = new QPushButton(toolbar);
    m_periodo->setObjectName(QStringLiteral("desconfirmacionPeriodo"));
    m_periodo->setFixedHeight(48);
    m_periodo->setCursor(Qt::PointingHandCursor);
    setKorvanStyleVariant(m_periodo, KorvanStyleVariant::outlinedButton);
    // The picker opens with the current months and reports the new choice through elegirMeses(),
    // so nothing changes here until it calls back.
    connect(m_periodo, &QPushButton::clicked, this, [this] {
        showKorvanPeriodoPickerMultiDialog(this, m_periodo, m_meses, [this](const MesesSeleccion &m) { elegirMeses(m); });
    });
    tl->addWidget(m_periodo);
    column->addWidget(toolbar);

    m_nota = new QLabel(this);
    m_nota->setObjectName(QStringLiteral("desconfirmacionNota"));
    m_nota->setContentsMargins(16, 0, 16, 4);
    m_nota->setWordWrap(true);
    m_nota->hide();
    m_envio = new QLabel(this);
    m_envio->setObjectName(QStringLiteral("desconfirmacionEnvio"));
    m_envio->setContentsMargins(16, 0, 16, 4);
    m_envio->setWordWrap(true);
    // QLabel guesses the format by default and would render text that looks like markup as rich
    // text. The messages come from elsewhere, so they are shown literally.
    m_envio->setTextFormat(Qt::PlainText);
    m_envio->hide();
    // One follower styles both labels, so both must exist before it is registered. It also calls
    // refreshChrome() because the icon and text colour of the period button depend on the theme.
    followKorvanTheme(m_nota, [this] {
        const KorvanThemeData t = KorvanTheme::of(m_nota);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_nota);
        t.text.bodySmall.withWeight(600).withColor(KorvanTheme::statusPendingBase(m_envio)).applyTo(m_envio);
        refreshChrome();
    });
    column->addWidget(m_envio);
    column->addWidget(m_nota);
    column->addWidget(listArea(), 1);

    StatePages pages;
    auto *errorIcon = stateIcon(QStringLiteral("error_outline_rounded"), [](const QWidget *w) { return KorvanTheme::of(w).scheme.error; });
    auto *errorText = centredThemedLabel(QString(), [](const QWidget *w) { return KorvanTheme::of(w).text.bodyMedium; });
    errorText->setTextFormat(Qt::PlainText);
    auto *retry = new QPushButton(QStringLiteral("Reintentar"));
    retry->setObjectName(QStringLiteral("desconfirmacionReintentar"));
    setKorvanStyleVariant(retry, KorvanStyleVariant::filledButton);
    pages.error = statePage({errorIcon, errorText, retry}, {12, 16, 0});
    pages.errorText = errorText;
    pages.retry = retry;
    auto *emptyText = centredThemedLabel(QString(), [](const QWidget *w) { return KorvanTheme::of(w).text.bodyMedium; });
    pages.empty = statePage({emptyText}, {0});
    pages.emptyTitle = emptyText;
    setStatePages(pages);
    setErrorRows(ErrorRows::replaced);

    // The model gets the screen twice, as the source of the busy state and as its owner. Until
    // this line m_model has to be null, since refreshChrome() uses that to tell that the screen is
    // not finished.
    m_model = new DesconfirmacionListModel(this, this);
    m_table = KorvanTableViews::moduleRecordTable(QStringLiteral("desconfirmacionTabla"), m_model,
                                                  DesconfirmacionListModel::Card, {200, 360, 110, 130, 130, 150}, 48, 18);
    m_table->setWordWrap(true);
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex &i) {
        // Only the action column reacts in the table, so clicking other cells to read or select
        // them does not open the question.
        if (i.isValid() && i.column() == DesconfirmacionListModel::Accion)
            tapped(i.row());
    });
    auto *tablePage = new QWidget;
    auto *tableLayout = new QVBoxLayout(tablePage);
    tableLayout->setContentsMargins(16, 8, 16, 8);
    tableLayout->addWidget(KorvanTableViews::moduleWideDataTableShell(tablePage, m_table));
    setListView(tablePage, m_model);
    m_cards = KorvanListViews::moduleRecordCards(QStringLiteral("desconfirmacionCards"), m_model, DesconfirmacionListModel::Card);
    connect(m_cards, &QListView::clicked, this, [this](const QModelIndex &i) {
        if (i.isValid())
            tapped(i.row());
    });
    setSecondView(m_cards);
    setSecondViewBelowWidth(tableFromWidth);
    // The earlier call from the theme follower returned without doing anything, so this one sets
    // the chips, the period text and the headings for the first time.
    refreshChrome();
}

DesconfirmacionScreen::~DesconfirmacionScreen() = default;

// The module is part of the key, so equal ids in different modules stay apart: a record with
// modulo "pagos" and id 12 gives "pagos#12".
QString DesconfirmacionScreen::clave(const MovimientoConfirmado &m)
{
    return m.modulo + QLatin1Char('#') + QString::number(m.id);
}

// A movement is closed while its request runs and also afterwards if the result stayed unknown.
// The painted button and the tap handling both rely on this one test, so they cannot disagree.
bool DesconfirmacionScreen::ocupado(const MovimientoConfirmado &m) const
{
    const QString k = clave(m);
    return m_busy.contains(k) || m_inciertos.contains(k);
}

DesconfirmacionApi::Filtros DesconfirmacionScreen::filtros() const
{
    DesconfirmacionApi::Filtros f;
    f.meses = m_meses;
    f.modulo = m_modulo;
    // m_tipoGasto keeps its last value when another module is chosen, so it is passed on only for
    // gastos.
    if (m_modulo == QLatin1String("gastos"))
        f.tipoGasto = m_tipoGasto;
    return f;
}

void DesconfirmacionScreen::refreshChrome()
{
    // The theme follower runs once while the screen is still being built.
    if (!m_model)
        return;
    for (QPushButton *b : m_moduloChips)
        b->setChecked(b->objectName() == QStringLiteral("chip_") + m_modulo);
    for (QPushButton *b : m_tipoChips)
        b->setChecked(b->objectName() == QStringLiteral("chip_") + m_tipoGasto);
    m_tipoRow->setVisible(m_modulo == QLatin1String("gastos"));
    // No selection and an empty one are treated alike: the button's text is then muted. With
    // months chosen, the style sheet is cleared so the normal colour returns.
    const bool todos = !m_meses || m_meses->isEmpty();
    m_periodo->setText(periodoFiltroLabel(m_meses));
    const KorvanColorScheme s = KorvanTheme::of(m_periodo).scheme;
    m_periodo->setIcon(MaterialIcons::icon(QStringLiteral("calendar_month_outlined"), s.primary));
    m_periodo->setStyleSheet(todos ? QStringLiteral("QPushButton { color: %1; }").arg(korvan_color::cssColor(s.onSurfaceVariant))
                                   : QString());
    // True only for recurring expenses. It must be set before the signal below, because the view
    // reads the heading again in response to it.
    m_model->expedientes = m_modulo == QLatin1String("gastos") && m_tipoGasto == QLatin1String("recurrente");
    emit m_model->headerDataChanged(Qt::Horizontal, 0, DesconfirmacionListModel::Card);
    // The endpoint reads at most its limit and cannot page: say the list is cut.
    const bool cortada = !m_loading && !m_error && m_items.size() >= DesconfirmacionApi::limite;
    m_nota->setText(QStringLiteral("Se muestran los primeros %1 movimientos: acota el periodo para ver el resto.")
                        .arg(DesconfirmacionApi::limite));
    m_nota->setVisible(cortada);
}

void DesconfirmacionScreen::elegirModulo(const QString &modulo)
{
    // A checkable button flips itself when clicked, so pressing the active chip would leave it
    // unchecked. refreshChrome() checks it again, and no load is started because the filter has
    // not changed.
    if (modulo == m_modulo) {
        refreshChrome();
        return;
    }
    m_modulo = modulo;
    // Entering gastos starts at the recurring type each time, even if "eventual" was chosen on an
    // earlier visit.
    if (modulo == QLatin1String("gastos"))
        m_tipoGasto = QStringLiteral("recurrente");
    refreshChrome();
    startDetached(cargar(), QStringLiteral("[Desconfirmacion]"));
}

void DesconfirmacionScreen::elegirTipoGasto(const QString &tipo)
{
    if (tipo == m_tipoGasto) {
        refreshChrome();
        return;
    }
    m_tipoGasto = tipo;
    refreshChrome();
    startDetached(cargar(), QStringLiteral("[Desconfirmacion]"));
}

void DesconfirmacionScreen::elegirMeses(const MesesSeleccion &meses)
{
    // A missing selection is turned into an empty list, so after the first choice m_meses always
    // holds a value.
    m_meses = meses && !meses->isEmpty() ? meses : MesesSeleccion(QStringList());
    refreshChrome();
    startDetached(cargar(), QStringLiteral("[Desconfirmacion]"));
}

void DesconfirmacionScreen::afterFirstFrame()
{
    // One load; this screen has no self-refresh.
    startDetached(cargar(), QStringLiteral("[Desconfirmacion]"));
}

void DesconfirmacionScreen::reloadList(bool)
{
    startDetached(cargar(), QStringLiteral("[Desconfirmacion]"));
}

RecordListScreen::EmptyState DesconfirmacionScreen::emptyState(bool) const
{
    return {desconfirmacion::textoVacio(m_modulo, m_tipoGasto), std::nullopt, nullptr};
}

void DesconfirmacionScreen::syncRows()
{
    // The second call is needed because the busy state is not part of the records: rows with the
    // same data may still have to be drawn differently.
    m_model->setRecords(m_items);
    m_model->rowsLookChanged();
}

QCoro::Task<void> DesconfirmacionScreen::cargar()
{
    const AliveGuard alive(this);
    // Each load takes a new number and compares it after waiting. If load 5 is still running when
    // a chip starts load 6, the answer to 5 finds 6 here and is dropped without touching
    // m_loading, which by then belongs to load 6.
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    refreshChrome();
    updateListState();
    OperationOptions options;
    // Only the wording is given, with no showFailure as in the undo below, because a failed load
    // is told by the error page instead of a message.
    options.words = [](const std::exception_ptr &e) {
        return desconfirmacion::textoDelFallo(e, QStringLiteral("No se pudieron cargar los movimientos confirmados."));
    };
    DesconfirmacionApi *api = m_api.get();
    // The filters are copied before waiting, so a chip pressed meanwhile does not alter a request
    // already under way.
    const DesconfirmacionApi::Filtros f = filtros();
    std::function<QCoro::Task<QList<MovimientoConfirmado>>()> work = [api, f] { return api->listarConfirmados(f); };
    const OperationOutcome<QList<MovimientoConfirmado>> outcome =
        co_await runOperation<QList<MovimientoConfirmado>>(alive, options, work);
    // Only the latest load started decides what shows.
    if (!alive || outcome.stopped() || generation != m_generation)
        co_return;
    m_loading = false;
    if (outcome.failed()) {
        m_error = outcome.error;
        // The old rows go, since they may belong to other filters. m_inciertos is left as it is: a
        // failed read says nothing about those movements, so they stay closed.
        m_items.clear();
    } else {
        m_items = *outcome.value;
        // A lost answer is told by the first list read since: gone is back in draft.
        for (auto it = m_inciertos.begin(); it != m_inciertos.end();) {
            // Copied rather than referenced, because the entry is erased further down while the
            // loop goes on.
            const MovimientoConfirmado m = it.value();
            const bool listado = std::any_of(m_items.begin(), m_items.end(), [&m](const MovimientoConfirmado &r) {
                return r.id == m.id && r.modulo == m.modulo;
            });
            const bool mismoModulo = m.modulo == m_modulo || m_modulo == QLatin1String("gastos");
            if (!mismoModulo) {
                ++it;
                continue;
            }
            if (!listado)
                MirethFeedback::success(desconfirmacion::textoExito(m));
            // erase() returns the next entry, so the loop advances either here or by the increment
            // above, never by both. The message about pending sends disappears with the last
            // entry.
            it = m_inciertos.erase(it);
            if (m_inciertos.isEmpty())
                m_envio->hide();
        }
    }
    refreshChrome();
    updateListState();
}

void DesconfirmacionScreen::tapped(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // Taken as a copy, because the list can be reloaded while the question is open and the row
    // number would then point to another movement.
    const MovimientoConfirmado m = m_model->recordAt(row);
    // A closed button sends nothing.
    if (ocupado(m))
        return;
    startDetached(confirmarYDesconfirmar(m), QStringLiteral("[Desconfirmacion]"));
}

// The movement is taken by value so that it lives in the coroutine's own frame; a reference to the
// caller's variable would dangle after the first wait.
QCoro::Task<void> DesconfirmacionScreen::confirmarYDesconfirmar(MovimientoConfirmado m)
{
    const AliveGuard alive(this);
    const QString key = clave(m);
    if (ocupado(m))
        co_return;
    GlassPanelPregunta q;
    q.objectName = QStringLiteral("desconfirmacionPregunta");
    q.icon = QStringLiteral("undo_rounded");
    q.tintError = true;
    q.title = desconfirmacion::tituloPregunta(m);
    q.text = desconfirmacion::textoPregunta(m);
    q.confirmLabel = QStringLiteral("Desconfirmar");
    q.maxWidth = 460;
    const bool si = co_await glassPanelPreguntar(this, q);
    // The state is tested again because time has passed while the question was open: the screen
    // may be gone, or the same movement may have become busy in the meantime.
    if (!alive || !si || ocupado(m))
        co_return;
    // From here the button is closed. The repaint is requested at once, as no list read follows
    // until the request has ended.
    m_busy.insert(key);
    m_model->rowsLookChanged();

    OperationOptions options;
    options.words = [](const std::exception_ptr &e) {
        return desconfirmacion::textoDelFallo(e, QStringLiteral("No se pudo desconfirmar el movimiento."));
    };
    options.showFailure = [](const QString &text) { MirethFeedback::error(text); };
    DesconfirmacionApi *api = m_api.get();
    // The filters are taken after the question, so they are the ones in force when sending starts.
    // They go along because the list is read before the send.
    const DesconfirmacionApi::Filtros f = filtros();
    // The progress callback is handed to other code, so it holds a guarded pointer that turns null
    // when the screen is destroyed, and then does nothing.
    QPointer<DesconfirmacionScreen> self(this);
    const std::function<void(const QString &)> checking = [self](const QString &text) {
        if (!self)
            return;
        self->m_envio->setText(text);
        self->m_envio->show();
    };
    std::function<QCoro::Task<DesconfirmacionFin>()> work = [this, api, f, m, checking] {
        return desconfirmacion::desconfirmarUnaVez(this, *api, f, m, checking);
    };
    const OperationOutcome<DesconfirmacionFin> outcome = co_await runOperation<DesconfirmacionFin>(alive, options, work);
    if (!alive || outcome.stopped())
        co_return;
    // Released before the outcome is looked at, so each branch below starts from an open button.
    // The unknown case closes it again through m_inciertos, with no wait in between in which a
    // second tap could get through.
    m_busy.remove(key);
    if (outcome.failed()) {
        // The list read before the send failed: nothing was sent.
        m_model->rowsLookChanged();
        co_return;
    }
    const DesconfirmacionFin fin = *outcome.value;
    switch (fin.kind) {
    case DesconfirmacionFin::Kind::hecho:
        m_envio->hide();
        MirethFeedback::success(fin.texto);
        break;
    // A refusal leaves the list as it was, so the row is only repainted with its button open again
    // and no reload follows.
    case DesconfirmacionFin::Kind::rechazado:
        MirethFeedback::error(fin.texto);
        m_model->rowsLookChanged();
        co_return;
    case DesconfirmacionFin::Kind::sigueConfirmado:
        m_envio->hide();
        MirethFeedback::warning(fin.texto);
        break;
    case DesconfirmacionFin::Kind::desconocido:
        // Closed until a list read tells what happened.
        m_inciertos.insert(key, m);
        // The error page says it, with "Reintentar".
        m_envio->hide();
        // Raising the number makes any load still running drop its answer, which would otherwise
        // replace the error page. That load will then not clear m_loading either, so it is cleared
        // here.
        m_generation++;
        m_loading = false;
        m_error = fin.texto;
        m_items.clear();
        refreshChrome();
        updateListState();
        co_return;
    }
    // Reached when the undo is done or the movement is still confirmed. The reload asks for the
    // filters again, so it follows whatever the user has chosen since the send began.
    QCoro::Task<void> reload = cargar();
    co_await std::move(reload);
}
