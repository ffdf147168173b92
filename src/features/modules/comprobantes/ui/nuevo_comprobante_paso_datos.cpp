/*
 * Keeps a form and the shared sheet state in step through a loop: a user edit goes to a setter of
 * the state, the state's changed signal runs refrescar(), and refrescar() writes the state's
 * values back into the widgets. The write-back does not start another round, because edits are
 * read from signals that only the user raises, or the signals are blocked while a value is set.
 * The issue date takes a longer path: a click on its read-only field starts a coroutine that waits
 * for the picker and then stores the result. A resize turns the two paired rows from side by side
 * to stacked and back.
 */
#include "features/modules/comprobantes/ui/nuevo_comprobante_paso_datos.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/formatting/app_format.h"
#include "features/modules/comprobantes/forms/nuevo_comprobante_sheet_state.h"
#include "features/modules/comprobantes/ui/nuevo_comprobante_piezas.h"
#include "widgets/combo_items.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/module_sheet_fields.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

using namespace nuevo_comprobante_ui;

namespace {

// Side by side from this width, stacked below it.
constexpr int kAnchoEnFila = 560;

// Hands back two objects: the edit, which callers connect, and through campo its decorated
// wrapper, which callers put in a layout and use for error messages.
QLineEdit *campoTexto(QWidget *parent, KorvanLabeledField *&campo, const QString &label)
{
    auto *edit = new QLineEdit;
    campo = moduleMasterSheetInputDecoration(edit, label);
    campo->setParent(parent);
    return edit;
}

// Runs detached from the click that starts it, so everything it needs after the wait is passed in.
// The guard watches vista alone, and state is used on the condition that it outlives the view,
// which itself holds a reference to it.
QCoro::Task<void> elegirFecha(NuevoComprobantePasoDatos *vista, NuevoComprobanteSheetState *state, QDate hoy)
{
    // Taken before the wait, so that a view destroyed while the picker is open is noticed on
    // return.
    const AliveGuard alive(vista);
    KorvanDatePickerOptions o;
    o.initial = state->fechaEmision();
    o.first = QDate(2020, 1, 1);
    o.last = hoy.addDays(365);
    QCoro::Task<std::optional<QDate>> pick = pickKorvanDate(vista, o);
    const std::optional<QDate> fecha = co_await std::move(pick);
    // The view is tested first, since nothing else may be touched once it is gone. An empty result
    // means no date was picked, and the state keeps the one it had.
    if (!alive || !fecha)
        co_return;
    state->setFechaEmision(*fecha);
}

} // namespace

// The widget pointers have no initial value, and refrescar() and ajustarAncho() use them without a
// null test, so both run only at the end, once every row and the total card exist.
NuevoComprobantePasoDatos::NuevoComprobantePasoDatos(NuevoComprobanteSheetState &state, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *cuerpo = new QWidget;
    auto *campos = new QVBoxLayout(cuerpo);
    campos->setContentsMargins(0, 0, 0, 0);
    campos->setSpacing(12);

    m_tipo = new QComboBox;
    QList<std::pair<QString, QVariant>> tipos;
    for (const auto &[etiquetaTipo, valor] : NuevoComprobanteSheetState::tiposComprobante())
        tipos.append({etiquetaTipo, valor});
    fillCombo(m_tipo, tipos, m_state.tipo());
    KorvanLabeledField *tipoCampo = moduleMasterSheetDropdownDecoration(m_tipo, QStringLiteral("Tipo"), QString());
    tipoCampo->setParent(cuerpo);
    // activated is raised by the user's choice and not by a selection made in code, so refrescar()
    // can select an entry without calling setTipo() again.
    connect(m_tipo, &QComboBox::activated, this, [this] { m_state.setTipo(m_tipo->currentData().toString()); });
    campos->addWidget(tipoCampo);

    m_retencion = new QCheckBox(QStringLiteral("Retención 4ta (8%)"), cuerpo);
    // Unlike activated, toggled is also raised by setChecked(), which is why refrescar() blocks
    // the box's signals when it writes the state's value.
    connect(m_retencion, &QCheckBox::toggled, this, [this](bool on) { m_state.setAplicaRetencionRh(on); });
    campos->addWidget(m_retencion);

    m_filaFechaMoneda = new QBoxLayout(QBoxLayout::LeftToRight);
    m_filaFechaMoneda->setSpacing(12);
    // A field that opens the calendar: the date is picked, never typed.
    m_fecha = new QLineEdit;
    m_fecha->setObjectName(QStringLiteral("nuevoComprobanteFecha"));
    m_fecha->setReadOnly(true);
    // QLineEdit has no clicked signal, so the click is caught in eventFilter().
    m_fecha->installEventFilter(this);
    KorvanLabeledField *fechaCampo = moduleMasterSheetInputDecoration(m_fecha, QStringLiteral("Fecha de emisión"),
                                                                      {.prefixIcon = QStringLiteral("calendar_today_outlined")});
    fechaCampo->setParent(cuerpo);
    m_moneda = new QComboBox;
    QList<std::pair<QString, QVariant>> monedas;
    // Text and data are the same string, which lets refrescar() find the entry by the currency the
    // state holds.
    for (const QString &m : NuevoComprobanteSheetState::monedas())
        monedas.append({m, m});
    fillCombo(m_moneda, monedas, m_state.moneda());
    KorvanLabeledField *monedaCampo = moduleMasterSheetDropdownDecoration(m_moneda, QStringLiteral("Moneda"), QString());
    monedaCampo->setParent(cuerpo);
    connect(m_moneda, &QComboBox::activated, this, [this] { m_state.setMoneda(m_moneda->currentData().toString()); });
    m_filaFechaMoneda->addWidget(fechaCampo, 1);
    m_filaFechaMoneda->addWidget(monedaCampo, 1);
    campos->addLayout(m_filaFechaMoneda);

    auto *filaSerie = new QHBoxLayout;
    filaSerie->setSpacing(12);
    m_serie = campoTexto(cuerpo, m_serieCampo, QStringLiteral("Serie"));
    m_numero = campoTexto(cuerpo, m_numeroCampo, QStringLiteral("Número"));
    m_numero->setInputMethodHints(Qt::ImhDigitsOnly);
    filaSerie->addWidget(m_serieCampo, 1);
    filaSerie->addWidget(m_numeroCampo, 2);
    campos->addLayout(filaSerie);
    // textEdited is not raised by setText(), so values written back by refrescar() do not come
    // round as edits.
    connect(m_serie, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.setSerie(t); });
    connect(m_numero, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.setNumero(t); });

    m_filaProveedor = new QBoxLayout(QBoxLayout::LeftToRight);
    m_filaProveedor->setSpacing(12);
    m_ruc = campoTexto(cuerpo, m_rucCampo, QStringLiteral("RUC"));
    m_ruc->setInputMethodHints(Qt::ImhDigitsOnly);
    KorvanLabeledField *razonCampo = nullptr;
    m_razonSocial = campoTexto(cuerpo, razonCampo, QStringLiteral("Razón social"));
    // No stretch here: ajustarAncho() sets this field's width, and the supplier's name takes what
    // is left of the row.
    m_filaProveedor->addWidget(m_rucCampo);
    m_filaProveedor->addWidget(razonCampo, 1);
    campos->addLayout(m_filaProveedor);
    connect(m_ruc, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.setRuc(t); });
    connect(m_razonSocial, &QLineEdit::textEdited, this, [this](const QString &t) { m_state.setRazonSocial(t); });

    campos->addWidget(tarjetaTotal());

    column->addWidget(FinanzasSheetTheme::groupedSection(this, cuerpo, QStringLiteral("description_outlined"),
                                                         QStringLiteral("Datos comerciales")));
    column->addStretch(1);

    // The view is the connection's context object, so the connection ends when the view is
    // destroyed, even if the state lives on.
    connect(&m_state, &NuevoComprobanteSheetState::changed, this, [this] { refrescar(); });
    refrescar();
    // Gives the rows a first direction and the RUC field a first width without waiting for a
    // resize event.
    ajustarAncho();
}

// Creates the total field, the bar and the amount labels that refrescar() fills, so it has to be
// called before the first refresh. The card has no parent until the caller adds it to a layout.
QWidget *NuevoComprobantePasoDatos::tarjetaTotal()
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("nuevoComprobanteTotalCard"));
    followKorvanTheme(card, [card] {
        const KorvanThemeData t = KorvanTheme::of(card);
        QColor fondo = t.scheme.primary;
        fondo.setAlphaF(0.08);
        // The selector names this one frame, so the background and the rounded corners do not
        // spread to the widgets inside it.
        card->setStyleSheet(QStringLiteral("QFrame#nuevoComprobanteTotalCard { background: %1; border-radius: 16px; }")
                                .arg(korvan_color::cssColor(fondo)));
    });
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(16, 12, 16, 12);
    col->setSpacing(8);
    col->addWidget(etiqueta(card, QStringLiteral("Total"), leyenda));
    m_total = new KorvanMoneyField({.rule = NuevoComprobanteSheetState::reglaTotal(), .hintText = QStringLiteral("0.00")}, card);
    m_total->setObjectName(QStringLiteral("nuevoComprobanteTotal"));
    m_total->edit()->setAlignment(Qt::AlignCenter);
    followKorvanTheme(m_total->edit(), [this] {
        const KorvanThemeData t = KorvanTheme::of(m_total->edit());
        t.text.headlineSmall.withWeight(700).withColor(t.scheme.onSurface).applyTo(m_total->edit());
    });
    connect(m_total->edit(), &QLineEdit::textEdited, this, [this](const QString &t) { m_state.setTotalTexto(t); });
    col->addWidget(m_total);
    m_parteSubtotal = barraFina(card);
    followKorvanTheme(m_parteSubtotal,
                      [this] { pintarBarraFina(m_parteSubtotal, KorvanTheme::of(m_parteSubtotal).scheme.primary); });
    col->addWidget(m_parteSubtotal);
    col->addWidget(filaStats(card, QStringLiteral("Subtotal"), m_subtotal, QStringLiteral("IGV"), m_igv));
    m_filaRetencion = filaStats(card, QStringLiteral("Retención 4ta"), m_montoRetencion, QStringLiteral("Neto"), m_neto);
    col->addWidget(m_filaRetencion);
    return card;
}

// Copies the state into the widgets and changes nothing in the state, so it can run on each
// changed signal. Most writes are skipped or blocked when they could disturb the user or raise a
// signal.
void NuevoComprobantePasoDatos::refrescar()
{
    const NuevoComprobanteSheetState &s = m_state;
    const bool conLibro = s.compraLibroSel().has_value();
    fillCombo(m_tipo, [] {
        QList<std::pair<QString, QVariant>> tipos;
        for (const auto &[e, v] : NuevoComprobanteSheetState::tiposComprobante())
            tipos.append({e, v});
        return tipos;
    }(), s.tipo());
    // With a register row chosen, type, currency and total are locked, while date, serie, número,
    // RUC and supplier name can still be edited.
    m_tipo->setEnabled(!conLibro);
    m_retencion->setVisible(s.esRh());
    if (m_retencion->isChecked() != s.aplicaRetencionRh()) {
        // Without the blocker, setChecked() would raise toggled and call the state's setter from
        // inside its own change notice.
        const QSignalBlocker b(m_retencion);
        m_retencion->setChecked(s.aplicaRetencionRh());
    }
    ponerEdit(m_fecha, s.fechaEmision().toString(QStringLiteral("dd/MM/yyyy")));
    if (m_moneda->currentData().toString() != s.moneda()) {
        const QSignalBlocker b(m_moneda);
        // findData() gives -1 for a currency that is not in the list, and the box then shows no
        // selection.
        m_moneda->setCurrentIndex(m_moneda->findData(s.moneda()));
    }
    m_moneda->setEnabled(!conLibro);
    ponerEdit(m_serie, s.serie());
    ponerEdit(m_numero, s.numero());
    ponerEdit(m_ruc, s.ruc());
    ponerEdit(m_razonSocial, s.razonSocial());
    ponerEdit(m_total->edit(), s.totalTexto());
    m_total->edit()->setReadOnly(conLibro);
    m_total->setCurrencyPrefix(s.moneda());
    // A field without a problem yields an empty string, so setting the message also clears an old
    // one. The comparisons below leave a field alone when its message is the same as before.
    const auto mensaje = [&](NuevoComprobanteCampo c) { return s.campos().problem(c).value_or(QString()); };
    if (m_serieCampo->errorText() != mensaje(NuevoComprobanteCampo::serie))
        m_serieCampo->setErrorText(mensaje(NuevoComprobanteCampo::serie));
    if (m_numeroCampo->errorText() != mensaje(NuevoComprobanteCampo::numero))
        m_numeroCampo->setErrorText(mensaje(NuevoComprobanteCampo::numero));
    if (m_total->errorText() != mensaje(NuevoComprobanteCampo::total))
        m_total->setErrorText(mensaje(NuevoComprobanteCampo::total));

    // The bar shows the subtotal's share of the total in thousandths, cut to a whole number: a
    // subtotal of 100 in a total of 118 gives 0.8474 and so 847. A total of zero or less gives 0
    // and avoids the division. When IGV is not worked out automatically, the bar is full.
    const Decimal total = s.totalComprobante();
    const Decimal subtotal = s.subtotalCalculado();
    int parte = 0;
    if (total > Decimal())
        parte = s.usaIgvAutomatico() ? int(std::clamp(subtotal.toDouble() / total.toDouble(), 0.0, 1.0) * 1000) : 1000;
    m_parteSubtotal->setValue(parte);
    ponerTexto(m_subtotal, formatAppCurrency(subtotal, s.moneda()));
    ponerTexto(m_igv, formatAppCurrency(s.igvCalculado(), s.moneda()));
    // Both conditions count: a withholding flag left on does not show the row once the type is no
    // longer a fee receipt. The two amounts are written even while the row is hidden.
    m_filaRetencion->setVisible(s.esRh() && s.aplicaRetencionRh());
    ponerTexto(m_montoRetencion, formatAppCurrency(s.retencionRhCalculada(), s.moneda()));
    ponerTexto(m_neto, formatAppCurrency(s.totalParaCuadrePago(), s.moneda()));
}

// Releasing a mouse button over the date field starts the picker. Returning true ends the event
// here, before the line edit handles it; all other events take the normal route.
bool NuevoComprobantePasoDatos::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_fecha && event->type() == QEvent::MouseButtonRelease) {
        startDetached(elegirFecha(this, &m_state, QDate::currentDate()), QStringLiteral("comprobante: fecha"));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void NuevoComprobantePasoDatos::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    ajustarAncho();
}

// A width of 560 puts the pairs side by side and 559 stacks them. Directions are set only when
// they change, so most resizes leave the layouts as they are.
void NuevoComprobantePasoDatos::ajustarAncho()
{
    const bool enFila = width() >= kAnchoEnFila;
    const auto direccion = enFila ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_filaFechaMoneda->direction() != direccion)
        m_filaFechaMoneda->setDirection(direccion);
    if (m_filaProveedor->direction() != direccion)
        m_filaProveedor->setDirection(direccion);
    // setFixedWidth() sets both the minimum and the maximum, so the stacked form has to lift both;
    // otherwise the RUC field would stay 148 wide in a full-width column.
    if (enFila)
        m_rucCampo->setFixedWidth(148);
    else
        m_rucCampo->setMaximumWidth(QWIDGETSIZE_MAX), m_rucCampo->setMinimumWidth(0);
}
