/*
 * Shows one service's recurring expenses and lets the user assign amounts per concept, save them
 * and confirm them. The form holds the state; controller changes, edits and resizes reach
 * refresh(), which compares a key of the layout with the last one, rebuilds the widget tree when
 * it differs, and then writes switches, texts and button states into the widgets that exist.
 * Loading starts with the first show and asks for items and service together, falling back to the
 * items alone. Saving and confirming run as guarded operations that toggle the busy state, report
 * failures as messages and close the sheet with true on success. Widget pointers are valid only
 * until the next rebuild, so code that uses them tests for null or goes through the row list.
 */
#include "features/modules/gastos/ui/gasto_recurrente_servicio_sheet.h"

#include "features/modules/gastos/services/gasto_eventual_guardado.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/formatting/app_format.h"
#include "core/ui/mireth_feedback.h"
#include "core/ui/monto_miles_input_validator.h"
#include "features/modules/economicos/controllers/economicos_controller.h"
#include "features/modules/ejecutoras/controllers/ejecutoras_controller.h"
#include "features/modules/gastos/api/gastos_eventuales_api.h"
#include "features/modules/gastos/ui/concepto_monto_fila.h"
#include "features/modules/gastos/domain/gastos_recurrentes_vista.h"
#include "features/modules/gastos/ui/concepto_monto_foco.h"
#include "features/modules/servicios/api/servicios_api.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/combo_items.h"
#include "widgets/finanzas_sheet_style.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_number_field_looks.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/sheet_flow.h"
#include "widgets/sheet_layout_parts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString kTagRecurrenteSheet = QStringLiteral("[GastoRecurrenteServicioSheet]");

// A fixed green that does not follow the theme; the confirm button and the read-only close button
// share it for their icons.
QColor verdeConfirmadoRecurrente()
{
    return korvan_color::argb(0xFF22C55E);
}

// A failure's own message without its first "Exception: "; `otro` for a
// failure that is no exception of ours.
QString textoFalloRecurrente(const std::exception_ptr &error, const QString &otro)
{
    // Rethrowing is the way to learn the type behind an exception_ptr, so `error` must not be null
    // here.
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        QString t = e.message();
        // The 11 removed characters are the length of "Exception: ". A message such as "Exception:
        // sin red" becomes "sin red", and one without the marker comes back unchanged.
        const qsizetype at = t.indexOf(QLatin1String("Exception: "));
        if (at >= 0)
            t.remove(at, 11);
        return t;
    } catch (...) {
        return otro;
    }
}

// Absent, empty and blank-only texts all end as the dash, because the value is trimmed before the
// test; other texts come back trimmed.
QString oGuionRecurrente(const std::optional<QString> &t)
{
    const QString v = t.value_or(QString()).trimmed();
    return v.isEmpty() ? QStringLiteral("—") : v;
}

// Takes the style as a function of the widget, not as a finished value, so it can be worked out
// again from the current theme. Wrapping is on by default; callers that need a single line, such
// as the file code and the total, turn it off afterwards.
QLabel *etiquetaRecurrente(const QString &text, QWidget *parent, std::function<KorvanTextStyle(const QWidget *)> style)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    followKorvanTheme(label, [label, style] { style(label).applyTo(label); });
    return label;
}

// Created without a parent: the caller must put it in a layout that belongs to a widget, which
// then takes ownership.
QLabel *iconoRecurrente(const QString &icon, std::function<QColor(const QWidget *)> color)
{
    auto *view = new QLabel;
    view->setAlignment(Qt::AlignCenter);
    followKorvanTheme(view, [view, icon, color = std::move(color)] {
        view->setPixmap(MaterialIcons::icon(icon, color(view)).pixmap(48, 48));
    });
    return view;
}

// The items and the service read side by side; each writes its own slot.
QCoro::Task<void> leerItemsRecurrentes(GastosEventualesApi &api, qint64 id,
                                       std::shared_ptr<QList<GastoRecurrenteAsignado>> out)
{
    // `out` is written only once the reply has arrived, so a failed read leaves the slot as it
    // was. Holding it by shared_ptr keeps the slot alive for as long as this coroutine runs.
    QCoro::Task<QList<GastoRecurrenteAsignado>> reading = api.listGastosRecurrentes(id);
    *out = co_await std::move(reading);
}

QCoro::Task<void> leerServicioRecurrente(ServiciosApi &api, qint64 id, std::shared_ptr<std::optional<Servicio>> out)
{
    // The slot is an optional so that cargar() can tell a service that was read from one that was
    // not.
    QCoro::Task<Servicio> reading = api.getById(id);
    *out = co_await std::move(reading);
}

} // namespace

// The controllers and APIs are kept as references and must outlive the sheet. Nothing is requested
// here: the constructor builds the first look from the opened service, and showEvent() starts the
// load.
GastoRecurrenteServicioSheet::GastoRecurrenteServicioSheet(EconomicosController &economicos,
                                                           EjecutorasController &ejecutoras, GastosEventualesApi &api,
                                                           ServiciosApi &servicios, Servicio servicio, QWidget *parent)
    : QWidget(parent)
    , m_economicos(economicos)
    , m_ejecutoras(ejecutoras)
    , m_api(api)
    , m_servicios(servicios)
    , m_form(std::move(servicio))
{
    setObjectName(QStringLiteral("gastoRecurrenteSheet"));
    // Must exist before the first refresh(), because buildFila() dereferences it for every amount
    // field. It tells the form which concept has the focus and then has the sheet redrawn.
    m_foco = new ConceptoMontoFoco([this](std::optional<qint64> id) { m_form.setFoco(id); }, [this] { refresh(); }, this);
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(16);
    // The form gets the catalog before the first refresh(), so the first tree is already built
    // from what the controller holds.
    syncCatalogo();
    connect(&m_economicos, &EconomicosController::changed, this, [this] {
        syncCatalogo();
        refresh();
    });
    // The form keeps nothing from this controller; a new unit name shows because ejecutoraLabel()
    // is part of the layout key, which makes refresh() rebuild the service panel.
    connect(&m_ejecutoras, &EjecutorasController::changed, this, [this] { refresh(); });
    refresh();
}

GastoRecurrenteServicioSheet::~GastoRecurrenteServicioSheet() = default;

// A catalog load counts as busy too, so writing stays blocked while the list of concepts may still
// change. Buttons and both write methods use this same test.
bool GastoRecurrenteServicioSheet::ocupado() const
{
    return m_form.busy().busy() || m_economicos.loading();
}

// Finds the switch through the editable rows now on screen. A concept outside the current group,
// or one drawn read-only, has no entry and gives null; the pointer dies with the next rebuild.
QCheckBox *GastoRecurrenteServicioSheet::conceptoSwitch(qint64 id) const
{
    const Fila *f = filaDeConcepto(m_filas, id);
    return f ? f->sw : nullptr;
}

// Null under the same conditions as conceptoSwitch(), since both look in m_filas.
KorvanMoneyField *GastoRecurrenteServicioSheet::montoField(qint64 id) const
{
    const Fila *f = filaDeConcepto(m_filas, id);
    return f ? f->monto : nullptr;
}

// Fits the field to its text: the measured width plus 8, kept between 48 and 140. A text 70 wide
// gives 78, one 20 wide gives 48 and one 150 wide gives 140. A blank field is measured as "0.00".
int GastoRecurrenteServicioSheet::anchoCampoMonto(const QFontMetrics &metrics, const QString &text)
{
    const QString shown = text.trimmed().isEmpty() ? QStringLiteral("0.00") : text;
    return std::clamp(metrics.horizontalAdvance(shown) + 8, 48, 140);
}

void GastoRecurrenteServicioSheet::syncCatalogo()
{
    m_form.setCatalogo(m_economicos.items(), m_economicos.loading(), m_economicos.loadCount());
}

// Measures the whole window, not the sheet, and 600 itself counts as wide. The result is part of
// the layout key, so crossing the limit rebuilds the rows with the short or the long names.
bool GastoRecurrenteServicioSheet::narrow() const
{
    const QWidget *w = window();
    return (w ? w->width() : width()) < 600;
}

// Only the first show loads; hiding and showing the sheet again keeps what the user has entered.
// The flag is set before the task starts, so a further show event during the load cannot start a
// second one.
void GastoRecurrenteServicioSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_cargaIniciada)
        return;
    m_cargaIniciada = true;
    startDetached(cargar(), kTagRecurrenteSheet);
}

// Cheap for most size changes: the tree is rebuilt only if the new width changes the layout key,
// and otherwise just the existing widgets are updated.
void GastoRecurrenteServicioSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh();
}

// Loads in two attempts. The first needs both the items and the fresh service; if either is
// missing, the second asks for the items again and keeps the service the sheet was opened with.
// Only a failure of the second one reaches the user as the error stage.
QCoro::Task<void> GastoRecurrenteServicioSheet::cargar()
{
    const AliveGuard alive(this);
    const qint64 id = m_form.servicio().idServicio;
    // Shared slots, because the lambda and the two reading tasks each hold a copy and none of them
    // depends on this frame for the storage.
    auto items = std::make_shared<QList<GastoRecurrenteAsignado>>();
    auto servicio = std::make_shared<std::optional<Servicio>>();
    const std::function<QCoro::Task<void>()> ambas = [this, id, items, servicio] {
        std::vector<QCoro::Task<void>> both;
        both.push_back(leerItemsRecurrentes(m_api, id, items));
        both.push_back(leerServicioRecurrente(m_servicios, id, servicio));
        return whenAll(std::move(both));
    };
    // Runs with no options of its own: a failure at this point is not final, so it gets no wording
    // and the fallback below decides what is shown.
    const OperationOutcome<void> leidas = co_await runOperation<void>(alive, {}, ambas);
    // A stopped operation leaves at once, before the form or a widget is touched, since the sheet
    // may already be gone.
    if (leidas.stopped())
        co_return;
    // A failed pair falls back to the items alone.
    if (leidas.done() && servicio->has_value()) {
        // The service is applied together with its items, so the form does not pass through a
        // state that mixes the new one with the old other.
        m_form.aplicarCarga(**servicio, *items);
        refresh();
        co_return;
    }
    // The items alone, for the service as it was opened.
    OperationOptions opciones;
    // These words become solos.error, which the form keeps and the error panel prints. Exceptions
    // of the app speak with their own message, others with the general friendly text.
    opciones.words = [](const std::exception_ptr &e) { return textoFalloRecurrente(e, operationFriendlyText(e)); };
    const std::function<QCoro::Task<QList<GastoRecurrenteAsignado>>()> reading = [this] {
        return m_api.listGastosRecurrentes(m_form.servicio().idServicio);
    };
    const OperationOutcome<QList<GastoRecurrenteAsignado>> solos =
        co_await runOperation<QList<GastoRecurrenteAsignado>>(alive, opciones, reading);
    if (solos.stopped())
        co_return;
    // The value is dereferenced only after both a stop and a failure have been ruled out. Each
    // remaining path changes the form first and then meets the one refresh() below.
    if (solos.failed())
        m_form.fallarCarga(solos.error);
    else
        m_form.aplicarCargaItems(*solos.value);
    refresh();
}

// Acts only in the error stage, so a stray call cannot restart a load over assigned amounts. The
// form is reset and redrawn before the request starts, and cargar() is called directly because
// showEvent() runs it just once.
void GastoRecurrenteServicioSheet::reintentar()
{
    if (m_form.etapa() != GastoRecurrenteEtapa::errorCarga)
        return;
    m_form.reintentarCarga();
    refresh();
    startDetached(cargar(), kTagRecurrenteSheet);
}

QString GastoRecurrenteServicioSheet::ejecutoraLabel() const
{
    return gastos_recurrentes_vista::ejecutoraLabelSheet(gastos_recurrentes_vista::EjecutorasPorId(m_ejecutoras.items()),
                                                         m_form.servicio().idEjecutora);
}

// Joins what decides which widgets exist and which texts are fixed when they are built. While the
// key stays equal the tree is kept, so typing an amount does not destroy the field under the
// cursor. A new condition in a build method that can change during the sheet's life needs its
// value here as well, or the screen keeps the old look.
QString GastoRecurrenteServicioSheet::estructura() const
{
    QStringList key;
    // An unset classifier is written as the character 1, so that it differs from one that is set
    // but empty.
    key << QString::number(int(m_form.etapa())) << (m_form.catalogoCargando() ? "c" : "-")
        << m_form.errorCarga().value_or(QString()) << m_form.clasificadorSel().value_or(QStringLiteral("\x01"))
        << (narrow() ? "n" : "w") << ejecutoraLabel() << m_form.clasificadoresVisibles().join('|')
        << m_form.clasificadoresParaSheet().join('|');
    QStringList ids;
    // Names and classification texts go in next to the id because the row labels are written at
    // build time: a renamed concept must rebuild its row even though the id is the same.
    for (const Economico &e : m_form.conceptosPanel())
        ids << QString::number(e.idEconomico) + e.displayName() + e.generica.value_or(QString()) + e.especifica.value_or(QString());
    // The number of recurring concepts decides between the list and the empty message, and whether
    // there is a footer.
    key << ids.join(',') << QString::number(m_form.recurrentes().size());
    const auto sumas = m_form.montosPorClasificador();
    // The limit of two matches buildTotalCard(), which draws its lines per classifier from two
    // sums up.
    if (sumas.size() >= 2)
        for (const auto &s : sumas)
            key << s.first;
    key << (m_form.mostrarFilaGastoDetraccionEmpresa() ? "d" : "-") << (m_form.mostrarNotaDetraccionAutomatica() ? "n" : "-");
    // Only the read-only look shows counts and amounts as fixed texts.
    if (m_form.soloLectura()) {
        key << QString::number(m_form.cantidadConceptosAsignados());
        for (const Economico &e : m_form.conceptosPanel())
            key << m_form.montoEfectivo(e).toString(2);
    }
    // A control character as separator keeps neighbouring parts from running together: "1" and
    // "23" must not give the same key as "12" and "3".
    return key.join(QChar(0x1f));
}

// The single way to bring the screen in line with the form; call it after every change to the
// form. The test on m_body forces the first build, and updateInPlace() also has to follow a
// rebuild, because new switches, the total and the save button are created without their state.
void GastoRecurrenteServicioSheet::refresh()
{
    const QString key = estructura();
    if (key != m_estructura || !m_body) {
        m_estructura = key;
        rebuild();
    }
    updateInPlace();
    scheduleDeferredSteps();
}

// Runs the form's automatic choices on a later turn of the event loop instead of inside refresh().
// The flag keeps at most one timer waiting, however many refreshes happen before it fires.
void GastoRecurrenteServicioSheet::scheduleDeferredSteps()
{
    if (m_diferidoPendiente || (!m_form.pasoPorDefectoPendiente() && !m_form.clasificadorAutomatico()))
        return;
    m_diferidoPendiente = true;
    // After the frame that read the state; only while the sheet is shown.
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so that the refresh() at the end can queue another step, and so that
        // leaving early on a hidden sheet does not block later ones.
        m_diferidoPendiente = false;
        if (!isVisible())
            return;
        // The default choice comes first and the automatic classifier is asked for afterwards, so
        // it is judged on the state the first step left.
        if (m_form.pasoPorDefectoPendiente())
            m_form.aplicarSeleccionPorDefecto();
        if (const std::optional<QString> unico = m_form.clasificadorAutomatico())
            m_form.alCambiarClasificador(*unico);
        // This queues a further turn if a step is still pending, so the form has to clear each
        // condition once its step is applied; otherwise the timer would repeat without end.
        refresh();
    });
}

// Replaces body and footer as a whole. m_outer, m_foco and the form survive, so the amounts typed
// so far return from the form when the rows are built again.
void GastoRecurrenteServicioSheet::rebuild()
{
    // A rebuild may start inside a signal of a widget it replaces (the group
    // box, a segment, a switch): the old tree goes once that call returns.
    for (QWidget *old : {m_body.data(), m_footer.data()}) {
        if (!old)
            continue;
        // Hidden and taken out of the layout now, because the deletion waits for the event loop
        // and the old tree would otherwise show beside the new one.
        old->hide();
        m_outer->removeWidget(old);
        old->deleteLater();
    }
    // These all point into the tree that is about to be deleted. They go back to null before the
    // build because each look creates only some of the widgets, and updateInPlace() takes null as
    // "not on screen".
    m_filas.clear();
    m_bannerTexto.clear();
    m_errorTexto = m_totalTexto = nullptr;
    m_reintentar = nullptr;
    m_grupoBox = nullptr;
    m_grupoSwitch = nullptr;
    m_guardar = nullptr;
    m_confirmar = nullptr;
    m_cancelar = nullptr;
    m_cerrarPie = nullptr;

    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("gastoRecurrenteBody"));
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    // Index 0 keeps the body above the footer, which is appended at the end.
    m_outer->insertWidget(0, m_body);

    m_column->addWidget(buildHeader());
    m_column->addWidget(KorvanPanels::serviciosSectionHeader(m_body, QStringLiteral("local_shipping"),
                                                            QStringLiteral("Datos del servicio")));
    m_column->addWidget(buildServicioPanel());

    if (m_form.etapa() == GastoRecurrenteEtapa::errorCarga) {
        // Nothing loaded: the failure and a retry, never an empty assignment.
        auto *box = new QWidget(m_body);
        auto *col = new QVBoxLayout(box);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(12);
        col->addWidget(iconoRecurrente(QStringLiteral("error_outline"),
                                                   [](const QWidget *w) { return KorvanTheme::of(w).scheme.error; }),
                       0, Qt::AlignHCenter);
        // Dereferenced without a test: the form must hold an error text whenever it is in the
        // error stage.
        m_errorTexto = etiquetaRecurrente(*m_form.errorCarga(), box, [](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            return t.text.bodyMedium.withColor(t.scheme.error);
        });
        m_errorTexto->setObjectName(QStringLiteral("gastoRecurrenteError"));
        m_errorTexto->setAlignment(Qt::AlignHCenter);
        col->addWidget(m_errorTexto);
        m_reintentar = new QPushButton(QStringLiteral("Reintentar"), box);
        m_reintentar->setObjectName(QStringLiteral("gastoRecurrenteReintentar"));
        setKorvanStyleVariant(m_reintentar, KorvanStyleVariant::outlinedButton);
        followKorvanTheme(m_reintentar, [b = m_reintentar] {
            b->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), KorvanTheme::of(b).scheme.primary));
        });
        connect(m_reintentar, &QPushButton::clicked, this, [this] { reintentar(); });
        col->addWidget(m_reintentar, 0, Qt::AlignHCenter);
        m_column->addWidget(KorvanPanels::serviciosPanelShell(m_body, box));
    } else {
        if (m_form.soloLectura()) {
            // The count is written into a fixed text, which is why estructura() includes it in the
            // read-only look.
            const int n = m_form.cantidadConceptosAsignados();
            const QString linea = (n == 1 ? QStringLiteral("1 concepto asignado")
                                          : QString::number(n) + QStringLiteral(" conceptos asignados"))
                + QStringLiteral(" · los montos ya no se pueden modificar.");
            auto *banner = FinanzasSheetTheme::gastoConfirmadoBanner(m_body, linea, QStringLiteral("Asignación confirmada"));
            banner->setObjectName(QStringLiteral("gastoRecurrenteBanner"));
            m_column->addWidget(banner);
            m_bannerTexto = linea;
        }
        const bool hayConceptos = !m_form.recurrentes().isEmpty();
        // Three reasons show the concepts panel: there are concepts, the company bears a
        // detraction above the limit (the limit itself does not count), or the load is still
        // running. The last one keeps the "no concepts" message from appearing before the answer
        // is in.
        if (hayConceptos || (m_form.esModoDetraccionEmpresa() && m_form.montoDetraccionEmpresaVisible() > Decimal::fromUnits(100))
            || m_form.cargando()) {
            if (m_form.mostrarNotaDetraccionAutomatica())
                m_column->addWidget(infoNotice(
                    QStringLiteral("info_outline"),
                    QStringLiteral("La detracción no se asigna en este paso. Si en Cobros eliges que la asuma la empresa, el gasto se "
                                   "crea automáticamente en Pagos."),
                    m_body));
            if (m_form.mostrarFilaGastoDetraccionEmpresa()) {
                m_column->addWidget(KorvanPanels::serviciosSectionHeader(m_body, QStringLiteral("percent"), QStringLiteral("Detracción")));
                m_column->addWidget(buildDetraccionPanel());
            }
            m_column->addWidget(buildConceptosPanel());
        } else {
            auto *empty = new QWidget(m_body);
            empty->setObjectName(QStringLiteral("gastoRecurrenteVacio"));
            auto *col = new QVBoxLayout(empty);
            col->setContentsMargins(16, 24, 16, 24);
            col->setSpacing(8);
            col->addWidget(iconoRecurrente(QStringLiteral("receipt_long"),
                                                       [](const QWidget *w) { return KorvanModuleViews::moduleEmptyStateIconColor(w); }),
                           0, Qt::AlignHCenter);
            auto *t = etiquetaRecurrente(QStringLiteral("No hay conceptos recurrentes"), empty,
                                         [](const QWidget *w) { return KorvanModuleViews::moduleEmptyStateTitleStyle(w); });
            t->setAlignment(Qt::AlignHCenter);
            col->addWidget(t);
            auto *b = etiquetaRecurrente(QStringLiteral("Crea al menos un concepto en Datos → Económicos con frecuencia Recurrente."),
                                         empty, [](const QWidget *w) { return KorvanModuleViews::moduleEmptyStateBodyStyle(w); });
            b->setAlignment(Qt::AlignHCenter);
            col->addWidget(b);
            m_column->addWidget(empty);
        }
    }
    // Takes up the spare height, so short content stays at the top instead of being spread out.
    m_column->addStretch(1);

    // The footer only when a concept is offered (the header's close button stays).
    if (!m_form.recurrentes().isEmpty() || m_form.etapa() == GastoRecurrenteEtapa::errorCarga) {
        m_footer = buildFooter();
        m_outer->addWidget(m_footer);
    }
}

QWidget *GastoRecurrenteServicioSheet::buildHeader()
{
    auto *header = new QWidget(m_body);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    m_titulo = new QLabel(m_form.soloLectura() ? QStringLiteral("Gastos recurrentes confirmados")
                                               : QStringLiteral("Gastos recurrentes"),
                          header);
    m_titulo->setObjectName(QStringLiteral("gastoRecurrenteTitulo"));
    m_titulo->setWordWrap(true);
    followKorvanTheme(m_titulo, [l = m_titulo] { KorvanTheme::moduleSheetTitleStyle(l).applyTo(l); });
    row->addWidget(m_titulo, 1);
    auto *close = new QPushButton(header);
    close->setObjectName(QStringLiteral("gastoRecurrenteCerrarIcono"));
    close->setToolTip(QStringLiteral("Cerrar"));
    close->setFlat(true);
    setKorvanStyleVariant(close, KorvanStyleVariant::textButton);
    followKorvanTheme(close, [close] {
        close->setIcon(MaterialIcons::icon(QStringLiteral("close"), KorvanTheme::of(close).scheme.onSurfaceVariant));
    });
    // Clicks are ignored while a save or a confirmation runs. A catalog load does not block this
    // button, unlike Cancelar, which updateInPlace() disables for that too, so the user can still
    // leave during loading.
    connect(close, &QPushButton::clicked, this, [this] {
        if (!m_form.guardando() && !m_form.confirmando())
            emit cerrar(false);
    });
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

// Built from the form's service, so it shows the opened data first and the freshly read data after
// a rebuild. The panel has no parent until the shell takes it.
QWidget *GastoRecurrenteServicioSheet::buildServicioPanel()
{
    const Servicio &s = m_form.servicio();
    auto *panel = new QWidget;
    auto *col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->addWidget(etiquetaRecurrente(QStringLiteral("EXPEDIENTE"), panel, [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.labelSmall.withColor(t.scheme.onSurfaceVariant).withWeight(600);
    }));
    const QString codigo = s.codigo.value_or(QString()).trimmed();
    // A service whose code is missing or blank is shown by its id, so id 42 reads "#42".
    auto *code = etiquetaRecurrente(codigo.isEmpty() ? QStringLiteral("#") + QString::number(s.idServicio) : codigo, panel,
                                    [](const QWidget *w) { return KorvanTheme::of(w).text.titleSmall; });
    code->setObjectName(QStringLiteral("gastoRecurrenteExpediente"));
    code->setWordWrap(false);
    code->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    top->addWidget(code, 1);
    col->addLayout(top);
    col->addWidget(dividerLine(panel));
    const auto campo = [&](const QString &label, const QString &value, const char *name) {
        QWidget *w = FinanzasSheetTheme::gastoConfirmadoCampoLectura(panel, label, value, 2);
        w->setObjectName(QLatin1String(name));
        col->addWidget(w);
    };
    campo(QStringLiteral("Cliente"), oGuionRecurrente(s.clienteNombre), "gastoRecurrenteCliente");
    campo(QStringLiteral("Ejecutora"), ejecutoraLabel(), "gastoRecurrenteEjecutora");
    campo(QStringLiteral("Ruta"), gastos_recurrentes_vista::shortRuta(s), "gastoRecurrenteRuta");
    // An invalid colour stands for "no special fill" and is turned into an empty optional for the
    // shell; only the read-only look has its own fill.
    const QColor fill = m_form.soloLectura() ? FinanzasSheetStyle::gastoConfirmadoPanelFill(m_body) : QColor();
    return KorvanPanels::serviciosPanelShell(m_body, panel, fill.isValid() ? std::optional<QColor>(fill) : std::nullopt);
}

// Display only: there is no switch or field, and the row is not added to m_filas. Without a
// matching concept the row still appears, named "Detracción" and with empty classification texts.
QWidget *GastoRecurrenteServicioSheet::buildDetraccionPanel()
{
    const std::optional<Economico> e = m_form.economicoDetraccionGasto();
    const QString g = e ? e->generica.value_or(QString()).trimmed() : QString();
    const QString es = e ? e->especifica.value_or(QString()).trimmed() : QString();
    const QString nombre = e ? e->displayName() : QStringLiteral("Detracción");
    QWidget *labels = FinanzasSheetTheme::gastoConfirmadoEtiquetasEconomico(m_body, es, nombre, g,
                                                                           QStringLiteral("Asumida por la empresa"));
    const KorvanTextStyle monto = FinanzasSheetStyle::gastoConfirmadoMontoStyle(m_body);
    // The amount is drawn 2 larger than the usual confirmed amount. A style without a positive
    // size counts as 16, which gives 18.
    QWidget *fila = FinanzasSheetTheme::gastoConfirmadoConceptoFila(
        m_body, labels, formatAppCurrency(m_form.montoDetraccionEmpresaVisible(), m_form.moneda()),
        monto.withSize((monto.size > 0 ? monto.size : 16) + 2));
    fila->setObjectName(QStringLiteral("gastoRecurrenteDetraccion"));
    return KorvanPanels::serviciosPanelShell(m_body, fila, FinanzasSheetStyle::gastoConfirmadoPanelFill(m_body));
}

// Chooses one of several looks and returns early from each: loading, no concepts, a new assignment
// with its group box, an empty group, and last the list for a saved or confirmed assignment. The
// order matters, since the later branches take loaded data and at least one concept for granted.
QWidget *GastoRecurrenteServicioSheet::buildConceptosPanel()
{
    auto *host = new QWidget(m_body);
    auto *col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    // Both loads must be over before rows are drawn, as they combine the catalog with the assigned
    // items. This look has no total label, so m_totalTexto stays null and is left out of the
    // updates.
    if (m_form.cargando() || m_form.catalogoCargando()) {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("gastoRecurrenteCargando"));
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 24, 0, 24);
        l->addWidget(new CircularProgressIndicator(36, 4.0, box), 0, Qt::AlignCenter);
        col->addWidget(KorvanPanels::serviciosPanelShell(host, box));
        return host;
    }
    const QList<Economico> panel = m_form.conceptosPanel();
    const auto sumas = m_form.montosPorClasificador();
    const bool confirmado = m_form.etapa() == GastoRecurrenteEtapa::confirmado;
    const QStringList visibles = m_form.clasificadoresVisibles();
    const QColor fill = confirmado ? FinanzasSheetStyle::gastoConfirmadoPanelFill(host) : QColor();
    const auto shell = [&](QWidget *child) {
        return KorvanPanels::serviciosPanelShell(host, child, fill.isValid() ? std::optional<QColor>(fill) : std::nullopt);
    };
    // Reached when the detraction alone made the panel appear: there is no row to draw, so only
    // the total card is shown.
    if (m_form.recurrentes().isEmpty()) {
        col->addWidget(buildTotalCard(sumas));
        return host;
    }
    // Puts a divider before every row except the first. A row may name its classifier only when
    // fewer than two are visible, because from two up the segments above the list already name it.
    const auto filas = [&](QVBoxLayout *into) {
        for (qsizetype i = 0; i < panel.size(); ++i) {
            if (i)
                into->addWidget(dividerLine());
            into->addWidget(buildFila(panel.at(i), !confirmado, visibles.size() < 2));
        }
    };
    if (m_form.etapa() == GastoRecurrenteEtapa::nuevo) {
        col->addWidget(KorvanPanels::serviciosSectionHeader(host, QStringLiteral("tune"), QStringLiteral("Genérica y específica")));
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(8);
        auto *row = new QHBoxLayout;
        m_grupoBox = new QComboBox(box);
        m_grupoBox->setObjectName(QStringLiteral("gastoRecurrenteGrupo"));
        m_grupoBox->setPlaceholderText(QStringLiteral("Seleccionar…"));
        m_grupoBox->setToolTip(QStringLiteral("Grupo de gastos"));
        QList<std::pair<QString, QVariant>> items;
        for (const QString &c : m_form.clasificadoresParaSheet())
            items.append({c, c});
        const std::optional<QString> sel = m_form.clasificadorSel();
        // An invalid QVariant stands for "nothing chosen", the state in which the placeholder is
        // meant to show.
        fillCombo(m_grupoBox, items, sel ? QVariant(*sel) : QVariant());
        // `activated` is sent for choices of the user and not for changes made by code, so filling
        // the box does not come back as a choice. The refresh() may replace this very box, which
        // is why rebuild() defers the deletion.
        connect(m_grupoBox, &QComboBox::activated, this, [this](int index) {
            const QVariant v = m_grupoBox->itemData(index);
            m_form.alCambiarClasificador(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
            refresh();
        });
        auto *fieldCol = new QVBoxLayout;
        fieldCol->setSpacing(2);
        fieldCol->addWidget(etiquetaRecurrente(QStringLiteral("Grupo de gastos"), box, [](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            return t.text.bodySmall.withColor(t.scheme.onSurfaceVariant);
        }));
        fieldCol->addWidget(m_grupoBox);
        row->addLayout(fieldCol, 1);
        // Asks the form for its concepts at the moment of the click instead of using the list from
        // build time, so the switch acts on the group as it then stands.
        m_grupoSwitch = conceptoMontoSwitch(box, QStringLiteral("gastoRecurrenteGrupoSwitch"), [this](bool on) {
            m_form.toggleGrupo(m_form.conceptosPanel(), on);
            refresh();
        });
        row->addWidget(m_grupoSwitch, 0, Qt::AlignBottom);
        l->addLayout(row);
        // Until a group offers concepts, only the box and its switch are shown, without a loose
        // divider below them.
        if (!panel.isEmpty()) {
            l->addWidget(dividerLine());
            filas(l);
        }
        col->addWidget(shell(box));
        col->addWidget(buildTotalCard(sumas));
        return host;
    }
    if (visibles.size() >= 2) {
        col->addWidget(KorvanPanels::serviciosSectionHeader(host, QStringLiteral("layers"), QStringLiteral("Clasificador")));
        auto *seg = new QWidget(host);
        seg->setObjectName(QStringLiteral("gastoRecurrenteSegmentos"));
        auto *segRow = new QHBoxLayout(seg);
        segRow->setContentsMargins(0, 0, 0, 0);
        segRow->setSpacing(0);
        // The form settles which of the visible classifiers is in force, and the button with that
        // same text starts checked.
        const std::optional<QString> efectivo = m_form.clasificadorFiltroEfectivo(visibles);
        for (qsizetype i = 0; i < visibles.size(); ++i) {
            auto *b = new QPushButton(visibles.at(i), seg);
            b->setCheckable(true);
            b->setChecked(efectivo == visibles.at(i));
            setKorvanStyleVariant(b, KorvanStyleVariant::segment);
            // With three classifiers the positions are first, middle and last; with two they are
            // first and last.
            setKorvanSegmentPosition(b, visibles.size() == 1 ? "only" : i == 0 ? "first" : i == visibles.size() - 1 ? "last" : "middle");
            // The classifier is captured by value because `visibles` ends with this method while
            // the button lives on.
            connect(b, &QPushButton::clicked, this, [this, c = visibles.at(i)] {
                m_form.elegirSegmento(c);
                refresh();
            });
            segRow->addWidget(b);
        }
        segRow->addStretch(1);
        col->addWidget(seg);
    }
    // Ends without a total card and without a group switch, so both pointers stay null; the
    // segments above remain, and another classifier can be picked.
    if (panel.isEmpty()) {
        auto *t = etiquetaRecurrente(confirmado ? QStringLiteral("No hay conceptos asignados en este clasificador.")
                                                : QStringLiteral("No hay conceptos en este grupo."),
                                     host, [](const QWidget *w) { return KorvanTheme::of(w).text.bodyMedium; });
        t->setObjectName(QStringLiteral("gastoRecurrenteSinConceptos"));
        t->setAlignment(Qt::AlignCenter);
        col->addWidget(shell(t));
        return host;
    }
    if (confirmado) {
        col->addWidget(KorvanPanels::serviciosSectionHeader(host, QStringLiteral("checklist"), QStringLiteral("Conceptos asignados")));
    } else {
        auto *head = new QWidget(host);
        auto *hr = new QHBoxLayout(head);
        hr->setContentsMargins(4, 0, 4, 0);
        // This limit looks at the sheet's own width, not at the window as narrow() does. Both the
        // icon and the heading take their size from the one result.
        const bool small = width() < 400;
        auto *icon = new QLabel(head);
        followKorvanTheme(icon, [icon, small] {
            icon->setPixmap(MaterialIcons::icon(QStringLiteral("tune"), KorvanTheme::of(icon).scheme.primary).pixmap(small ? 16 : 18));
        });
        hr->addWidget(icon);
        hr->addWidget(etiquetaRecurrente(QStringLiteral("Genérica y específica"), head, [small](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            return t.text.labelMedium.withSize(small ? 10 : 11).withWeight(700).withColor(t.scheme.onSurfaceVariant);
        }), 1);
        m_grupoSwitch = conceptoMontoSwitch(head, QStringLiteral("gastoRecurrenteGrupoSwitch"), [this](bool on) {
            m_form.toggleGrupo(m_form.conceptosPanel(), on);
            refresh();
        });
        hr->addWidget(m_grupoSwitch);
        col->addWidget(head);
    }
    auto *box = new QWidget;
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(8);
    filas(l);
    // Confirmed rows are for reading only, so the mouse passes through the whole box to what lies
    // behind it.
    if (confirmado)
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
    col->addWidget(shell(box));
    col->addWidget(buildTotalCard(sumas));
    return host;
}

// Makes one of two kinds of row. The read-only kind has fixed texts and is not registered, so a
// changed amount reaches it only through a rebuild; the editable kind is stored in m_filas, and
// updateInPlace() keeps it current.
QWidget *GastoRecurrenteServicioSheet::buildFila(const Economico &concepto, bool editable, bool mostrarClasificador)
{
    const QString g = concepto.generica.value_or(QString()).trimmed();
    const QString e = concepto.especifica.value_or(QString()).trimmed();
    if (!editable) {
        const QString clasificador = GastoRecurrenteForm::clasificadorDe(concepto);
        // The value for "no classifier" is left out of the subtitle, so an unclassified concept
        // has none.
        const std::optional<QString> subtitulo = mostrarClasificador && clasificador != GastoRecurrenteForm::sinClasificador
            ? std::optional<QString>(clasificador)
            : std::nullopt;
        QWidget *labels = FinanzasSheetTheme::gastoConfirmadoEtiquetasEconomico(
            m_body, e, narrow() ? concepto.displayNameNarrow() : concepto.displayName(), g, subtitulo);
        const Decimal monto = m_form.montoEfectivo(concepto);
        // An amount of zero or less is shown as a dash instead of a currency text.
        QWidget *row = FinanzasSheetTheme::gastoConfirmadoConceptoFila(
            m_body, labels, monto > Decimal() ? formatAppCurrency(monto, m_form.moneda()) : QStringLiteral("—"));
        row->setObjectName(QStringLiteral("gastoRecurrenteFila%1").arg(concepto.idEconomico));
        return row;
    }
    Fila fila;
    fila.concepto = concepto;
    fila.row = new QWidget;
    fila.row->setObjectName(QStringLiteral("gastoRecurrenteFila%1").arg(concepto.idEconomico));
    auto *row = new QHBoxLayout(fila.row);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *labels = new QVBoxLayout;
    labels->setSpacing(0);
    // The generic text leads, and without one the concept's name does. With "Combustible" and
    // "Diésel" the row has two lines; with no generic, the name "Peaje" and the specific "Peaje",
    // it has one, because the second would repeat the first.
    const QString primera = !g.isEmpty() ? g : (narrow() ? concepto.displayNameNarrow() : concepto.displayName());
    fila.linea1 = new QLabel(primera, fila.row);
    fila.linea1->setWordWrap(true);
    labels->addWidget(fila.linea1);
    if (!e.isEmpty() && e != primera) {
        fila.linea2 = new QLabel(e, fila.row);
        labels->addWidget(fila.linea2);
    }
    row->addLayout(labels, 1);
    fila.prefijo = new QLabel(m_form.monedaPrefix(), fila.row);
    row->addWidget(fila.prefijo);
    // Has to come before textoCampo(), so that the form has prepared the text it is then asked
    // for; updateInPlace() keeps the same order.
    m_form.prepararCampoParaFila(concepto);
    // The callbacks capture the concept by value: the parameter refers to an element of a list
    // that is gone once the panel has been built. Each edit goes to the form first, and the
    // refresh() then redraws total, switch and buttons from there.
    fila.monto = conceptoMontoField(fila.row, *m_foco, concepto.idEconomico, m_form.textoCampo(concepto),
                                    [this, concepto](const QString &text) {
                                        m_form.onMontoFieldChanged(concepto, text);
                                        refresh();
                                    });
    fila.monto->setObjectName(QStringLiteral("gastoRecurrenteMonto%1").arg(concepto.idEconomico));
    row->addWidget(fila.monto);
    fila.sw = conceptoMontoSwitch(fila.row, QStringLiteral("gastoRecurrenteSwitch%1").arg(concepto.idEconomico),
                                  [this, concepto](bool on) {
                                      m_form.activar(concepto, on);
                                      refresh();
                                  });
    row->addWidget(fila.sw);
    // Appended last because the list stores a copy: a pointer set on `fila` after this would not
    // reach the stored row.
    m_filas.append(fila);
    return fila.row;
}

// The lines per classifier appear from two sums up, since a single one would only repeat the total
// below it.
QWidget *GastoRecurrenteServicioSheet::buildTotalCard(const QList<std::pair<QString, Decimal>> &sumas)
{
    const bool confirmado = m_form.soloLectura();
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    if (sumas.size() >= 2) {
        for (const auto &s : sumas) {
            auto *r = new QHBoxLayout;
            r->addWidget(etiquetaRecurrente(s.first, content, [](const QWidget *w) { return KorvanTheme::of(w).text.bodyMedium; }), 1);
            auto *v = etiquetaRecurrente(formatAppCurrency(s.second, m_form.moneda()), content,
                                         [](const QWidget *w) { return KorvanTheme::of(w).text.bodyMedium.withWeight(600); });
            v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            r->addWidget(v);
            col->addLayout(r);
        }
        col->addWidget(dividerLine());
    }
    auto *r = new QHBoxLayout;
    r->addWidget(etiquetaRecurrente(confirmado ? QStringLiteral("TOTAL CONFIRMADO") : QStringLiteral("Total asignado"), content,
                                    [confirmado](const QWidget *w) {
                                        return confirmado ? FinanzasSheetStyle::gastoConfirmadoTotalLabelStyle(w)
                                                          : KorvanTheme::of(w).text.titleSmall;
                                    }),
                 1);
    // Created empty; updateInPlace() writes the amount right after every build and again on each
    // change, so the text has a single source.
    m_totalTexto = etiquetaRecurrente(QString(), content, [confirmado](const QWidget *w) {
        return confirmado ? FinanzasSheetStyle::gastoConfirmadoMontoTotalStyle(w)
                          : KorvanTheme::of(w).text.headlineSmall.withWeight(700);
    });
    m_totalTexto->setObjectName(QStringLiteral("gastoRecurrenteTotal"));
    m_totalTexto->setWordWrap(false);
    m_totalTexto->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    r->addWidget(m_totalTexto);
    col->addLayout(r);
    return KorvanPanels::serviciosGlassCard(m_body, content);
}

// Three looks: only Cerrar when read-only, Guardar with Confirmar when the form offers the
// confirmation, and otherwise Cancelar with Guardar. Pointers to the buttons a look lacks stay
// null.
QWidget *GastoRecurrenteServicioSheet::buildFooter()
{
    auto *pie = new QWidget(this);
    pie->setObjectName(QStringLiteral("gastoRecurrentePie"));
    auto *row = new QHBoxLayout(pie);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    if (m_form.soloLectura()) {
        m_cerrarPie = new QPushButton(QStringLiteral("Cerrar"), pie);
        m_cerrarPie->setObjectName(QStringLiteral("gastoRecurrenteCerrar"));
        setKorvanStyleVariant(m_cerrarPie, KorvanStyleVariant::filledButton);
        m_cerrarPie->setIcon(MaterialIcons::icon(QStringLiteral("check_circle"), verdeConfirmadoRecurrente()));
        // Reports false because this look writes nothing, so the caller has no change to react to.
        connect(m_cerrarPie, &QPushButton::clicked, this, [this] { emit cerrar(false); });
        row->addWidget(m_cerrarPie, 1);
        return pie;
    }
    // Starts without an action; updateInPlace() supplies one when saving is allowed.
    m_guardar = moduleMasterSheetSaveButton(pie, false, {}, QStringLiteral("save_rounded"), QStringLiteral("Guardar"),
                                            QStringLiteral("Guardando…"));
    m_guardar->setObjectName(QStringLiteral("gastoRecurrenteGuardar"));
    if (m_form.mostrarConfirmar()) {
        m_confirmar = new FinanzasBusyIconButton(QStringLiteral("check_circle_outline"),
                                                 [](const QWidget *) { return verdeConfirmadoRecurrente(); },
                                                 QStringLiteral("Confirmar"), QStringLiteral("Confirmando…"), pie);
        m_confirmar->setObjectName(QStringLiteral("gastoRecurrenteConfirmar"));
        connect(m_confirmar, &QPushButton::clicked, this, [this] { startDetached(confirmar(), kTagRecurrenteSheet); });
        row->addWidget(FinanzasSheetTheme::confirmarYGuardarPie(pie, m_guardar, m_confirmar), 1);
        return pie;
    }
    m_cancelar = new QPushButton(QStringLiteral("Cancelar"), pie);
    m_cancelar->setObjectName(QStringLiteral("gastoRecurrenteCancelar"));
    setKorvanStyleVariant(m_cancelar, KorvanStyleVariant::textButton);
    connect(m_cancelar, &QPushButton::clicked, this, [this] { emit cerrar(false); });
    // The stretches of 1 and 2 give Guardar about twice the width of Cancelar, so 288 of free
    // width splits into 96 and 192 if the buttons' own minimum sizes allow it.
    row->addWidget(m_cancelar, 1);
    row->addWidget(m_guardar, 2);
    return pie;
}

// Copies the form's state into the existing widgets without creating or deleting any. It must cope
// with every look, so widgets that some looks lack are tested for null first.
void GastoRecurrenteServicioSheet::updateInPlace()
{
    const bool busy = ocupado();
    const QColor dim = KorvanTheme::of(this).scheme.onSurfaceVariant;
    const QColor on = KorvanTheme::of(this).scheme.onSurface;
    const KorvanTextTheme text = KorvanTheme::of(this).text;
    for (Fila &f : m_filas) {
        const qint64 id = f.concepto.idEconomico;
        const bool sel = m_form.seleccionado(id);
        f.sw->setChecked(sel);
        QLineEdit *edit = f.monto->edit();
        m_form.prepararCampoParaFila(f.concepto);
        mostrarTextoCampo(edit, m_form.textoCampo(f.concepto));
        const KorvanTextStyle main = text.bodyMedium.withSize(14).withColor(sel ? on : dim);
        // The first line changes its role with the second. Alone it carries the main style; with a
        // second line it becomes the small caption at 11.5 and the specific text below gets the
        // main style. Unselected rows are dimmed, and their caption is also drawn at 0.6 opacity.
        if (f.linea2) {
            text.bodySmall.withSize(11.5).withColor(sel ? on : QColor::fromRgbF(dim.redF(), dim.greenF(), dim.blueF(), 0.6)).applyTo(f.linea1);
            main.applyTo(f.linea2);
        } else {
            main.applyTo(f.linea1);
        }
        main.applyTo(f.prefijo);
        main.applyTo(edit);
        // Comes after the text and the style, because both decide the measured width; measuring
        // earlier would use the previous font.
        edit->setFixedWidth(anchoCampoMonto(edit->fontMetrics(), edit->text()));
    }
    if (m_grupoSwitch) {
        const QList<Economico> panel = m_form.conceptosPanel();
        // The switch shows the form's answer for the whole panel, so it also follows changes made
        // row by row. It is disabled when there is nothing to toggle.
        m_grupoSwitch->setChecked(m_form.grupoTodosSeleccionados(panel));
        m_grupoSwitch->setEnabled(!panel.isEmpty());
    }
    if (m_totalTexto)
        m_totalTexto->setText(formatAppCurrency(m_form.totalAsignado(), m_form.moneda()));
    const bool puede = m_form.puedeGuardar() && !busy;
    if (m_guardar) {
        m_guardar->setBusy(m_form.guardando());
        // An empty function means "no action", which is how saving is withheld while the form is
        // incomplete or something is running. guardar() repeats the test when it starts.
        m_guardar->setAction(puede ? std::function<void()>([this] { startDetached(guardar(), kTagRecurrenteSheet); })
                                   : std::function<void()>());
    }
    if (m_confirmar) {
        m_confirmar->setBusy(m_form.confirmando());
        m_confirmar->setEnabled(m_form.mostrarConfirmar() && !busy);
    }
    if (m_cancelar)
        m_cancelar->setEnabled(!busy);
}

// The form changes first, then the signal goes out and then the sheet is redrawn, so that
// listeners and buttons all see the new state. The signal carries the state of writing in general,
// not that of saving alone.
void GastoRecurrenteServicioSheet::setGuardando(bool on)
{
    m_form.setGuardando(on);
    emit savingChanged(m_form.busy().writing());
    refresh();
}

// Follows the same order as setGuardando(), for the confirmation.
void GastoRecurrenteServicioSheet::setConfirmando(bool on)
{
    m_form.setConfirmando(on);
    emit savingChanged(m_form.busy().writing());
    refresh();
}

// Checks the state again, although the button has its own test, because the method can also be
// called directly. The items are fixed before anything is sent; the operation then handles the
// busy state and the failure message, and enviarAsignacion() does the sending.
QCoro::Task<void> GastoRecurrenteServicioSheet::guardar()
{
    const AliveGuard alive(this);
    if (ocupado() || !m_form.puedeGuardar())
        co_return;
    const GastoRecurrenteGuardado guardado = m_form.prepararGuardado();
    // Comes before the error test, so that whatever the preparation changed in the form is shown
    // whether or not the save goes ahead.
    refresh();
    // A rejected form ends here with its message: nothing is sent, and the busy state is not
    // switched on.
    if (guardado.error) {
        MirethFeedback::error(*guardado.error);
        co_return;
    }
    OperationOptions options;
    options.busy = [this](bool on) { setGuardando(on); };
    options.words = [](const std::exception_ptr &e) {
        return QStringLiteral("No se pudieron asignar los gastos: ") + textoFalloEscrituraGasto(e);
    };
    options.showFailure = &MirethFeedback::error;
    const qint64 id = m_form.servicio().idServicio;
    // A copy held by the operation, so later changes to the form cannot alter what this save
    // sends.
    const QList<GastoRecurrenteItem> items = guardado.items;
    std::function<QCoro::Task<void>()> work = [this, id, items] { return enviarAsignacion(id, items); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// Takes the list by value, so it lives in the coroutine's own frame across the wait. A failed
// request throws out of here to the operation in guardar(), which words it; the success message
// and the closing signal are then not reached.
QCoro::Task<void> GastoRecurrenteServicioSheet::enviarAsignacion(qint64 idServicio, QList<GastoRecurrenteItem> items)
{
    const AliveGuard alive(this);
    QCoro::Task<void> sending = m_api.asignarGastosRecurrentes(idServicio, items);
    co_await std::move(sending);
    // The sheet may have been destroyed during the wait, so this test must come before the signal
    // below, which uses `this`.
    if (!alive)
        co_return;
    // An empty list is a valid save that removes every assignment, and it gets its own message.
    // With one or more items the usual one is shown.
    MirethFeedback::success(items.isEmpty() ? QStringLiteral("Se quitaron todos los gastos recurrentes.")
                                            : QStringLiteral("Gastos asignados correctamente."));
    emit cerrar(true);
}

// Sends the service id and nothing else: amounts changed on screen but not saved are not part of
// the request.
QCoro::Task<void> GastoRecurrenteServicioSheet::confirmar()
{
    const AliveGuard alive(this);
    if (ocupado() || !m_form.mostrarConfirmar())
        co_return;
    OperationOptions options;
    options.busy = [this](bool on) { setConfirmando(on); };
    options.words = [](const std::exception_ptr &e) {
        return QStringLiteral("No se pudieron confirmar los gastos: ") + textoFalloEscrituraGasto(e);
    };
    options.showFailure = &MirethFeedback::error;
    const qint64 id = m_form.servicio().idServicio;
    std::function<QCoro::Task<void>()> work = [this, id] { return enviarConfirmacion(id); };
    // `options` and `work` stay in this coroutine's frame until the awaited operation ends, so
    // both remain valid while it runs.
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// Works like enviarAsignacion(): a failure goes up to the operation in confirmar(), and the sheet
// is used again only if it is still alive.
QCoro::Task<void> GastoRecurrenteServicioSheet::enviarConfirmacion(qint64 idServicio)
{
    const AliveGuard alive(this);
    QCoro::Task<void> sending = m_api.confirmarGastosRecurrentes(idServicio);
    co_await std::move(sending);
    if (!alive)
        co_return;
    MirethFeedback::success(QStringLiteral("Gastos recurrentes confirmados."));
    emit cerrar(true);
}

QCoro::Task<std::optional<bool>> abrirGastoRecurrenteServicioSheet(QWidget *context, EconomicosController &economicos,
                                                                   EjecutorasController &ejecutoras,
                                                                   GastosEventualesApi &api, ServiciosApi &servicios,
                                                                   Servicio servicio)
{
    using Sheet = GastoRecurrenteServicioSheet;
    // Phones get a taller share of the height, 0.86 against 0.7, and a slightly larger minimum.
    // Both layouts open as a bottom sheet.
    const bool phone = KorvanTheme::moduleMasterSheetIsPhoneLayout(context);
    SheetFlowOptions flow{.sheet = {.heightFactor = phone ? 0.86 : 0.7, .minHeight = phone ? 380 : 360,
                                    .alwaysBottomSheet = true},
                          .objectName = QStringLiteral("gastoRecurrenteSheetDialog")};
    // Captures by reference, which holds because this coroutine keeps its locals until the sheet
    // has closed. The service is moved out, so the function can supply only one sheet.
    auto makeForm = [&](ModuleSheet<bool> &dialog) {
        auto *sheet = new Sheet(economicos, ejecutoras, api, servicios, std::move(servicio));
        // Turns the sheet's answer into the dialog's result: true closes with a value, while false
        // is a rejection and leaves the optional empty, so the caller does not receive a plain
        // false. With the dialog as context, the connection ends when the dialog does.
        QObject::connect(sheet, &Sheet::cerrar, &dialog, [&dialog](bool guardado) {
            if (guardado)
                dialog.closeWith(true);
            else
                dialog.reject();
        });
        return sheet;
    };
    // The signal is passed as a template argument, which links the sheet's writing state to the
    // flow that hosts it.
    QCoro::Task<std::optional<bool>> opening = openSheet<bool, &Sheet::savingChanged>(context, std::move(flow), makeForm);
    co_return co_await std::move(opening);
}
