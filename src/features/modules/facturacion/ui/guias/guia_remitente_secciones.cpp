/*
 * Implements the sections of the shipper's guide form, its date box and two small helpers for
 * motive labels and picker ranges. The sections share one form state by reference: an edit is
 * written into it, directly or through its handlers, and sync copies the state back into the
 * widgets. Combos, switches and single-line boxes are read through activated, clicked and
 * textEdited, which Qt does not raise when code sets a value, so sync does not feed back as an
 * edit. Each section's constructor ends with a first sync; after that the owner has to call it
 * when the state changes.
 */
#include "features/modules/facturacion/ui/guias/guia_remitente_secciones.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/general/ui/flow_choice_segmented_button.h"
#include "features/modules/facturacion/guias/forms/guia_remitente_emitir_state.h"
#include "features/modules/facturacion/guias/models/guia_catalogos.h"
#include "features/modules/facturacion/ui/guias/guia_form_piezas.h"
#include "features/modules/facturacion/ui/guias/guia_logistica_section.h"
#include "features/modules/facturacion/ui/shared/guia_ruta_punto_field.h"
#include "features/modules/facturacion/ui/shared/facturacion_catalogo_selector.h"
#include "features/registers/ui/register_lookup_button.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_style.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_fields.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kGrrSeccionesTag = QStringLiteral("guia.remitente.secciones");

// Keeps a panel shell as tall as its wrapped rows need at its width: the
// shell lays its child out by hand, so the rows' height-for-width stops there.
class GrrAlturaPorAncho : public QObject
{
public:
    // Parented to the content, so the filter is deleted together with the widget it watches. The
    // shell is only borrowed and has to outlive the content's last resize.
    GrrAlturaPorAncho(QWidget *shell, QWidget *contenido)
        : QObject(contenido)
        , m_shell(shell)
        , m_contenido(contenido)
    {
        contenido->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_contenido && event->type() == QEvent::Resize && m_contenido->layout()) {
            const int alto = m_contenido->layout()->totalHeightForWidth(m_contenido->width());
            // What the shell adds around the content. With a shell 92 high and content 90 high
            // this is 2, so rows that need 130 at the present width give a minimum of 132.
            const int marco = m_shell->height() - m_contenido->height();
            // A height of zero or less means the layout has no usable answer for this width.
            // Comparing first ends the chain: setMinimumHeight can resize the content and bring
            // the filter back here, where the same sum then changes nothing.
            if (alto > 0 && m_shell->minimumHeight() != alto + marco)
                m_shell->setMinimumHeight(alto + marco);
        }
        // The resize is only observed; the base filter returns false, so the content still handles
        // it.
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_shell;
    QWidget *m_contenido;
};

} // namespace

// The option's value is the bare code, and the label shows code and name. Code "01" with name
// "Venta" gives "01 — Venta"; a name that already contains the spaced dash is taken as labelled
// and kept, so the code is not put in front twice.
FacturacionCatalogoOpcion guiaEtiquetaMotivo(const GuiaCatalogoOpcion &motivo)
{
    const QString nombre = motivo.nombre.trimmed();
    const QString separador = QStringLiteral(" — ");
    return {motivo.codigo, nombre.contains(separador) ? nombre : motivo.codigo + separador + nombre};
}

// From the first of January of the year before to that of the second year after: a date in May
// 2025 gives 1 January 2024 to 1 January 2027. The window follows the date passed in, not today,
// so a stored older date still lies inside its own range.
std::pair<QDate, QDate> guiaRangoPickerFecha(const QDate &fecha)
{
    return {QDate(fecha.year() - 1, 1, 1), QDate(fecha.year() + 2, 1, 1)};
}

// ---- date box ----

GuiaFechaField::GuiaFechaField(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit)
{
    m_edit->setReadOnly(true);
    m_edit->setCursor(Qt::PointingHandCursor);
    // A read-only line edit still receives mouse and keys, so the filter can turn them into tocado
    // while the box keeps its focus and look.
    m_edit->installEventFilter(this);
    auto *icono = new QAction(m_edit);
    m_edit->addAction(icono, QLineEdit::TrailingPosition);
    // The action gets its own small button inside the line edit, whose clicks do not pass through
    // the filter on m_edit. The interactive check therefore has to be repeated here.
    connect(icono, &QAction::triggered, this, [this] {
        if (m_interactivo)
            emit tocado();
    });
    QVBoxLayout *c = guia_piezas::columna(this);
    c->addWidget(guia_piezas::campoTexto(m_edit, label));
    followKorvanTheme(this, [this, icono] {
        icono->setIcon(MaterialIcons::icon(QStringLiteral("calendar_today_outlined"),
                                           KorvanTheme::of(this).scheme.onSurfaceVariant));
    });
}

void GuiaFechaField::setFecha(const QDate &fecha)
{
    // Only the formatted text is set. The box keeps no date of its own, so whoever handles tocado
    // has to take the current date from the state.
    m_edit->setText(formatAppDateFromIsoString(KorvanDatePicker::isoText(fecha)));
}

void GuiaFechaField::setInteractivo(bool interactivo)
{
    m_interactivo = interactivo;
}

bool GuiaFechaField::eventFilter(QObject *watched, QEvent *event)
{
    // While the box is not interactive, events go on to the line edit untouched; it is read-only,
    // so they cannot change the text.
    if (watched == m_edit && m_interactivo) {
        // Acts on the release, not the press: the press still reaches the line edit, which can
        // take the focus before the picker opens.
        if (event->type() == QEvent::MouseButtonRelease) {
            emit tocado();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            // These keys open the picker without a mouse. Returning true consumes them, so Enter
            // does not also act on the line edit or on a surrounding dialog. Other keys, Tab among
            // them, pass through.
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                emit tocado();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- "Emisión" ----

GuiaRemitenteEmisionSection::GuiaRemitenteEmisionSection(GuiaRemitenteEmitirSheetState &estado, QWidget *parent)
    : QWidget(parent)
    , m_estado(estado)
    , m_serie(new QComboBox)
    , m_sinSeries(guia_piezas::nota(QStringLiteral("No hay serie de guía remitente (T001) en la sucursal fiscal. Configurala en Mi "
                                      "Empresa › Fiscal › Sucursales (campo «Guía remisión») o activá «Completar series "
                                      "por defecto» al guardar."),
                       true))
    , m_emision(new GuiaFechaField(QStringLiteral("Fecha emisión")))
    , m_traslado(new GuiaFechaField(QStringLiteral("Fecha traslado")))
    , m_entrega(new GuiaFechaField(QStringLiteral("Entrega bienes al transportista")))
    , m_entregaBlock(new QWidget)
{
    auto *body = new QWidget;
    QVBoxLayout *c = guia_piezas::columna(body);
    c->addWidget(guia_piezas::campoLista(m_serie, QStringLiteral("Serie"), QStringLiteral("Sin series configuradas")));
    // The notice and the gap above it share one widget, so hiding that widget removes both and
    // leaves no empty space. The delivery date below is wrapped the same way.
    auto *sinSeriesBlock = new QWidget;
    QVBoxLayout *sc = guia_piezas::columna(sinSeriesBlock);
    sc->addWidget(guia_piezas::espacio(12));
    sc->addWidget(m_sinSeries);
    c->addWidget(sinSeriesBlock);
    m_sinSeriesBlock = sinSeriesBlock;
    c->addWidget(guia_piezas::espacio(16));
    auto *fechas = new QHBoxLayout;
    fechas->setSpacing(12);
    fechas->addWidget(m_emision, 1);
    fechas->addWidget(m_traslado, 1);
    c->addLayout(fechas);
    QVBoxLayout *ec = guia_piezas::columna(m_entregaBlock);
    ec->addWidget(guia_piezas::espacio(16));
    ec->addWidget(m_entrega);
    c->addWidget(m_entregaBlock);

    QVBoxLayout *outer = guia_piezas::columna(this);
    outer->addWidget(FinanzasSheetTheme::groupedSection(this, body, QStringLiteral("receipt_long_outlined"),
                                                        QStringLiteral("Emisión")));

    connect(m_serie, &QComboBox::activated, this, [this](int i) {
        // The text is read now and captured by value, so the closure does not depend on what the
        // list holds when it runs.
        const QString elegida = m_serie->itemText(i);
        m_estado.postFrameSetState([this, elegida] { m_estado.serie = elegida; });
    });
    connect(m_emision, &GuiaFechaField::tocado, this, [this] { startDetached(pickFecha(Fecha::emision), kGrrSeccionesTag); });
    connect(m_traslado, &GuiaFechaField::tocado, this,
            [this] { startDetached(pickFecha(Fecha::traslado), kGrrSeccionesTag); });
    connect(m_entrega, &GuiaFechaField::tocado, this, [this] { startDetached(pickFecha(Fecha::entrega), kGrrSeccionesTag); });
    sync();
}

GuiaFechaField *GuiaRemitenteEmisionSection::fechaField(Fecha fecha) const
{
    switch (fecha) {
    case Fecha::emision:
        return m_emision;
    case Fecha::traslado:
        return m_traslado;
    case Fecha::entrega:
        return m_entrega;
    }
    // Reached only by a value outside the three enumerators; it gives the function a result on
    // that path too.
    return m_emision;
}

void GuiaRemitenteEmisionSection::sync()
{
    const GuiaRemitenteEmitirSheetState &e = m_estado;
    const QString serie = e.serie.value_or(QString());
    guia_piezas::mostrarSeries(m_serie, m_serieKey, e.series, serie);
    // The list opens only when there is something to choose and neither a load nor a send is
    // running.
    m_serie->setEnabled(!e.enviando() && !e.cargando && !e.series.isEmpty());
    // During a load the series may be missing just because they have not arrived, so the notice
    // about the configuration waits until the load is over.
    m_sinSeriesBlock->setVisible(e.series.isEmpty() && !e.cargando);
    m_emision->setFecha(e.fechaEmision);
    m_traslado->setFecha(e.fechaTraslado);
    m_entrega->setFecha(e.fechaEntregaBienes);
    const bool interactivo = !e.enviando() && !e.cargando;
    for (GuiaFechaField *f : {m_emision, m_traslado, m_entrega})
        f->setInteractivo(interactivo);
    // The delivery to the carrier is asked for only in public transport without the M1/L
    // indicator. Hiding the block does not clear the date, which stays in the state.
    m_entregaBlock->setVisible(e.esTransportePublico() && !e.indicadorM1L);
}

QCoro::Task<void> GuiaRemitenteEmisionSection::pickFecha(Fecha fecha)
{
    // The boxes' interactive flag dates from the last sync, so the state itself is asked again
    // before a picker opens.
    if (m_estado.enviando() || m_estado.cargando)
        co_return;
    const QDate actual = fecha == Fecha::entrega    ? m_estado.fechaEntregaBienes
                         : fecha == Fecha::traslado ? m_estado.fechaTraslado
                                                    : m_estado.fechaEmision;
    // The range is built around the date being edited, so the initial date given below falls
    // within first and last.
    const auto [primero, ultimo] = guiaRangoPickerFecha(actual);
    KorvanDatePickerOptions opciones;
    opciones.initial = actual;
    opciones.first = primero;
    opciones.last = ultimo;
    // The section can be destroyed while the picker is open. The guard is made before the
    // coroutine suspends and is tested right after it resumes, before a member is touched; a
    // cancelled picker ends there too and leaves the date unchanged.
    const AliveGuard alive(this);
    QCoro::Task<std::optional<QDate>> eligiendo = pickKorvanDate(this, opciones);
    const std::optional<QDate> elegida = co_await std::move(eligiendo);
    if (!alive || !elegida)
        co_return;
    // The closure captures the state's address and not this, so it does not need the section to
    // exist when it runs.
    GuiaRemitenteEmitirSheetState *estado = &m_estado;
    // The conditional yields the date field itself, not a copy, so one assignment serves the three
    // dates. The chosen date is copied into d, as elegida ends with the coroutine.
    m_estado.postFrameSetState([estado, fecha, d = *elegida] {
        (fecha == Fecha::entrega    ? estado->fechaEntregaBienes
         : fecha == Fecha::traslado ? estado->fechaTraslado
                                    : estado->fechaEmision) = d;
    });
}

// ---- "Traslado" ----

GuiaRemitenteTrasladoSection::GuiaRemitenteTrasladoSection(GuiaRemitenteEmitirSheetState &estado, QWidget *parent)
    : QWidget(parent)
    , m_estado(estado)
    , m_motivo(new FacturacionCatalogoSelector)
    , m_transbordo(nullptr)
    , m_m1l(nullptr)
    , m_retorno(nullptr)
    , m_m1lNota(guia_piezas::nota(QStringLiteral("Con M1/L no se exigen datos de transportista, vehículo ni conductor.")))
    , m_peso(new QLineEdit)
    , m_unidad(new QComboBox)
    , m_bultos(new QLineEdit)
    , m_nota04(guia_piezas::nota(QStringLiteral("Traslado entre establecimientos: el destinatario es tu empresa. En el paso Ruta "
                                   "indicá RUC y código de local de partida y llegada.")))
{
    auto *body = new QWidget;
    QVBoxLayout *c = guia_piezas::columna(body);
    c->addWidget(m_motivo);
    // The motive goes through a handler of the state and not a plain assignment, since other parts
    // depend on it: the note for transfers between establishments here, and the kind of point
    // fields in the route section.
    m_motivo->setOnChanged([this](const QString &codigo) { m_estado.onMotivoTrasladoChanged(codigo); });

    c->addWidget(guia_piezas::espacio(16));
    auto *modalidad = new QLabel(QStringLiteral("Modalidad de transporte"));
    c->addWidget(modalidad);
    c->addWidget(guia_piezas::espacio(8));
    m_modo = serviciosFlowChoiceSegmentedButton(
        m_estado.modo, this, [this](const QString &modo) {
            // An empty mode is ignored, so the state keeps the one it had.
            if (!modo.isEmpty())
                m_estado.onModoTransporteChanged(modo);
        },
        {{QStringLiteral("02"), QStringLiteral("Privado"), QStringLiteral("directions_car_outlined")},
         {QStringLiteral("01"), QStringLiteral("Público"), QStringLiteral("group_outlined")}});
    c->addWidget(m_modo);

    c->addWidget(guia_piezas::espacio(16));
    auto *datos = new QLabel(QStringLiteral("Datos del traslado"));
    c->addWidget(datos);
    c->addWidget(guia_piezas::espacio(8));
    auto *panel = new QWidget;
    QVBoxLayout *pc = guia_piezas::columna(panel);
    // The three switches are made here and not in the initialiser list, because filaSwitch puts
    // each row into the panel's column, which has to exist first. Their pointers are null until
    // then, so sync must not run earlier.
    m_transbordo = guia_piezas::filaSwitch(pc, QStringLiteral("Transbordo programado"), QString());
    m_m1l = guia_piezas::filaSwitch(pc, QStringLiteral("Traslado en vehículos categoría M1 o L"),
                       QStringLiteral("Motos, autos pequeños u otros M1/L sin conductor específico"));
    m_retorno = guia_piezas::filaSwitch(pc, QStringLiteral("Retorno de vehículo con envases o embalajes vacíos"), QString());
    QWidget *shell = KorvanPanels::serviciosPanelShell(this, panel);
    // No pointer is kept: the object belongs to panel and works through its event filter for as
    // long as panel lives. Without it, wrapped switch texts could be cut off at narrow widths.
    new GrrAlturaPorAncho(shell, panel);
    c->addWidget(shell);
    auto *m1lBlock = new QWidget;
    QVBoxLayout *mc = guia_piezas::columna(m1lBlock);
    mc->addWidget(guia_piezas::espacio(8));
    mc->addWidget(m_m1lNota);
    c->addWidget(m1lBlock);
    m_m1lNotaBlock = m1lBlock;
    connect(m_transbordo, &QCheckBox::clicked, this,
            [this](bool v) { m_estado.postFrameSetState([this, v] { m_estado.indicadorTransbordo = v; }); });
    // Unlike its two neighbours, this switch calls a method of the state instead of setting a
    // flag. The indicator reaches further: it hides the delivery date in the issue section and
    // reduces the transport section to a note.
    connect(m_m1l, &QCheckBox::clicked, this,
            [this](bool v) { m_estado.postFrameSetState([this, v] { m_estado.aplicarModoM1L(v); }); });
    connect(m_retorno, &QCheckBox::clicked, this,
            [this](bool v) { m_estado.postFrameSetState([this, v] { m_estado.indicadorRetornoEnvases = v; }); });

    c->addWidget(guia_piezas::espacio(16));
    auto *pesoRow = new QHBoxLayout;
    pesoRow->setSpacing(8);
    m_peso->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    pesoRow->addWidget(guia_piezas::campoTexto(m_peso, QStringLiteral("Peso total")), 2);
    guia_piezas::mostrarPesoAlTerminar(m_peso);
    // The shown text and the stored code differ: "KG" stands for KGM and "TON" for TNE. The code
    // is the item's data, so the handler reads it with itemData and sync finds the entry with
    // findData; a new unit needs both values.
    m_unidad->addItem(QStringLiteral("KG"), QStringLiteral("KGM"));
    m_unidad->addItem(QStringLiteral("TON"), QStringLiteral("TNE"));
    pesoRow->addWidget(guia_piezas::campoLista(m_unidad, QStringLiteral("Unidad")), 1);
    c->addLayout(pesoRow);
    connect(m_peso, &QLineEdit::textEdited, this, [this](const QString &texto) {
        const QString limpio = guia_piezas::soloPeso(texto);
        if (limpio != texto) {
            // Moves the cursor back by as many characters as the cleaning removed. If one
            // character is taken out of "12a5" with the cursor at 3, it goes to 2 and typing
            // continues in place; setText alone would leave it at the end.
            const int cursor = m_peso->cursorPosition() - int(texto.size() - limpio.size());
            // setText raises textChanged but not textEdited, so this handler does not call itself.
            m_peso->setText(limpio);
            m_peso->setCursorPosition(std::max(0, cursor));
        }
        // A plain assignment announces no change, so typing does not start a sync from here. The
        // cleaned text is stored, not what was typed.
        m_estado.peso = limpio;
    });
    connect(m_unidad, &QComboBox::activated, this, [this](int i) {
        const QString unidad = m_unidad->itemData(i).toString();
        // An item without data gives an empty string, which is dropped so that the state keeps a
        // unit.
        if (!unidad.isEmpty())
            m_estado.postFrameSetState([this, unidad] { m_estado.unidadPeso = unidad; });
    });

    c->addWidget(guia_piezas::espacio(16));
    // The pattern also matches an empty text, so the box can be cleared. The count is passed on as
    // text; no number is made of it here.
    m_bultos->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_bultos));
    m_bultos->setInputMethodHints(Qt::ImhDigitsOnly);
    c->addWidget(guia_piezas::campoTexto(m_bultos, QStringLiteral("Nº bultos")));
    connect(m_bultos, &QLineEdit::textEdited, this, [this](const QString &texto) { m_estado.bultos = texto; });

    auto *block04 = new QWidget;
    QVBoxLayout *bc = guia_piezas::columna(block04);
    bc->addWidget(guia_piezas::espacio(12));
    bc->addWidget(m_nota04);
    c->addWidget(block04);
    m_nota04Block = block04;

    QVBoxLayout *outer = guia_piezas::columna(this);
    outer->addWidget(
        FinanzasSheetTheme::groupedSection(this, body, QStringLiteral("tune_outlined"), QStringLiteral("Traslado")));
    followKorvanTheme(modalidad, [modalidad] {
        const KorvanThemeData theme = KorvanTheme::of(modalidad);
        theme.text.bodySmall.withWeight(600).withColor(theme.scheme.onSurfaceVariant).applyTo(modalidad);
    });
    followKorvanTheme(datos, [datos] {
        const KorvanThemeData theme = KorvanTheme::of(datos);
        theme.text.labelMedium.withWeight(600).withColor(theme.scheme.onSurface).applyTo(datos);
    });
    sync();
}

void GuiaRemitenteTrasladoSection::sync()
{
    const GuiaRemitenteEmitirSheetState &e = m_estado;
    // The selector's inputs are put together afresh on each sync and handed over as a whole, so
    // the options, the choice and the enabled flag come from the same moment of the state.
    FacturacionCatalogoSelectorInputs inputs;
    for (const GuiaCatalogoOpcion &m : e.motivos)
        inputs.opciones << guiaEtiquetaMotivo(m);
    inputs.seleccionado = e.motivo;
    inputs.label = QStringLiteral("Motivo de traslado");
    inputs.enabled = !e.enviando() && !e.cargando;
    m_motivo->setInputs(inputs);
    // Long motive names must not widen a narrow sheet.
    if (QComboBox *combo = m_motivo->combo()) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(12);
    }
    m_modo->setSelected(e.modo);
    m_modo->setBusy(e.enviando());
    guia_piezas::marcar(m_transbordo, e.indicadorTransbordo, !e.enviando());
    guia_piezas::marcar(m_m1l, e.indicadorM1L, !e.enviando());
    guia_piezas::marcar(m_retorno, e.indicadorRetornoEnvases, !e.enviando());
    m_m1lNotaBlock->setVisible(e.indicadorM1L);
    guia_piezas::mostrarTexto(m_peso, e.peso);
    m_peso->setEnabled(!e.enviando());
    {
        // setCurrentIndex raises the combo's change signals, which are blocked so that showing the
        // state does not look like a new choice. findData returns -1 for a unit that is not in the
        // list, and the combo then shows no selection.
        const QSignalBlocker blocker(m_unidad);
        m_unidad->setCurrentIndex(m_unidad->findData(e.unidadPeso));
    }
    m_unidad->setEnabled(!e.enviando());
    guia_piezas::mostrarTexto(m_bultos, e.bultos);
    m_bultos->setEnabled(!e.enviando());
    m_nota04Block->setVisible(e.esTrasladoEntreEstablecimientos());
}

// ---- "Observaciones" ----

GuiaRemitenteObservacionesSection::GuiaRemitenteObservacionesSection(GuiaRemitenteEmitirSheetState &estado,
                                                                     QWidget *parent)
    : QWidget(parent)
    , m_estado(estado)
    , m_texto(new QPlainTextEdit)
{
    // Tab moves on to the next field instead of being typed into the remark.
    m_texto->setTabChangesFocus(true);
    // Two lines of text plus 28 pixels around them: a line spacing of 16 gives a height of 60.
    // Longer remarks scroll inside.
    m_texto->setFixedHeight(m_texto->fontMetrics().lineSpacing() * 2 + 28);
    auto *field = new KorvanLabeledField(m_texto);
    field->setLabelText(QStringLiteral("Observación SUNAT (opcional)"));
    auto *body = new QWidget;
    guia_piezas::columna(body)->addWidget(field);
    QVBoxLayout *outer = guia_piezas::columna(this);
    outer->addWidget(FinanzasSheetTheme::groupedSection(this, body, QStringLiteral("notes_outlined"),
                                                        QStringLiteral("Observaciones")));
    // QPlainTextEdit has no signal for user edits alone, so this also runs when code sets the
    // text. Storing the same text again does no harm, which keeps that case simple.
    connect(m_texto, &QPlainTextEdit::textChanged, this, [this] {
        QString texto = m_texto->toPlainText();
        // QPlainTextEdit has no length limit of its own, so the excess is cut after each change,
        // pasted text included.
        if (texto.size() > maxCaracteres) {
            texto.truncate(maxCaracteres);
            // Blocked so that setPlainText does not enter this handler a second time. It also puts
            // the cursor at the start, which is why the next step moves it to the end, even if the
            // extra character was typed in the middle.
            const QSignalBlocker blocker(m_texto);
            m_texto->setPlainText(texto);
            m_texto->moveCursor(QTextCursor::End);
        }
        // Runs for cut and uncut text alike, so what this box stores stays within maxCaracteres.
        m_estado.observacion = texto;
    });
    sync();
}

void GuiaRemitenteObservacionesSection::sync()
{
    guia_piezas::mostrarTexto(m_texto, m_estado.observacion);
    m_texto->setEnabled(!m_estado.enviando());
}

// ---- "Ruta" ----

GuiaRutaPuntoField *GuiaRemitenteRutaSection::partidaField() const
{
    return m_partida;
}

GuiaRutaPuntoField *GuiaRemitenteRutaSection::llegadaField() const
{
    return m_llegada;
}

GuiaRemitenteRutaSection::GuiaRemitenteRutaSection(GuiaRemitenteEmitirSheetState &estado, UbigeosApi &ubigeos,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_estado(estado)
    , m_ubigeos(ubigeos)
    , m_aviso04(guia_piezas::nota(QString()))
    , m_nota02(guia_piezas::nota(QStringLiteral("Motivo Compra: la llegada debe coincidir con un establecimiento registrado en SUNAT. "
                                   "Al elegir el código local se completan ubigeo y dirección desde la sucursal.")))
    , m_nota04(guia_piezas::nota(QStringLiteral("Motivo 04: partida y llegada usan el RUC de tu empresa. Al elegir el código local se "
                                   "completan ubigeo y dirección desde la sucursal.")))
    , m_partidaDireccion(new QLineEdit(this))
    , m_llegadaDireccion(new QLineEdit(this))
    , m_partidaRuc(new QLineEdit(this))
    , m_partidaCodLocal(new QLineEdit(this))
    , m_llegadaRuc(new QLineEdit(this))
    , m_llegadaCodLocal(new QLineEdit(this))
{
    // The texts' holders are never shown: the points' fields mirror them.
    const std::pair<QLineEdit *, QString GuiaRemitenteEmitirSheetState::*> controladores[] = {
        {m_partidaDireccion, &GuiaRemitenteEmitirSheetState::partidaDireccion},
        {m_llegadaDireccion, &GuiaRemitenteEmitirSheetState::llegadaDireccion},
        {m_partidaRuc, &GuiaRemitenteEmitirSheetState::partidaRuc},
        {m_partidaCodLocal, &GuiaRemitenteEmitirSheetState::partidaCodLocal},
        {m_llegadaRuc, &GuiaRemitenteEmitirSheetState::llegadaRuc},
        {m_llegadaCodLocal, &GuiaRemitenteEmitirSheetState::llegadaCodLocal},
    };
    // A pointer to member pairs each holder with its field of the state, so one loop connects the
    // six. They are children of the section and not of a point field, so their texts remain when
    // sync replaces a field.
    for (const auto &[edit, miembro] : controladores) {
        edit->hide();
        // textChanged is used because the holders are written by code and not typed into. That
        // includes syncControladores, whose own writes are told apart by m_sincronizando and not
        // stored again.
        connect(edit, &QLineEdit::textChanged, this, [this, m = miembro](const QString &texto) {
            if (!m_sincronizando)
                m_estado.*m = texto;
        });
    }
    auto *body = new QWidget;
    m_column = guia_piezas::columna(body);
    // Positions matter, as sync addresses the gaps by index. Built here: notice 0, gaps 1 to 3,
    // purchase note 4, gap 5, note for motive 04 at 6. With both points inserted at 2 and 4, the
    // purchase note stands at 6 and the other at 8, each right after its gap.
    m_column->addWidget(m_aviso04);
    m_column->addWidget(guia_piezas::espacio(12));
    m_column->addWidget(guia_piezas::espacio(24));
    m_column->addWidget(guia_piezas::espacio(12));
    m_column->addWidget(m_nota02);
    m_column->addWidget(guia_piezas::espacio(12));
    m_column->addWidget(m_nota04);
    QVBoxLayout *outer = guia_piezas::columna(this);
    outer->addWidget(
        FinanzasSheetTheme::groupedSection(this, body, QStringLiteral("route_outlined"), QStringLiteral("Ruta")));
    sync();
}

// Makes a point's field for the current state. Departure is tied to an establishment only in
// transfers between establishments, arrival whenever the state says it is one of the issuer's. The
// field has no parent yet: the caller inserts it into the column, which gives it one.
GuiaRutaPuntoField *GuiaRemitenteRutaSection::crearPunto(bool partida)
{
    const GuiaRemitenteEmitirSheetState &e = m_estado;
    const bool es04 = e.esTrasladoEntreEstablecimientos();
    const bool establecimiento = partida ? es04 : e.llegadaDesdeEstablecimientoEmisor();
    GuiaRutaPuntoFieldOptions o;
    o.title = partida ? QStringLiteral("Partida") : QStringLiteral("Llegada");
    // The holder is lent to the field, so the address typed in an earlier field of this point is
    // still there in a new one.
    o.placeController = partida ? m_partidaDireccion : m_llegadaDireccion;
    o.value = partida ? e.partidaPick : e.llegadaPick;
    o.enabled = !e.enviando();
    o.onUbigeoChanged = [this, partida](const std::optional<UbigeoPick> &pick, const std::optional<QString> &codigo) {
        m_estado.onRutaUbigeoChanged(codigo, partida, pick);
    };
    // The RUC and local-code options are set only for an establishment. For a free address they
    // keep their defaults, and the callback for a local code is not installed.
    if (establecimiento) {
        o.rucLabel = QStringLiteral("RUC establecimiento");
        o.codLocalLabel = QStringLiteral("Cód. local");
        o.rucController = partida ? m_partidaRuc : m_llegadaRuc;
        o.codLocalController = partida ? m_partidaCodLocal : m_llegadaCodLocal;
        o.rucFijo = e.empresaRuc.trimmed();
        o.razonSocial = e.empresaNombre.trimmed();
        // Arrival in a transfer between establishments has its own list from the state; the other
        // establishment points offer the branch codes as they are. sync makes the same choice when
        // it updates an existing field, so the two have to stay in step.
        o.codLocalOpciones = partida || !es04 ? e.codigosSucursal : e.opcionesLocalLlegada();
        o.onCodLocalChanged = [this, partida](const QString &codigo) {
            if (partida)
                m_estado.onPartidaLocalChanged(codigo);
            else
                m_estado.onLlegadaLocalChanged(codigo);
        };
    }
    auto *field = new GuiaRutaPuntoField(m_ubigeos, std::move(o));
    field->setObjectName(partida ? QStringLiteral("grr-ruta-partida") : QStringLiteral("grr-ruta-llegada"));
    return field;
}

void GuiaRemitenteRutaSection::syncControladores()
{
    const GuiaRemitenteEmitirSheetState &e = m_estado;
    // A flag and not a signal blocker: textChanged still goes out to other listeners of the
    // holders, and only the write back into the state is left out.
    m_sincronizando = true;
    const std::pair<QLineEdit *, QString> valores[] = {
        {m_partidaDireccion, e.partidaDireccion}, {m_llegadaDireccion, e.llegadaDireccion},
        {m_partidaRuc, e.partidaRuc},             {m_partidaCodLocal, e.partidaCodLocal},
        {m_llegadaRuc, e.llegadaRuc},             {m_llegadaCodLocal, e.llegadaCodLocal},
    };
    // Equal texts are skipped, because setText resets the cursor and the undo history even when
    // nothing differs.
    for (const auto &[edit, texto] : valores)
        if (edit->text() != texto)
            edit->setText(texto);
    m_sincronizando = false;
}

void GuiaRemitenteRutaSection::sync()
{
    const GuiaRemitenteEmitirSheetState &e = m_estado;
    // Comes first, so a field made further down is given holders that already carry the state's
    // texts.
    syncControladores();
    const bool es04 = e.esTrasladoEntreEstablecimientos();
    const bool es02 = e.esMotivoCompra();
    // Each key names what a point's field was built for, and a changed key means a new field. With
    // motive "02", RUC "R" and an establishment arrival, the arrival key is "est-02R|". A free
    // address gives "libre", so that field survives a change between motives which both leave it
    // free.
    const QString empresa = e.empresaRuc.trimmed() + QLatin1Char('|');
    // What a point's field is made with: its establishment inputs.
    const QString partidaKey = es04 ? QStringLiteral("est-") + empresa : QStringLiteral("libre");
    const QString llegadaKey =
        e.llegadaDesdeEstablecimientoEmisor() ? QStringLiteral("est-") + e.motivo + empresa : QStringLiteral("libre");
    // Fields sit between the notice's gap and the notes: positions 2 and 4.
    const auto retirar = [this](GuiaRutaPuntoField *viejo) {
        // On the first sync there is no earlier field, and the pointer is null.
        if (!viejo)
            return;
        // Deletion is deferred, since this sync may have been set off by a callback of the very
        // field being replaced. Until then it would stay a visible child of the section, so it is
        // stopped, taken out of the column and hidden at once.
        viejo->stop();
        m_column->removeWidget(viejo);
        viejo->hide();
        viejo->deleteLater();
    };
    if (partidaKey != m_partidaKey || !m_partida) {
        // The key is stored together with the new field; if it were left behind, each sync would
        // rebuild the field and the user would lose focus.
        m_partidaKey = partidaKey;
        retirar(m_partida);
        m_partida = crearPunto(true);
        m_column->insertWidget(2, m_partida);
    }
    // Departure has to be in the column by now: the arrival's place is counted from it, one past
    // the gap of 24. With departure at 2, arrival goes to 4.
    if (llegadaKey != m_llegadaKey || !m_llegada) {
        m_llegadaKey = llegadaKey;
        retirar(m_llegada);
        m_llegada = crearPunto(false);
        m_column->insertWidget(m_column->indexOf(m_partida) + 2, m_llegada);
    }
    m_partida->setValue(e.partidaPick);
    m_llegada->setValue(e.llegadaPick);
    m_partida->setFieldEnabled(!e.enviando());
    m_llegada->setFieldEnabled(!e.enviando());
    // The branch codes and the company name are not part of the key. When they arrive or change
    // later, the existing field is updated here instead of being built again.
    if (m_partida->establecimiento()) {
        m_partida->setCodLocalOpciones(e.codigosSucursal);
        m_partida->setRazonSocial(e.empresaNombre.trimmed());
    }
    if (m_llegada->establecimiento()) {
        m_llegada->setCodLocalOpciones(es04 ? e.opcionesLocalLlegada() : e.codigosSucursal);
        m_llegada->setRazonSocial(e.empresaNombre.trimmed());
    }
    const std::optional<QString> aviso = es04 ? e.avisoMotivo04NoDisponible() : std::nullopt;
    m_aviso04->setText(aviso.value_or(QString()));
    m_aviso04->setVisible(aviso.has_value());
    // Item 1 is the gap below the notice, hidden with it so that the departure moves up.
    m_column->itemAt(1)->widget()->setVisible(aviso.has_value());
    // The gaps are counted from the arrival: with it at 4, the gap before the purchase note is 5
    // and the one before the motive 04 note is 7. A widget added between them in the constructor
    // would shift these offsets, and itemAt would return another item.
    const int despuesLlegada = m_column->indexOf(m_llegada);
    m_column->itemAt(despuesLlegada + 1)->widget()->setVisible(es02);
    m_nota02->setVisible(es02);
    m_column->itemAt(despuesLlegada + 3)->widget()->setVisible(es04);
    m_nota04->setVisible(es04);
}

// ---- transport ----

GuiaRemitenteTransporteSection::GuiaRemitenteTransporteSection(GuiaRemitenteEmitirSheetState &estado,
                                                               GuiaRemitenteTransporteRegistros registros,
                                                               QWidget *parent)
    : QWidget(parent)
    , m_estado(estado)
    , m_tipoDoc(new QLineEdit(QStringLiteral("RUC")))
    , m_ruc(new QLineEdit)
    , m_contador(new QLabel)
    , m_lookup(new RegisterLookupButton(QStringLiteral("Consultar RUC")))
    , m_razon(new QLineEdit)
    , m_mtc(new QLineEdit)
    , m_notaOpcional(guia_piezas::nota(QStringLiteral("Vehículo y conductor son opcionales para traslado entre establecimientos con "
                                         "transporte privado.")))
{
    // The M1/L note, the public block and the own-fleet block are built once and stacked in this
    // column; sync decides which of them is visible, so switching the mode discards no widget.
    QVBoxLayout *outer = guia_piezas::columna(this, 24);

    // M1/L: only a note.
    auto *m1lBody = new QWidget;
    guia_piezas::columna(m1lBody)->addWidget(
        guia_piezas::nota(QStringLiteral("Traslado M1/L activo: SUNAT no exige transportista, vehículo ni conductor en esta guía.")));
    m_m1lBlock = FinanzasSheetTheme::groupedSection(this, m1lBody, QStringLiteral("two_wheeler"),
                                                    QStringLiteral("Transporte"));
    outer->addWidget(m_m1lBlock);

    // Public transport: the carrier company and its typed vehicle and driver.
    m_publicoBlock = new QWidget;
    QVBoxLayout *pc = guia_piezas::columna(m_publicoBlock, 24);
    auto *empresaBody = new QWidget;
    QVBoxLayout *ec = guia_piezas::columna(empresaBody, 12);
    auto *rucRow = new QHBoxLayout;
    rucRow->setSpacing(8);
    // The document type is fixed to RUC and is not sent to the state. Being disabled as well as
    // read-only, it is also skipped by Tab.
    m_tipoDoc->setReadOnly(true);
    m_tipoDoc->setEnabled(false);
    KorvanLabeledField *tipoWrap = guia_piezas::campoTexto(m_tipoDoc, QStringLiteral("Tipo doc."));
    tipoWrap->setFixedWidth(110);
    rucRow->addWidget(tipoWrap, 0, Qt::AlignTop);
    auto *rucColumn = new QVBoxLayout;
    rucColumn->setSpacing(2);
    m_ruc->setMaxLength(11);
    // The validator keeps out non-digits, and the maximum length stops at eleven. Shorter numbers
    // are still accepted while typing; the error under the box comes from the state in sync.
    m_ruc->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), m_ruc));
    m_ruc->setInputMethodHints(Qt::ImhDigitsOnly);
    ModuleMasterSheetInputOptions rucOptions;
    rucOptions.suffixIcon = m_lookup;
    m_rucWrap = moduleMasterSheetInputDecoration(m_ruc, QStringLiteral("RUC transportista"), rucOptions);
    rucColumn->addWidget(m_rucWrap);
    m_contador->setAlignment(Qt::AlignRight);
    rucColumn->addWidget(m_contador);
    rucRow->addLayout(rucColumn, 1);
    ec->addLayout(rucRow);
    ec->addWidget(guia_piezas::campoTexto(m_razon, QStringLiteral("Razón social transportista")));
    ec->addWidget(guia_piezas::campoTexto(m_mtc, QStringLiteral("Nº MTC (opcional)")));
    pc->addWidget(FinanzasSheetTheme::groupedSection(this, empresaBody, QStringLiteral("airport_shuttle"),
                                                     QStringLiteral("Empresa transportista")));
    // Without both registers the typed section is not made and m_manual stays null, which sync
    // checks. registros is this constructor's own copy, so its lookups can be moved out.
    if (registros.vehiculos && registros.conductores) {
        m_manual = new GuiaTransportistaLogisticaManualSection(m_estado.logisticaManual, std::move(registros.manuales),
                                                               registros.timers);
        // The section has already edited logisticaManual in place, so the closure has nothing left
        // to write; the call is made for the update that goes with it.
        m_manual->setOnChanged([this] { m_estado.postFrameSetState([] {}); });
        auto *manualBody = new QWidget;
        guia_piezas::columna(manualBody)->addWidget(m_manual);
        pc->addWidget(FinanzasSheetTheme::groupedSection(this, manualBody, QStringLiteral("local_shipping_outlined"),
                                                         QStringLiteral("Vehículo y conductor del transportista")));
    }
    outer->addWidget(m_publicoBlock);

    // Own fleet.
    auto *privadoBody = new QWidget;
    QVBoxLayout *vc = guia_piezas::columna(privadoBody, 12);
    vc->addWidget(m_notaOpcional);
    // The own-fleet section takes references to the three registers, so it is made only when none
    // is null; otherwise the block shows just its note and m_logistica stays null.
    if (registros.ejecutoras && registros.vehiculos && registros.conductores) {
        m_logistica = new GuiaLogisticaSection(m_estado.logistica, *registros.ejecutoras, *registros.vehiculos,
                                               *registros.conductores);
        // The signal is raised on the state's behalf, as the section has already written its
        // choice there. sync can then run inside the section's own handler, and its conditions for
        // calling refresh keep the drop-downs from being rebuilt for an ordinary choice.
        m_logistica->setOnChanged([this] { emit m_estado.changed(); });
        vc->addWidget(m_logistica);
    }
    m_privadoBlock = FinanzasSheetTheme::groupedSection(this, privadoBody, QStringLiteral("local_shipping_outlined"),
                                                        QStringLiteral("Vehículo y conductor"));
    outer->addWidget(m_privadoBlock);

    connect(m_ruc, &QLineEdit::textEdited, this,
            [this](const QString &texto) { m_estado.onTransportistaNumDocChanged(texto); });
    // Enter in the box and the button start the same lookup, so both go through consultar and its
    // check.
    connect(m_ruc, &QLineEdit::returnPressed, this, [this] { consultar(); });
    connect(m_lookup, &RegisterLookupButton::clicked, this, [this] { consultar(); });
    connect(m_razon, &QLineEdit::textEdited, this,
            [this](const QString &texto) { m_estado.onTransportistaRazonChanged(texto); });
    connect(m_mtc, &QLineEdit::textEdited, this,
            [this](const QString &texto) { m_estado.onTransportistaMtcChanged(texto); });
    followKorvanTheme(m_contador, [this] {
        const KorvanThemeData theme = KorvanTheme::of(m_contador);
        theme.text.bodySmall.withColor(theme.scheme.onSurfaceVariant).applyTo(m_contador);
    });
    sync();
}

void GuiaRemitenteTransporteSection::consultar()
{
    // The widgets are disabled for a send only at the next sync, so the state is asked directly
    // before a lookup starts.
    if (!m_estado.enviando())
        startDetached(m_estado.consultarRucTransportista(true, true), kGrrSeccionesTag);
}

void GuiaRemitenteTransporteSection::sync()
{
    const GuiaRemitenteEmitirSheetState &e = m_estado;
    // Exactly one of the three is true. M1/L wins over the mode: with the indicator set, neither
    // the public nor the own-fleet block shows, whichever mode the state holds.
    const bool m1l = e.indicadorM1L;
    const bool publico = !m1l && e.esTransportePublico();
    const bool privado = !m1l && !publico;
    m_m1lBlock->setVisible(m1l);
    m_publicoBlock->setVisible(publico);
    m_privadoBlock->setVisible(privado);
    // The typed-data sections are laid out anew when they come back into view
    // or the load ended (the form may have cleared or filled them meanwhile).
    const bool cargaTerminada = !e.cargando && !m_cargaVista;
    // Updated after the comparison above, which needs the previous pass's value. If cargando reads
    // true, true, false, false over four syncs, cargaTerminada is true only in the third, so the
    // end of a load causes one refresh and not one per sync.
    m_cargaVista = !e.cargando;
    if (m_manual) {
        // Refreshing on each sync would lay the boxes out again while someone types in them, so it
        // is limited to these two moments. The enabled flag below is passed on in each sync.
        if ((publico && !m_publicoVisto) || cargaTerminada)
            m_manual->refresh();
        m_manual->setSectionEnabled(!e.enviando());
    }
    if (m_logistica) {
        if ((privado && !m_privadoVisto) || cargaTerminada)
            m_logistica->refresh();
        m_logistica->setSectionEnabled(!e.enviando());
    }
    // Remembered last, because the tests above compare with what the previous sync showed. They
    // are stored even when a section was not made.
    m_publicoVisto = publico;
    m_privadoVisto = privado;
    m_notaOpcional->setVisible(e.logisticaOpcional());

    guia_piezas::mostrarTexto(m_ruc, e.transpRuc);
    guia_piezas::mostrarTexto(m_razon, e.transpRazon);
    guia_piezas::mostrarTexto(m_mtc, e.transpMtc);
    m_rucWrap->setErrorText(e.transpRucError().value_or(QString()));
    // Counts what the box holds, so it comes after the text has been shown: eight digits give
    // "8/11".
    m_contador->setText(QStringLiteral("%1/11").arg(m_ruc->text().size()));
    // The RUC and the company name are locked during a lookup as well, so neither can be edited
    // while the answer is pending. The MTC number is locked only by a send.
    m_ruc->setEnabled(!e.enviando() && !e.transpRucLoading);
    m_razon->setEnabled(!e.enviando() && !e.transpRucLoading);
    m_mtc->setEnabled(!e.enviando());
    m_lookup->setLoading(e.transpRucLoading);
    m_lookup->setEnabled(!e.enviando());
}
