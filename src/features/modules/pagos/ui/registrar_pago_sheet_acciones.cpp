// The payment sheet's description sections (header, classification, date,
// reference, vouchers, voucher modes), its footer and its write flows.
#include "features/modules/pagos/ui/registrar_pago_sheet.h"

#include "core/api/tesoreria_api_exception.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "core/errors/exception_text.h"
#include "core/formatting/app_format.h"
#include "core/io/local_document.h"
#include "core/time/clock.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/mireth_feedback.h"
#include "features/finance/ui/excepcion_sheet.h"
#include "features/finance/ui/finanzas_adjunto_field.h"
#include "features/finance/ui/finanzas_documento_item.h"
#include "features/finance/ui/finanzas_documentos_hub.h"
#include "features/general/media/ui/adjunto_image_crop_dialog.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/general/ui/glass_panel_dialog.h"
#include "features/modules/economicos/ui/selector_economico_widget.h"
#include "features/modules/navigation/domain/module_navigation_bus.h"
#include "features/modules/pagos/controllers/pagos_controller.h"
#include "features/modules/pagos/repositories/pagos_repository.h"
#include "features/modules/pagos/ui/agrupacion_libre_comprobantes_modal.h"
#include "features/modules/pagos/ui/altura_por_contenido.h"
#include "features/modules/pagos/ui/comprobante_grupo_resumen_card.h"
#include "features/modules/pagos/ui/proveedor_autocomplete_varios.h"
#include "features/modules/proveedores/repositories/proveedores_repository.h"
#include "services/session/permissions_notifier.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/finanzas_sheet_style.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/korvan_date_picker.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_panels.h"
#include "widgets/module_sheet_buttons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Tag handed to startDetached with every coroutine this sheet starts without awaiting, so their
// log lines can be told apart from other screens.
const QString kLogTag = QStringLiteral("[RegistrarPagoSheet]");
// Threshold for stored drafts and confirmations. The comparisons use strict greater-than, so a
// total exactly equal to this value does not pass, while a new payment is compared with zero
// instead and does.
constexpr Decimal kUnCentavo = Decimal::fromUnits(100);

// Builds a wrapping label whose font and colour come from the theme. The tone and weight are
// captured by value because the styling callback can run again after this function has returned.
// The label belongs to the given parent; with a null parent, as in resolverModalidadRequerida,
// whoever receives it must take ownership.
QLabel *texto(const QString &text, QWidget *parent, bool tenue = false, int peso = 400)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    followKorvanTheme(label, [label, tenue, peso] {
        const KorvanThemeData t = KorvanTheme::of(label);
        t.text.bodyMedium.withWeight(peso).withColor(tenue ? t.scheme.onSurfaceVariant : t.scheme.onSurface).applyTo(label);
    });
    return label;
}

// The plan button's icon: edit once a plan exists, configure before.
void pintarIconoPlan(QPushButton *button)
{
    // The state is read from the button's own dynamic property, so the theme callback can repaint
    // the icon without knowing the form. Code that changes the plan state must therefore set the
    // property before calling this function.
    const bool conPlan = button->property("conPlan").toBool();
    button->setIcon(MaterialIcons::icon(conPlan ? QStringLiteral("edit") : QStringLiteral("tune"),
                                        KorvanTheme::of(button).scheme.primary));
}

QString mensajeDe(const std::exception_ptr &error)
{
    return textoFalloPago(error);
}

// Recovers the typed refusal from a stored exception, so that callers can ask what the server
// wants instead of parsing text. The only way to inspect an exception_ptr is to rethrow it and
// catch by type. Any other exception type yields nullopt, which callers treat as a plain error to
// display.
std::optional<TesoreriaApiException> rechazoDe(const std::exception_ptr &error)
{
    // Rethrowing a null exception_ptr is undefined behaviour, so an outcome without an exception
    // has to leave here.
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const TesoreriaApiException &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// Joins the distinct executor names in order of first appearance. Names are trimmed before they
// are compared: "Norte", " Norte ", an absent name and "Sur" give "Norte · Sur". The result is
// empty when no expense has a name, and both callers then show a dash.
QString ejecutoraResumen(const QList<GastoPendiente> &gastos)
{
    QStringList nombres;
    for (const GastoPendiente &g : gastos) {
        const QString n = g.ejecutoraNombre.value_or(QString()).trimmed();
        if (!n.isEmpty() && !nombres.contains(n))
            nombres << n;
    }
    return nombres.join(QStringLiteral(" · "));
}

// Joins the generic and specific names with a dot only when both have text. With one of them blank
// the other stands alone, and with both blank the result is empty, so the caller decides on the
// placeholder.
QString rubroTexto(const GastoPendiente &g)
{
    const QString gen = g.economicoGenerica.value_or(QString()).trimmed();
    const QString esp = g.economicoEspecifica.value_or(QString()).trimmed();
    if (!gen.isEmpty() && !esp.isEmpty())
        return gen + QStringLiteral(" · ") + esp;
    return gen.isEmpty() ? esp : gen;
}

// Each row holds the key used in the object name, the title and the subtitle. The row index is
// cast directly to RegistrarPagoSegComp in construirModos and compared with the current mode in
// refrescarComprobantes, so the row order must match the enum values 0 to 3. Reordering one
// without the other would make a card select a different mode.
const char *const kModos[][3] = {
    {"paraTodos", "Un comprobante para todos", "Un comprobante sustenta todos los gastos"},
    {"cadaGasto", "Un comprobante por cada gasto", "Definí qué gastos lo exigen y cuáles no"},
    {"agrupacionLibre", "Agrupación libre", "Varios comprobantes: define qué gastos van en cada factura"},
    {"sinComprobante", "Sin comprobante", "Ningún gasto lleva comprobante; en cada fila puedes indicar proveedor."},
};

// One option tile: a radio mark, the title over the subtitle, both wrapping.
class OpcionCard : public QAbstractButton
{
public:
    // The tile is a checkable button containing labels, and it belongs to no button group. A click
    // therefore just flips its own check mark; the sheet restores the one-of-four look by calling
    // refrescar, which sets every card from the form's mode.
    OpcionCard(const QString &titulo, const QString &subtitulo, QWidget *parent)
        : QAbstractButton(parent)
        , m_radio(new QLabel(this))
        , m_titulo(new QLabel(titulo, this))
        , m_subtitulo(new QLabel(subtitulo, this))
    {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
        // The subtitle wraps, so the needed height depends on the width the tile receives. The
        // tile follows its content's height rather than keeping a fixed one.
        seguirAlturaDelContenido(this);
        auto *fila = new QHBoxLayout(this);
        fila->setContentsMargins(12, 10, 12, 10);
        fila->setSpacing(10);
        fila->addWidget(m_radio, 0, Qt::AlignTop);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(2);
        for (QLabel *l : {m_titulo, m_subtitulo}) {
            l->setWordWrap(true);
            // The labels cover most of the tile and would otherwise be the widgets under the
            // cursor. Making them transparent to the mouse lets the press and the hover reach the
            // button itself.
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            textos->addWidget(l);
        }
        m_radio->setAttribute(Qt::WA_TransparentForMouseEvents);
        fila->addLayout(textos, 1);
        // toggled fires for clicks and for setChecked alike, so the radio mark also follows
        // changes made by refrescarComprobantes.
        connect(this, &QAbstractButton::toggled, this, [this] { pintar(); });
        followKorvanTheme(this, [this] { pintar(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool on = isChecked();
        p.setPen(QPen(FinanzasSheetStyle::sheetRadioOptionBorderColor(this, on), on ? 2.0 : 1.0));
        p.setBrush(FinanzasSheetStyle::sheetRadioOptionFill(this, on));
        // The rectangle is inset by one pixel on each side because the pen is centred on the path.
        // The selected border is 2 px wide, so half of it falls outside the path and would be
        // clipped at the widget edge without the inset.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }

private:
    // Refreshes what the child labels show: the radio pixmap and the text styles. The border and
    // fill belong to paintEvent, which is why this ends by requesting a repaint.
    void pintar()
    {
        const KorvanThemeData t = KorvanTheme::of(this);
        const bool on = isChecked();
        m_radio->setPixmap(MaterialIcons::icon(on ? QStringLiteral("radio_button_checked")
                                                  : QStringLiteral("radio_button_unchecked"),
                                               on ? t.scheme.primary : t.scheme.onSurfaceVariant)
                               .pixmap(20, 20));
        t.text.bodyMedium.withWeight(600).withColor(t.scheme.onSurface).applyTo(m_titulo);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(m_subtitulo);
        update();
    }

    QLabel *m_radio;
    QLabel *m_titulo;
    QLabel *m_subtitulo;
};

// Takes the payment and the options by value, so the coroutine's frame owns them while it is
// suspended. The lambda in registrarNuevo can then be an ordinary function that forwards its
// captures, and nothing in the running send depends on that closure staying alive.
QCoro::Task<IssueResult<Pago>> registrarEn(PagosController *controller, const QObject *owner, PagoRegistro pago,
                                           RegistroUnaVez como)
{
    QCoro::Task<IssueResult<Pago>> envio = controller->registrarPagoUnaVez(owner, std::move(pago), std::move(como));
    co_return co_await std::move(envio);
}

// Same arrangement as registrarEn, for the confirmation: the controller pointer and the id live in
// this coroutine's frame rather than in a lambda's captures.
QCoro::Task<IssueResult<Pago>> confirmarEn(PagosController *controller, qint64 idPago)
{
    QCoro::Task<IssueResult<Pago>> envio = controller->confirmarPago(idPago);
    co_return co_await std::move(envio);
}

} // namespace

// Numbered when there are several; opening any shows them all.
FinanzasAdjuntoEntry RegistrarPagoSheet::entradaVoucher(const QList<RegistrarPagoVoucherLocal> &vouchers, int i,
                                                        const QPointer<RegistrarPagoSheet> &self)
{
    FinanzasAdjuntoEntry e;
    // With three vouchers, index 1 is shown as "2. " followed by its name; a single voucher keeps
    // its bare name. The callers rebuild the whole list on every refresh, so the numbers close up
    // after a removal.
    e.nombre = vouchers.size() > 1 ? QStringLiteral("%1. %2").arg(i + 1).arg(vouchers.at(i).nombre) : vouchers.at(i).nombre;
    // The thumbnail is left unset when there are no bytes, so the field sees an absent image
    // rather than an empty one.
    if (!vouchers.at(i).miniaturaPng.isEmpty())
        e.thumbnailBytes = vouchers.at(i).miniaturaPng;
    // The entry can outlive the sheet, so it holds a QPointer and does nothing once the sheet has
    // been destroyed.
    e.onOpen = [self] {
        if (self)
            startDetached(self->abrirVouchersConsulta(), kLogTag);
    };
    return e;
}

// --- Sections ---

QWidget *RegistrarPagoSheet::construirCabecera(QWidget *page)
{
    auto *box = new QWidget(page);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    const QList<GastoPendiente> &gastos = m_form.gastos();
    // One expense shows its own short description, any other number shows a count. The label is
    // kept as a member, so its text can be changed later without rebuilding the header.
    m_headerTitulo = texto(gastos.size() == 1 ? gastos.first().descripcionCorta()
                                              : QStringLiteral("%1 gastos seleccionados").arg(gastos.size()),
                           box, false, 700);
    m_headerTitulo->setObjectName(QStringLiteral("pagoCabeceraTitulo"));
    m_headerTitulo->setAlignment(Qt::AlignHCenter);
    col->addWidget(m_headerTitulo);
    auto *fila = new QHBoxLayout;
    fila->addStretch(1);
    auto *icono = new QLabel(box);
    followKorvanTheme(icono, [icono] {
        icono->setPixmap(MaterialIcons::icon(QStringLiteral("work_outline"), KorvanTheme::of(icono).scheme.onSurfaceVariant)
                             .pixmap(16, 16));
    });
    fila->addWidget(icono);
    const QString resumen = ejecutoraResumen(gastos);
    m_headerEjecutora = texto(QStringLiteral("Ejecutora: ") + (resumen.isEmpty() ? QStringLiteral("—") : resumen), box,
                              true, 600);
    m_headerEjecutora->setWordWrap(false);
    // QLabel guesses the text format by default and could read a name that resembles markup as
    // rich text. Plain text shows the executor names exactly as stored.
    m_headerEjecutora->setTextFormat(Qt::PlainText);
    fila->addWidget(m_headerEjecutora);
    fila->addStretch(1);
    col->addLayout(fila);
    return KorvanPanels::serviciosGlassCard(page, box, QMargins(14, 12, 14, 12), 18, false,
                                            KorvanTheme::of(page).scheme.primary);
}

// Shows the economic classification in one of three ways. A missing id on any expense takes
// precedence and shows the warning. Several distinct ids give one line per id, and a single shared
// id gives a read-only selector. For example, ids 5, 5 and 7 produce two lines, while 5 and 5
// produce the selector. With no expenses the section body stays empty.
QWidget *RegistrarPagoSheet::construirClasificacion(QWidget *page)
{
    auto *box = new QWidget(page);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    const QList<GastoPendiente> &gastos = m_form.gastos();
    const bool sinRubro = std::any_of(gastos.cbegin(), gastos.cend(), [](const GastoPendiente &g) { return !g.idEconomico; });
    QList<qint64> ids;
    // Collects distinct ids in the order of the expenses. The test is whether the optional holds a
    // value, so an id of 0 would count as a classification.
    for (const GastoPendiente &g : gastos)
        if (g.idEconomico && !ids.contains(*g.idEconomico))
            ids << *g.idEconomico;
    if (sinRubro) {
        auto *fila = new QHBoxLayout;
        auto *icono = new QLabel(box);
        auto *aviso = texto(QStringLiteral("Uno o más gastos no tienen clasificación económica. Completala en Gastos antes "
                                           "de pagar."),
                            box);
        aviso->setObjectName(QStringLiteral("pagoSinRubro"));
        followKorvanTheme(aviso, [icono, aviso] {
            const KorvanThemeData t = KorvanTheme::of(aviso);
            icono->setPixmap(MaterialIcons::icon(QStringLiteral("warning_amber_rounded"), t.scheme.error).pixmap(18, 18));
            t.text.bodyMedium.withColor(t.scheme.error).applyTo(aviso);
        });
        fila->addWidget(icono, 0, Qt::AlignTop);
        fila->addWidget(aviso, 1);
        col->addLayout(fila);
    } else if (ids.size() > 1) {
        for (const qint64 id : std::as_const(ids)) {
            // The search always succeeds, because each id was taken from this same list; that is
            // what makes dereferencing the iterator below valid. The text comes from the first
            // expense with that id.
            const auto g = std::find_if(gastos.cbegin(), gastos.cend(),
                                        [id](const GastoPendiente &x) { return x.idEconomico == id; });
            auto *fila = new QHBoxLayout;
            auto *icono = new QLabel(box);
            followKorvanTheme(icono, [icono] {
                icono->setPixmap(MaterialIcons::icon(QStringLiteral("label_outline"), KorvanTheme::of(icono).scheme.primary)
                                     .pixmap(16, 16));
            });
            fila->addWidget(icono, 0, Qt::AlignTop);
            fila->addWidget(texto(rubroTexto(*g), box), 1);
            col->addLayout(fila);
        }
    } else if (!ids.isEmpty()) {
        // The first expense can stand for the rest: this branch is reached only when every expense
        // has an id and all the ids are equal. A non-empty id list also proves that the expense
        // list is not empty.
        const GastoPendiente &g = gastos.first();
        EconomicoItem item;
        item.idEconomico = ids.first();
        item.generica = g.economicoGenerica.value_or(QString());
        item.especifica = g.economicoEspecifica.value_or(QString());
        // The selector needs the economicos dependency. Without it the same classification is
        // shown as plain text, so the section works either way.
        if (m_deps.economicos) {
            SelectorEconomicoInputs in;
            in.origen = QStringLiteral("operativo");
            in.label = QStringLiteral("Categoría del gasto");
            in.readOnly = true;
            in.readOnlyValue = item;
            in.onChanged = [](const std::optional<EconomicoItem> &) {};
            col->addWidget(new SelectorEconomicoWidget(*m_deps.economicos, in, box));
        } else {
            const QString r = rubroTexto(g);
            col->addWidget(texto(r.isEmpty() ? QStringLiteral("—") : r, box));
        }
    }
    m_clasificacion = box;
    return FinanzasSheetTheme::groupedSection(page, box, QStringLiteral("category"), QStringLiteral("Concepto económico"));
}

QWidget *RegistrarPagoSheet::construirFechaYComprobantes(QWidget *page)
{
    auto *box = new QWidget(page);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    col->addWidget(texto(QStringLiteral("Fecha del pago"), box, true));
    m_fecha = new QPushButton(box);
    m_fecha->setObjectName(QStringLiteral("pagoFecha"));
    setKorvanStyleVariant(m_fecha, KorvanStyleVariant::outlinedButton);
    followKorvanTheme(m_fecha, [this] {
        m_fecha->setIcon(MaterialIcons::icon(QStringLiteral("event"), KorvanTheme::of(m_fecha).scheme.primary));
    });
    // The picker is a coroutine and a slot cannot await it, so it is started detached. elegirFecha
    // checks for itself whether the form is blocked and whether the sheet still exists.
    connect(m_fecha, &QPushButton::clicked, this, [this] { startDetached(elegirFecha(), kLogTag); });
    col->addWidget(m_fecha);

    m_referencia = new QLineEdit(box);
    m_referencia->setObjectName(QStringLiteral("pagoReferencia"));
    m_referencia->setMaxLength(200);
    m_referencia->setPlaceholderText(QStringLiteral("Nº operación, cheque, etc."));
    m_referencia->setText(m_form.referencia());
    m_referenciaTitulo = texto(QStringLiteral("Referencia (opcional)"), box, true);
    col->addWidget(m_referenciaTitulo);
    col->addWidget(m_referencia);
    // textEdited is emitted for typing but not for setText. refrescarComprobantes can therefore
    // copy the form's value into the field without that write coming back here as a user edit.
    connect(m_referencia, &QLineEdit::textEdited, this, [this](const QString &t) { m_form.setReferencia(t); });

    // The one-expense voucher question.
    m_requiereBox = new QWidget(box);
    auto *rq = new QVBoxLayout(m_requiereBox);
    rq->setContentsMargins(0, 0, 0, 0);
    rq->addWidget(texto(QStringLiteral("¿Se sustenta con un comprobante fiscal?"), m_requiereBox, true, 600));
    auto *seg = new QHBoxLayout;
    seg->setSpacing(0);
    // A QButtonGroup is exclusive by default, so checking one segment unchecks the other.
    // refrescarComprobantes still sets both from the form, which remains the source of the answer.
    auto *grupo = new QButtonGroup(m_requiereBox);
    m_conComprobante = new QPushButton(QStringLiteral("Con comprobante"), m_requiereBox);
    m_conComprobante->setToolTip(QStringLiteral("Requiere un comprobante fiscal tras el pago."));
    m_sinComprobante = new QPushButton(QStringLiteral("Sin comprobante"), m_requiereBox);
    m_sinComprobante->setToolTip(QStringLiteral("No se requiere un comprobante fiscal para este gasto."));
    for (QPushButton *b : {m_conComprobante, m_sinComprobante}) {
        b->setCheckable(true);
        setKorvanStyleVariant(b, KorvanStyleVariant::segment);
        grupo->addButton(b);
        seg->addWidget(b, 1);
    }
    setKorvanSegmentPosition(m_conComprobante, "first");
    setKorvanSegmentPosition(m_sinComprobante, "last");
    rq->addLayout(seg);
    // For a single expense the supplier field sits under the question itself. The field is
    // registered in m_proveedorFields, and refrescarComprobantes shows it while the answer is
    // without voucher.
    if (m_form.unGasto())
        rq->addWidget(construirProveedor(m_form.gastos().first().idGasto, m_requiereBox));
    col->addWidget(m_requiereBox);
    m_requiereBox->setVisible(m_form.unGasto());
    for (QPushButton *b : {m_conComprobante, m_sinComprobante}) {
        const bool con = b == m_conComprobante;
        // The answer goes into the form first and the screen is redrawn from it. Suppliers are
        // requested only after choosing no voucher, since that is when the supplier field becomes
        // visible. The guard also ensures that the first expense used below is the sheet's single
        // one.
        connect(b, &QPushButton::clicked, this, [this, con] {
            if (m_form.interaccionBloqueada() || !m_form.unGasto())
                return;
            m_form.setRequiereComprobante(m_form.gastos().first().idGasto, con);
            refrescar();
            if (!con)
                pedirProveedores({m_form.gastos().first().idGasto});
        });
    }

    FinanzasAdjuntoFieldConfig config;
    config.label = QStringLiteral("Voucher");
    // The field starts with just a label. Its entries, the pick action and the editable state
    // arrive with each refrescarComprobantes, which replaces the whole configuration.
    m_voucherField = new FinanzasAdjuntoField(config, box);
    m_voucherField->setObjectName(QStringLiteral("pagoVoucherField"));
    col->addWidget(m_voucherField);
    return FinanzasSheetTheme::groupedSection(page, box, QStringLiteral("receipt_long"),
                                              QStringLiteral("Fecha y comprobantes"));
}

// Builds the voucher choices for payments of several expenses: the four mode cards, then the
// free-grouping plan with its button, its note and an empty container for the plan cards.
// Everything is created even for one expense and merely hidden, so the refresh code finds its
// widgets in place.
QWidget *RegistrarPagoSheet::construirModos(QWidget *page)
{
    m_modos = new QWidget(page);
    auto *col = new QVBoxLayout(m_modos);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(texto(QStringLiteral("Comprobantes fiscales"), m_modos, false, 600));
    for (int i = 0; i < 4; ++i) {
        auto *card = new OpcionCard(QString::fromUtf8(kModos[i][1]), QString::fromUtf8(kModos[i][2]), m_modos);
        card->setObjectName(QStringLiteral("modo_") + QString::fromLatin1(kModos[i][0]));
        m_modoCards.insert(i, card);
        connect(card, &QPushButton::clicked, this, [this, i] {
            if (m_form.interaccionBloqueada()) {
                // The click has already flipped this card's check mark before the handler runs.
                // Redrawing from the form puts it back, so a blocked click leaves no trace on
                // screen.
                refrescar();
                return;
            }
            // The form applies the mode and reports whether the grouping dialog has to open. The
            // redraw that follows also rechecks the current card, which a click on it would
            // otherwise have left unchecked.
            const bool abrir = m_form.aplicarSegCompMulti(static_cast<RegistrarPagoSegComp>(i));
            refrescar();
            if (static_cast<RegistrarPagoSegComp>(i) == RegistrarPagoSegComp::sinComprobante) {
                QList<qint64> ids;
                for (const GastoPendiente &g : m_form.gastos())
                    ids << g.idGasto;
                // With no vouchers at all every line may name a supplier, so the suggestions are
                // requested for all the expenses at once.
                pedirProveedores(ids);
            }
            if (abrir) {
                const QPointer<RegistrarPagoSheet> self(this);
                // The zero timer opens the dialog from the event loop, after this click handler
                // has returned. The sheet may be destroyed in between, hence the pointer check.
                QTimer::singleShot(0, this, [self] {
                    if (self)
                        startDetached(self->abrirModalAgrupacionLibre(), kLogTag);
                });
            }
        });
        col->addWidget(card);
    }
    // Without a plan an outlined button configures it; with one, a heading
    // with a text button beside it edits it.
    auto *planFila = new QHBoxLayout;
    planFila->setContentsMargins(0, 0, 0, 0);
    m_planTitulo = texto(QStringLiteral("Plan de comprobantes"), m_modos, false, 600);
    m_planTitulo->setWordWrap(false);
    planFila->addWidget(m_planTitulo, 1);
    m_planButton = new QPushButton(QStringLiteral("Configurar comprobantes"), m_modos);
    m_planButton->setObjectName(QStringLiteral("pagoPlanButton"));
    setKorvanStyleVariant(m_planButton, KorvanStyleVariant::outlinedButton);
    connect(m_planButton, &QPushButton::clicked, this, [this] { startDetached(abrirModalAgrupacionLibre(), kLogTag); });
    followKorvanTheme(m_planButton, [this] { pintarIconoPlan(m_planButton); });
    planFila->addWidget(m_planButton, 0);
    col->addLayout(planFila);
    m_planResumen = texto(QStringLiteral("Los datos fiscales se registran en Comprobantes, una rendición por cada bloque."),
                          m_modos, true);
    col->addWidget(m_planResumen);
    auto *cards = new QWidget(m_modos);
    // colocarPlanEnTarjetas looks this container up by its object name and then uses its layout,
    // so the name and the layout must both stay in place.
    cards->setObjectName(QStringLiteral("pagoPlanCards"));
    auto *cl = new QVBoxLayout(cards);
    cl->setContentsMargins(0, 0, 0, 0);
    col->addWidget(cards);
    m_modos->setVisible(!m_form.unGasto());
    return m_modos;
}

// Builds the footer for one of three situations. A new payment, or a stored one opened from
// pagados, gets the register footer; a stored draft opened from elsewhere gets a lone save button,
// so confirming is not offered there. Stored payments additionally get a plain close button.
// refrescarPie later decides which of these are visible and enabled.
QWidget *RegistrarPagoSheet::construirPie(QWidget *page)
{
    auto *pie = new QWidget(page);
    pie->setObjectName(QStringLiteral("pagoPie"));
    auto *col = new QVBoxLayout(pie);
    col->setContentsMargins(0, 0, 0, 0);
    m_incierto = texto(QString(), pie);
    m_incierto->setObjectName(QStringLiteral("pagoIncierto"));
    col->addWidget(m_incierto);
    m_comprobar = new QPushButton(QStringLiteral("Comprobar de nuevo"), pie);
    m_comprobar->setObjectName(QStringLiteral("pagoComprobar"));
    setKorvanStyleVariant(m_comprobar, KorvanStyleVariant::textButton);
    col->addWidget(m_comprobar, 0, Qt::AlignRight);
    connect(m_comprobar, &QPushButton::clicked, this, [this] { startDetached(comprobarDeNuevo(), kLogTag); });
    // The choice between updating and creating depends on whether the sheet was opened with a
    // stored group. Both flows check the blocked and uncertain states again before doing anything.
    const auto guardar = [this] {
        if (m_args.entrada.grupo)
            startDetached(guardarCambiosBorradorEdicion(), kLogTag);
        else
            startDetached(guardarBorradorNuevo(), kLogTag);
    };
    // Closing is ignored while a save or a confirmation is running, so the sheet is not dismissed
    // by its own button in the middle of a write.
    const auto cerrar = [this] {
        if (!m_ocupado)
            emit cerrado();
    };
    const bool edicion = m_args.entrada.grupo.has_value();
    if (!edicion || m_args.entrada.contexto == RegistrarPagoSheetContexto::pagados) {
        m_pieRegistro = FinanzasSheetTheme::registroSheetActionFooter(
            pie, false, false, edicion, cerrar, [this] { startDetached(confirmarBorradorDesdeEdicion(), kLogTag); },
            guardar, false);
        col->addWidget(m_pieRegistro);
    } else {
        // The button is created without an action, which leaves it inactive until refrescarPie
        // attaches one.
        m_pieGuardar = moduleMasterSheetSaveButton(pie, false, nullptr);
        m_pieGuardar->setObjectName(QStringLiteral("pagoGuardar"));
        col->addWidget(m_pieGuardar);
    }
    if (edicion) {
        m_pieCerrar = new QPushButton(QStringLiteral("Cerrar"), pie);
        m_pieCerrar->setObjectName(QStringLiteral("pagoCerrar"));
        applySheetFooterPlainTextButtonStyle(m_pieCerrar);
        connect(m_pieCerrar, &QPushButton::clicked, this, cerrar);
        col->addWidget(m_pieCerrar, 0, Qt::AlignHCenter);
    }
    // Permissions can change while the sheet is open. Redrawing the footer is enough, because
    // puedeConfirmarDerecho reads them afresh on each call.
    if (m_deps.permisos)
        connect(m_deps.permisos, &PermissionsNotifier::changed, this, [this] { refrescarPie(); });
    return pie;
}

bool RegistrarPagoSheet::puedeConfirmarDerecho() const
{
    // Denied until the permissions are loaded.
    return m_deps.permisos && m_deps.permisos->permissions().puedeConfirmar;
}

// Hides from callers which footer was built: the lone save button first, then the register
// footer's draft or new button depending on whether a group exists. Returns null before a footer
// has been built.
QPushButton *RegistrarPagoSheet::guardarButton() const
{
    if (m_pieGuardar)
        return m_pieGuardar;
    if (!m_pieRegistro)
        return nullptr;
    return m_args.entrada.grupo ? m_pieRegistro->draftSaveButton() : m_pieRegistro->newSaveButton();
}

// Non-null only for a stored payment with the register footer, that is, one opened from pagados.
// Callers must handle null in the other cases.
QPushButton *RegistrarPagoSheet::confirmarButton() const
{
    return m_pieRegistro && m_args.entrada.grupo ? m_pieRegistro->confirmButton() : nullptr;
}

// Prefers the separate close button, which exists for stored payments, and falls back to the
// register footer's cancel button for new ones.
QPushButton *RegistrarPagoSheet::cancelarButton() const
{
    if (m_pieCerrar)
        return m_pieCerrar;
    return m_pieRegistro ? m_pieRegistro->cancelButton() : nullptr;
}

// Recomputes the footer from the form, the busy flags and the uncertainty state, and keeps no
// state of its own. It has to run after any of them changes. While an outcome is uncertain neither
// saving nor confirming is enabled, so the same payment cannot be sent again from here.
void RegistrarPagoSheet::refrescarPie()
{
    // A refresh may arrive before the footer exists; the widgets used further down are created
    // together with it.
    if (!m_pieRegistro && !m_pieGuardar)
        return;
    const bool campos = m_form.camposOperacionHabilitados();
    const bool ocupado = m_form.interaccionBloqueada() && m_ocupado;
    const bool habilitado = campos && !ocupado && m_incertidumbre == Incierto::ninguno;
    const Decimal total = m_form.totalAplicado();
    const bool edicion = m_args.entrada.grupo.has_value();
    // A new payment may be saved from the first cent; a stored draft needs more than one.
    const bool montoSuficiente = edicion ? total > kUnCentavo : total > Decimal();
    if (m_pieRegistro) {
        FinanzasRegistroFooterState estado = m_pieRegistro->state();
        estado.saving = m_guardandoFlag;
        estado.confirming = m_confirmandoFlag;
        estado.canSave = habilitado && montoSuficiente;
        // Confirming adds the user's permission to the saving conditions and always uses the
        // stricter amount limit. confirmarBorradorDesdeEdicion repeats both checks, so this flag
        // is not the only barrier.
        estado.canConfirm = habilitado && total > kUnCentavo && puedeConfirmarDerecho();
        if (!edicion) {
            // When some expense already has an earlier partial payment, the action reads as
            // registering payments instead of saving a draft. Only the labels change; the click
            // runs the same flow.
            const bool parcial = m_form.hayPagoParcialPrevioEnGastos();
            m_pieRegistro->newSaveButton()->setLabel(parcial ? QStringLiteral("Registrar pagos")
                                                             : QStringLiteral("Guardar borrador"));
            m_pieRegistro->newSaveButton()->setLoadingLabel(parcial ? QStringLiteral("Registrando pagos…")
                                                                    : QStringLiteral("Guardando…"));
        }
        m_pieRegistro->setState(estado);
        // For a stored payment whose fields are closed the register footer disappears and the
        // plain close button below takes its place, so the user always keeps a way out.
        m_pieRegistro->setVisible(!edicion || campos);
    }
    if (m_pieGuardar) {
        m_pieGuardar->setBusy(m_guardandoFlag);
        // Without an action the button is inactive.
        m_pieGuardar->setAction(habilitado && montoSuficiente ? std::function<void()>([this] {
            startDetached(guardarCambiosBorradorEdicion(), kLogTag);
        })
                                                              : std::function<void()>());
        m_pieGuardar->setVisible(campos);
    }
    if (m_pieCerrar)
        m_pieCerrar->setVisible(!campos);
    m_incierto->setVisible(m_incertidumbre != Incierto::ninguno && !m_incierto->text().isEmpty());
    // Looking again is offered only when the controller supplied a function for it. During the
    // first automatic search the uncertainty is already set but that function may still be empty,
    // and the busy flag hides the button as well.
    m_comprobar->setVisible(m_incertidumbre != Incierto::ninguno && m_comprobarOtraVez && !ocupado);
}

// Copies the form's state into the date, reference, supplier, voucher and mode widgets. Data flows
// one way here: handlers change the form and then call refrescar, so a value set on a widget alone
// would be overwritten at the next refresh.
void RegistrarPagoSheet::refrescarComprobantes()
{
    const bool bloqueado = m_form.interaccionBloqueada();
    const bool habilitados = m_form.camposOperacionHabilitados();
    m_fecha->setText(m_form.fechaPago() ? m_form.fechaPagoTexto() : QStringLiteral("Elige la fecha"));
    m_fecha->setEnabled(!bloqueado);
    m_referencia->setReadOnly(!habilitados);
    m_referencia->setEnabled(!(bloqueado && m_ocupado));
    // The text is replaced only when it differs, because setText moves the cursor to the end and
    // would disturb someone typing in the middle of the reference.
    if (m_referencia->text() != m_form.referencia())
        m_referencia->setText(m_form.referencia());

    if (m_form.unGasto()) {
        const GastoPendiente &g = m_form.gastos().first();
        // An expense fixed as having no voucher overrides whatever the form holds for it: the
        // segments show no voucher and cannot be changed.
        const bool fijo = RegistrarPagoForm::comprobanteFijadoSin(g);
        const bool con = !fijo && m_form.requiereComprobante(g.idGasto);
        m_conComprobante->setChecked(con);
        m_sinComprobante->setChecked(!con);
        m_conComprobante->setEnabled(!bloqueado && !fijo);
        m_sinComprobante->setEnabled(!bloqueado && !fijo);
    }

    // Supplier of each line without voucher.
    for (const GastoPendiente &g : m_form.gastos()) {
        ProveedorAutocompleteVarios *campo = m_proveedorFields.value(g.idGasto);
        if (!campo)
            continue;
        // The supplier field appears when the line has no voucher and suppliers are handled per
        // line. That means a single expense, or the per-expense mode without free grouping. Under
        // free grouping the field stays hidden even on lines without voucher.
        const bool sin = RegistrarPagoForm::comprobanteFijadoSin(g) || !m_form.requiereComprobante(g.idGasto);
        const bool porLinea = m_form.unGasto() || (m_form.comprobantePorGasto() && !m_form.agrupacionLibre());
        campo->setVisible(sin && porLinea);
        ProveedorAutocompleteVarios::Estado e;
        e.elegido = m_form.proveedorElegido(g.idGasto);
        e.sugeridos = m_sugerencias.value(g.idGasto);
        e.catalogo = m_catalogo;
        e.cargandoCatalogo = m_cargandoCatalogo;
        e.cargandoSugeridos = m_cargandoSugerencias.contains(g.idGasto);
        // The field is disabled during saving and confirming and while the operation's fields are
        // closed. Loading states are passed separately, so a slow catalogue does not by itself
        // disable the field.
        e.deshabilitado = m_guardandoFlag || m_confirmandoFlag || !habilitados;
        campo->setEstado(e);
    }

    // Vouchers.
    FinanzasAdjuntoFieldConfig config;
    config.label = QStringLiteral("Voucher");
    const QList<RegistrarPagoVoucherLocal> &vouchers = m_form.vouchers();
    if (vouchers.size() > 1)
        config.hint = QStringLiteral("Varios comprobantes en este pago");
    config.busy = m_subiendoVoucher;
    config.editable = habilitados;
    config.showPicker = true;
    config.allowImages = true;
    const QPointer<RegistrarPagoSheet> self(this);
    config.onPick = [self]() -> QCoro::Task<void> {
        // The callback must return a task even when the sheet is gone. The small captureless
        // coroutine is invoked at once and gives one that finishes without doing anything.
        if (!self)
            return []() -> QCoro::Task<void> { co_return; }();
        return self->pickFileVoucher();
    };
    for (int i = 0; i < vouchers.size(); ++i) {
        FinanzasAdjuntoEntry e = entradaVoucher(vouchers, i, self);
        // The removal captures the voucher's position, not its identity. That holds because the
        // entries are rebuilt after each change to the list; altering the vouchers without calling
        // refrescar would leave later entries pointing one place off.
        if (habilitados)
            e.onRemove = [self, i] {
                if (!self || self->m_form.interaccionBloqueada())
                    return;
                self->m_form.quitarVoucher(i);
                self->refrescar();
            };
        config.entries.append(e);
    }
    m_voucherField->setConfig(config);

    // Voucher modes.
    if (!m_form.unGasto()) {
        const int actual = int(m_form.segCompMultiActual());
        for (auto it = m_modoCards.cbegin(); it != m_modoCards.cend(); ++it) {
            it.value()->setChecked(it.key() == actual);
            // While interaction is blocked the current card stays enabled and the others do not. A
            // click on it is harmless, since its handler sees the block and merely redraws.
            it.value()->setEnabled(!bloqueado || it.key() == actual);
        }
        // The per-expense switch, only while each expense decides.
        const bool porGasto = m_form.comprobantePorGasto() && !m_form.agrupacionLibre();
        for (const GastoPendiente &g : m_form.gastos()) {
            QCheckBox *exige = m_exige.value(g.idGasto);
            if (!exige)
                continue;
            const bool fijo = RegistrarPagoForm::comprobanteFijadoSin(g);
            exige->setVisible(porGasto);
            exige->setChecked(!fijo && m_form.requiereComprobante(g.idGasto));
            exige->setEnabled(!bloqueado && !fijo);
        }
        const bool libre = m_form.agrupacionLibre();
        const bool conPlan = m_form.planAgrupacionLibreConFilas();
        m_planButton->setVisible(libre);
        // Restyled only when the look changes: a new variant polishes the button again.
        if (m_planButton->property("conPlan") != QVariant(conPlan)) {
            m_planButton->setProperty("conPlan", conPlan);
            m_planButton->setText(conPlan ? QStringLiteral("Editar asignación") : QStringLiteral("Configurar comprobantes"));
            setKorvanStyleVariant(m_planButton, conPlan ? KorvanStyleVariant::textButton : KorvanStyleVariant::outlinedButton);
            pintarIconoPlan(m_planButton);
        }
        m_planTitulo->setVisible(conPlan);
        m_planButton->setEnabled(!bloqueado);
        m_planResumen->setVisible(conPlan);
        // The optional groups are dereferenced only when the form reports a plan with rows;
        // otherwise an empty list is used, which also clears the cards left from a previous plan.
        const QList<ComprobanteGrupoAgrupacion> plan =
            conPlan ? *m_form.gruposAgrupacionLibre() : QList<ComprobanteGrupoAgrupacion>();
        // Rebuilding moves the amount rows between parents, so it happens only when the plan
        // itself changed. Typing an amount leaves the cards alone and just updates their subtotals
        // below.
        if (plan != m_planEnTarjetas)
            colocarPlanEnTarjetas(plan);
        // The amounts are typed in the rows inside the cards.
        m_filasPlano->setVisible(!conPlan);
        for (ComprobanteGrupoResumenCard *card : std::as_const(m_planTarjetas))
            card->refrescarSubtotal();
    }
}

// Moves the expense rows into one card per voucher group. The rows are shared widgets created
// once, not copies, so their typed amounts and connections survive the move. An empty plan leaves
// every row in the flat list and no cards.
void RegistrarPagoSheet::colocarPlanEnTarjetas(const QList<ComprobanteGrupoAgrupacion> &plan)
{
    // Every row goes home first, in the expenses' order, so the old cards
    // leave holding none of them.
    QLayout *plano = m_filasPlano->layout();
    for (const GastoPendiente &g : m_form.gastos())
        if (QWidget *fila = m_filasGasto.value(g.idGasto)) {
            // Adding the row to this layout also changes its parent. Deleting a QWidget deletes
            // its children, so a row still inside an old card when the cards are deleted below
            // would be destroyed while m_filasGasto kept pointing to it.
            plano->addWidget(fila);
            // Qt hides a widget when its parent changes, so the row is shown again explicitly.
            fila->show();
        }
    qDeleteAll(m_planTarjetas);
    m_planTarjetas.clear();
    // Remembers the plan these cards represent. refrescarComprobantes compares against it to
    // decide whether to rebuild, so it must be updated together with the cards.
    m_planEnTarjetas = plan;
    auto *cards = m_modos->findChild<QWidget *>(QStringLiteral("pagoPlanCards"));
    const RegistrarPagoForm *form = &m_form;
    // The cards read amounts through this function on demand instead of keeping copies, which is
    // how refrescarSubtotal sees new values. It points into the sheet's form and must not be
    // called after the sheet is gone.
    auto monto = [form](qint64 id) { return form->montoGastoParaAgrupacion(id); };
    for (const ComprobanteGrupoAgrupacion &g : plan) {
        QList<QWidget *> filas;
        QSet<qint64> puestos;
        for (const qint64 id : g.idsGasto)
            // An id of no expense of the sheet has no row; one row cannot sit in two cards.
            if (QWidget *fila = m_filasGasto.value(id); fila && !puestos.contains(id)) {
                filas << fila;
                puestos.insert(id);
            }
        auto *card = new ComprobanteGrupoResumenCard(g, m_form.gastos(), monto, filas, cards);
        card->setObjectName(QStringLiteral("grupo-%1").arg(g.grupo));
        cards->layout()->addWidget(card);
        card->show();
        m_planTarjetas << card;
    }
}

// --- Read-only view ---

void RegistrarPagoSheet::refrescarLectura()
{
    QLayout *cuerpo = m_lecturaCuerpo->layout();
    // takeAt hands the layout item over to the caller, so both the item and its widget are
    // deleted. For an item without a widget, deleting the null pointer has no effect. The loop
    // ends when takeAt returns null on an empty layout.
    while (QLayoutItem *item = cuerpo->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *host = m_lecturaCuerpo;
    const QString moneda = m_form.monedaConsulta();
    const QList<GastoPendiente> &gastos = m_form.gastos();
    const QString fecha = m_form.fechaPago() ? formatAppDate(*m_form.fechaPago()) : QStringLiteral("—");
    const QString resumen = ejecutoraResumen(gastos);
    auto seccion = [&](QWidget *hijo, const char *icono, const QString &titulo) {
        cuerpo->addWidget(FinanzasSheetTheme::groupedSection(host, hijo, QString::fromLatin1(icono), titulo));
    };
    // Creates a section body, returns the widget and stores its layout in the reference argument.
    // The same variable l is reused for every section, so rows must be added before the next call
    // to columna.
    auto columna = [host](QVBoxLayout *&l) {
        auto *w = new QWidget(host);
        l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(4);
        return w;
    };

    // Header: the chip, the title and the date.
    auto *cabecera = new QWidget(host);
    auto *cl = new QVBoxLayout(cabecera);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->addWidget(FinanzasSheetTheme::compactChoiceChip(host, QStringLiteral("check_circle"), QStringLiteral("Confirmado"),
                                                        {}, true),
                  0, Qt::AlignLeft);
    auto *fila = new QHBoxLayout;
    auto *titulos = new QVBoxLayout;
    titulos->addWidget(texto(gastos.size() == 1 ? gastos.first().descripcionCorta()
                                                : QStringLiteral("%1 gastos en esta operación").arg(gastos.size()),
                             cabecera, false, 600));
    titulos->addWidget(texto(QStringLiteral("Ejecutora: ") + (resumen.isEmpty() ? QStringLiteral("—") : resumen), cabecera, true));
    fila->addLayout(titulos, 1);
    fila->addWidget(texto(fecha, cabecera, true), 0, Qt::AlignTop);
    cl->addLayout(fila);
    cuerpo->addWidget(cabecera);

    QVBoxLayout *l = nullptr;
    QWidget *operacion = columna(l);
    const Decimal total = m_form.totalAplicado();
    // The applied total is preferred. When it does not exceed kUnCentavo, the amount of the stored
    // payment is shown instead, and zero if there is no stored payment either.
    const Decimal monto = total > kUnCentavo ? total : (m_args.entrada.grupo ? m_args.entrada.grupo->pago.monto : Decimal());
    l->addWidget(FinanzasSheetTheme::detalleConsultaFila(host, QStringLiteral("Monto"), formatAppCurrency(monto, moneda), true));
    l->addWidget(FinanzasSheetTheme::detalleConsultaFila(host, QStringLiteral("Medio de pago"), m_form.labelMedioPagoConsulta()));
    l->addWidget(FinanzasSheetTheme::detalleConsultaFila(host, m_form.etiquetaCuentaConsulta(), m_form.labelCuentaConsulta(),
                                                         false, true));
    // An absent commission omits the row entirely, while a commission that is present is shown
    // whatever its value.
    if (const std::optional<Decimal> c = m_form.comisionConsulta())
        l->addWidget(FinanzasSheetTheme::detalleConsultaFila(host, QStringLiteral("Comisión bancaria"), formatAppCurrency(*c, moneda)));
    seccion(operacion, "account_balance_wallet", QStringLiteral("Operación"));

    QWidget *fechaRef = columna(l);
    l->addWidget(FinanzasSheetTheme::detalleConsultaFila(host, QStringLiteral("Fecha del pago"), fecha));
    if (!m_form.referencia().trimmed().isEmpty())
        l->addWidget(FinanzasSheetTheme::detalleConsultaFila(host, QStringLiteral("Referencia"), m_form.referencia().trimmed(),
                                                             false, true));
    seccion(fechaRef, "receipt", QStringLiteral("Fecha y referencia"));

    QWidget *concepto = columna(l);
    const QList<std::pair<QString, QString>> rubros = m_form.rubrosConsulta();
    if (rubros.isEmpty())
        l->addWidget(texto(QStringLiteral("—"), concepto, true));
    // An entry with an empty label is written as plain text across the width; a labelled one
    // becomes a label and value row.
    for (const auto &[etiqueta, valor] : rubros) {
        if (etiqueta.isEmpty())
            l->addWidget(texto(valor, concepto, true));
        else
            l->addWidget(FinanzasSheetTheme::detalleConsultaFila(host, etiqueta, valor, false, true));
    }
    seccion(concepto, "category", QStringLiteral("Concepto económico"));

    QWidget *desglose = columna(l);
    for (const GastoPendiente &g : gastos) {
        l->addWidget(FinanzasSheetTheme::detalleConsultaFila(host, RegistrarPagoForm::textoExpedienteConsulta(g),
                                                             formatAppCurrency(m_form.montoAplicadoEnEstePago(g.idGasto), moneda),
                                                             true));
        const QString d = g.descripcion.value_or(QString()).trimmed();
        l->addWidget(texto(d.isEmpty() ? QStringLiteral("Gasto #%1").arg(g.idGasto) : d, desglose, true, 600));
        if (const std::optional<QString> tercero = g.terceroLabel())
            l->addWidget(texto(*tercero, desglose, true, 600));
        // Uses the same two conditions as the editable form, so a line fixed without voucher is
        // described the same way in both views.
        if (!m_form.requiereComprobante(g.idGasto) || RegistrarPagoForm::comprobanteFijadoSin(g))
            l->addWidget(texto(QStringLiteral("Sin comprobante fiscal"), desglose, true, 600));
    }
    seccion(desglose, "list", gastos.size() == 1 ? QStringLiteral("Gasto") : QStringLiteral("Desglose por gasto"));

    const QList<RegistrarPagoVoucherLocal> &vouchers = m_form.vouchers();
    FinanzasAdjuntoFieldConfig config;
    // Without the picker, the editable flag or removal callbacks, the entries can just be opened.
    config.busy = false;
    config.editable = false;
    config.showPicker = false;
    const QPointer<RegistrarPagoSheet> self(this);
    for (int i = 0; i < vouchers.size(); ++i) {
        config.entries.append(entradaVoucher(vouchers, i, self));
    }
    auto *adjuntos = new FinanzasAdjuntoField(config, host);
    adjuntos->setObjectName(QStringLiteral("pagoLecturaVouchers"));
    seccion(adjuntos, "attach_file", vouchers.size() > 1 ? QStringLiteral("Vouchers") : QStringLiteral("Voucher"));
}

// --- Suppliers ---

ProveedorAutocompleteVarios *RegistrarPagoSheet::construirProveedor(qint64 idGasto, QWidget *parent)
{
    auto *campo = new ProveedorAutocompleteVarios(
        [this, idGasto](const std::optional<Proveedor> &p) {
            m_form.setProveedorElegido(idGasto, p);
            refrescar();
        },
        parent);
    campo->setObjectName(QStringLiteral("proveedor_%1").arg(idGasto));
    m_proveedorFields.insert(idGasto, campo);
    return campo;
}

void RegistrarPagoSheet::pedirProveedores(QList<qint64> idsGasto)
{
    startDetached(cargarProveedoresYSugerencias(std::move(idsGasto)), kLogTag);
}

// The catalogue is awaited before the suggestions because resolverCandidatos matches the
// candidates against m_catalogo. The suggestions of the different expenses are then awaited
// together, so they do not wait for one another.
QCoro::Task<void> RegistrarPagoSheet::cargarProveedoresYSugerencias(QList<qint64> idsGasto)
{
    const AliveGuard alive(this);
    QCoro::Task<void> catalogo = loadProveedores();
    co_await std::move(catalogo);
    // The sheet may have been closed during the wait. Nothing that belongs to it may be touched
    // after a co_await until the guard has been checked, a rule the coroutines here repeat
    // throughout.
    if (!alive)
        co_return;
    std::vector<QCoro::Task<void>> cargas;
    for (const qint64 id : std::as_const(idsGasto))
        cargas.push_back(cargarSugerenciasParaGasto(id));
    co_await whenAll(std::move(cargas));
}

QCoro::Task<void> RegistrarPagoSheet::loadProveedores()
{
    const AliveGuard alive(this);
    // A filled catalogue is reused and a load in progress is not duplicated. An empty result is
    // not remembered as loaded, so the next request reads it again.
    if (!m_catalogo.isEmpty() || m_cargandoCatalogo || !m_deps.proveedores)
        co_return;
    m_cargandoCatalogo = true;
    refrescar();
    try {
        // Every page: a catalogue cut at some page would hide suppliers.
        QCoro::Task<QList<Proveedor>> lectura = m_deps.proveedores->list();
        const QList<Proveedor> todos = co_await std::move(lectura);
        if (!alive)
            co_return;
        m_catalogo = todos;
    } catch (...) {
        if (!alive)
            co_return;
    }
    // Reached after success and after failure alike. A failure shows no message: the catalogue
    // stays empty, the loading mark goes away and a later request may try again.
    m_cargandoCatalogo = false;
    refrescar();
}

QCoro::Task<void> RegistrarPagoSheet::cargarSugerenciasParaGasto(qint64 idGasto)
{
    const AliveGuard alive(this);
    // One request per expense: a running one is not doubled, and a stored answer, even an empty
    // one, is final for this sheet. A failed request stores nothing, so it can be repeated.
    if (m_cargandoSugerencias.contains(idGasto) || m_sugerencias.contains(idGasto))
        co_return;
    std::optional<qint64> idEconomico;
    for (const GastoPendiente &g : m_form.gastos())
        if (g.idGasto == idGasto)
            idEconomico = g.idEconomico;
    // Candidates are looked up by classification, so an expense without one, or an id that is not
    // in the sheet, has nothing to ask for and leaves no loading mark behind.
    if (!idEconomico)
        co_return;
    m_cargandoSugerencias.insert(idGasto);
    refrescar();
    try {
        QCoro::Task<QList<QJsonObject>> lectura = m_deps.pagos->candidatosProveedorResolvidos(*idEconomico);
        const QList<QJsonObject> candidatos = co_await std::move(lectura);
        if (!alive)
            co_return;
        m_sugerencias.insert(idGasto, RegistrarPagoForm::resolverCandidatos(candidatos, m_catalogo));
    } catch (...) {
        if (!alive)
            co_return;
    }
    m_cargandoSugerencias.remove(idGasto);
    refrescar();
}

// --- Date, vouchers ---

QCoro::Task<void> RegistrarPagoSheet::elegirFecha()
{
    const AliveGuard alive(this);
    if (m_form.interaccionBloqueada())
        co_return;
    KorvanDatePickerOptions opciones;
    // The picker opens on the date already chosen, or on the form's own idea of today if there is
    // none. The limits come from the form too, so the picker and the form agree on the allowed
    // range.
    opciones.initial = m_form.fechaPago().value_or(m_form.entrada().hoy);
    opciones.first = RegistrarPagoForm::primeraFechaPago();
    opciones.last = m_form.ultimaFechaPago();
    QCoro::Task<std::optional<QDate>> picking = pickKorvanDate(this, opciones);
    const std::optional<QDate> fecha = co_await std::move(picking);
    if (!alive || !fecha)
        co_return;
    m_form.setFechaPago(*fecha);
    refrescar();
    // Runs after the form has the new date, so the balance request sees that date and not the
    // previous one.
    cargarSaldo();
}

// Turns whatever the user picks into a PDF and uploads it. A PDF goes up as it is. An image is
// first cropped and then laid out on an A4 page, and its cropped bytes serve as the thumbnail.
// Cancelling the picker or the crop ends the flow without a message.
QCoro::Task<void> RegistrarPagoSheet::pickFileVoucher()
{
    const AliveGuard alive(this);
    if (m_subiendoVoucher)
        co_return;
    // The picker may report an error after the sheet has closed; the captured guard drops the
    // message in that case.
    auto onError = [alive](const QString &m) {
        if (alive)
            MirethFeedback::error(m);
    };
    QCoro::Task<std::optional<LocalPickedFile>> picking = pickLocalDocument(true, true, onError, this);
    const std::optional<LocalPickedFile> file = co_await std::move(picking);
    if (!alive || !file)
        co_return;
    // A name based on the current UTC milliseconds, used for converted images and for PDFs whose
    // own name lacks the extension.
    const QString nombreVoucher = QStringLiteral("voucher_%1.pdf").arg(appClock().nowUtc().toMSecsSinceEpoch());
    // Either the content or the file name is enough to treat the file as a PDF. A PDF picked as
    // "scan" is recognised by its bytes and uploaded under the generated name, while "Scan.PDF"
    // keeps its own because the extension is compared in lower case.
    if (looksPdfBytes(file->bytes) || isPdfFilename(file->name)) {
        const QString nombre = file->name.toLower().endsWith(QLatin1String(".pdf")) ? file->name : nombreVoucher;
        QCoro::Task<void> subida = uploadVoucherBytes(file->bytes, nombre, std::nullopt);
        co_await std::move(subida);
        co_return;
    }
    static const QStringList kImagenes = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                          QStringLiteral("webp")};
    // Here too one sign suffices: a known extension or image bytes. The warning appears only when
    // both fail, so an image without an extension is still accepted.
    if (!kImagenes.contains(documentExtensionOf(file->name)) && !isImageBytes(file->bytes)) {
        MirethFeedback::warning(QStringLiteral("Selecciona un PDF o una imagen (JPG, PNG o WebP)."));
        co_return;
    }
    QCoro::Task<std::optional<AdjuntoCropResult>> cropping = showAdjuntoImageCropOrUpload(this, file->bytes, file->name);
    const std::optional<AdjuntoCropResult> recorte = co_await std::move(cropping);
    if (!alive || !recorte || recorte->bytes.isEmpty())
        co_return;
    QCoro::Task<QByteArray> conversion = imageToA4Pdf(recorte->bytes);
    QByteArray pdf;
    try {
        pdf = co_await std::move(conversion);
    } catch (...) {
        // The error is shown here because the conversion runs before uploadVoucherBytes, outside
        // the operation that reports the upload's failures.
        if (alive)
            MirethFeedback::error(textoSinException(std::current_exception()));
        co_return;
    }
    if (!alive)
        co_return;
    QCoro::Task<void> subida = uploadVoucherBytes(pdf, nombreVoucher, recorte->bytes);
    co_await std::move(subida);
}

// Uploads the PDF and adds it to the form once the server has returned a file id. The busy
// callback drives m_subiendoVoucher, which makes pickFileVoucher refuse another pick and shows the
// field as busy. The bytes and the name are taken by value because the caller's copies need not
// last as long as the upload.
QCoro::Task<void> RegistrarPagoSheet::uploadVoucherBytes(QByteArray bytes, QString nombre,
                                                         std::optional<QByteArray> thumbnailBytes)
{
    const AliveGuard alive(this);
    OperationOptions opciones;
    opciones.busy = [this](bool on) {
        m_subiendoVoucher = on;
        refrescar();
    };
    opciones.words = [](const std::exception_ptr &e) { return textoSinException(e); };
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    const std::function<QCoro::Task<void>()> subir = [this, alive, bytes, nombre,
                                                      thumbnailBytes]() -> QCoro::Task<void> {
        QCoro::Task<VoucherSubido> subida = m_deps.controller->uploadVoucherPago(nombre, bytes);
        const VoucherSubido r = co_await std::move(subida);
        if (!alive)
            co_return;
        std::optional<QByteArray> miniatura = thumbnailBytes;
        // PDFs arrive without a thumbnail, so their first page is rendered after the upload. If no
        // image results, the voucher is stored with empty bytes and entradaVoucher shows it
        // without a picture.
        if (!miniatura || miniatura->isEmpty()) {
            QCoro::Task<std::optional<QByteArray>> render = finanzasPdfBytesToFirstPageThumbPng(bytes);
            miniatura = co_await std::move(render);
            if (!alive)
                co_return;
        }
        const QString fileId = r.fileId.trimmed();
        const QString devuelto = r.nombrePdfVoucher.trimmed();
        // The file id is what later downloads use, so a blank one adds no voucher. The name
        // returned by the server wins over the local one unless it is blank.
        if (!fileId.isEmpty())
            m_form.agregarVoucher({fileId, devuelto.isEmpty() ? nombre : devuelto, miniatura.value_or(QByteArray())});
    };
    co_await runOperation<void>(alive, opciones, subir);
}

// Opens the document viewer with every voucher of the payment, whichever entry was clicked. It
// serves both the editable field and the read-only view. The list is copied first, so changes to
// the form while the viewer is open do not affect it.
QCoro::Task<void> RegistrarPagoSheet::abrirVouchersConsulta()
{
    const AliveGuard alive(this);
    const QList<RegistrarPagoVoucherLocal> vouchers = m_form.vouchers();
    if (vouchers.isEmpty())
        co_return;
    // A new payment has no id yet, so its vouchers are requested by file id alone; for a stored
    // one the payment id goes along with the download.
    const std::optional<qint64> idPago =
        m_args.entrada.grupo ? std::optional<qint64>(m_args.entrada.grupo->pago.idPago) : std::nullopt;
    QList<FinanzasDocumentoItem> items;
    PagosController *controller = m_deps.controller;
    for (int i = 0; i < vouchers.size(); ++i) {
        const RegistrarPagoVoucherLocal v = vouchers.at(i);
        const QString nombre = v.nombre.trimmed();
        FinanzasDocumentoItem item;
        item.id = v.fileId;
        item.titulo = vouchers.size() == 1 ? (nombre.isEmpty() ? QStringLiteral("Voucher") : nombre)
                                           : QStringLiteral("%1. %2").arg(i + 1).arg(v.nombre);
        item.nombreArchivo = nombre.isEmpty() ? QStringLiteral("voucher_%1.pdf").arg(i + 1) : nombre;
        item.dialogGuardarTitulo = QStringLiteral("Guardar voucher");
        // The bytes are fetched when the viewer asks for them. The closure captures the controller
        // and a copy of the voucher rather than the sheet, so it needs the controller to stay
        // alive but not this widget.
        item.cargarBytes = [controller, v, idPago] {
            return controller->downloadVoucherPago(v.fileId, v.nombre, idPago);
        };
        items.append(item);
    }
    const std::optional<QString> subtitulo =
        items.size() > 1 ? std::optional<QString>(QStringLiteral("%1 comprobantes").arg(items.size())) : std::nullopt;
    QCoro::Task<void> hub = showFinanzasDocumentosHub(this, items, QStringLiteral("Documentos del pago"), subtitulo);
    co_await std::move(hub);
}

QCoro::Task<void> RegistrarPagoSheet::abrirModalAgrupacionLibre()
{
    const AliveGuard alive(this);
    // The dialog may have been queued by a timer, so the state is checked again here: the mode
    // could have changed or a write could have started since the click.
    if (m_form.interaccionBloqueada() || !m_form.agrupacionLibre())
        co_return;
    const RegistrarPagoForm *form = &m_form;
    std::function<Decimal(qint64)> monto = [form](qint64 id) { return form->montoGastoParaAgrupacion(id); };
    QCoro::Task<std::optional<QList<ComprobanteGrupoAgrupacion>>> dialogo =
        AgrupacionLibreComprobantesModal::show(this, m_form.gastos(), m_form.gruposAgrupacionLibre(), monto);
    const std::optional<QList<ComprobanteGrupoAgrupacion>> plan = co_await std::move(dialogo);
    // Cancelling returns no plan and leaves the previous one untouched. This differs from
    // accepting, which replaces the form's groups as a whole.
    if (!alive || !plan)
        co_return;
    m_form.setGruposAgrupacionLibre(*plan);
    refrescar();
}

// --- Writes ---

void RegistrarPagoSheet::setGuardando(bool v)
{
    m_guardandoFlag = v;
    m_form.setGuardando(v);
    avisarOcupado();
}

void RegistrarPagoSheet::setConfirmando(bool v)
{
    m_confirmandoFlag = v;
    m_form.setConfirmando(v);
    avisarOcupado();
}

void RegistrarPagoSheet::avisarOcupado()
{
    // Busy is the union of both flags, so ending one operation does not report the sheet as free
    // while the other is still running. The member is updated before the signal, so listeners that
    // query the sheet already see the new value.
    m_ocupado = m_guardandoFlag || m_confirmandoFlag;
    emit ocupadoChanged(m_ocupado);
    refrescar();
}

// Validates the form and returns the data to send, or nothing if the user must fix something
// first. In that case it shows the form's notice and may navigate to the company's wallets or bank
// accounts when that is where the missing item is set up. Callers just stop on an empty result.
std::optional<RegistrarPagoPreparado> RegistrarPagoSheet::preparar()
{
    RegistrarPagoPreparacion prep = m_form.prepararDatosPagoSinSaldo();
    // The redraw happens before the result is examined, so it takes place for valid and invalid
    // forms alike.
    refrescar();
    if (prep.datos)
        return prep.datos;
    if (!prep.aviso.isEmpty())
        MirethFeedback::warning(prep.aviso);
    if (prep.destino == RegistrarPagoDestino::billeteras)
        ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::billeteras);
    else if (prep.destino == RegistrarPagoDestino::cuentasBancarias)
        ModuleNavigationBus::goToEmpresa(EmpresaFinanzasAnchor::cuentasBancarias);
    return std::nullopt;
}

// Sends a draft, as an update or as a new payment, and returns the outcome without showing any
// error. Callers need to see the failure first: guardarConRespuestas may turn a refusal into a
// question, and the confirmation flow lets one kind of message pass. The last flag chooses whether
// the save or the confirm button shows progress.
QCoro::Task<OperationOutcome<void>> RegistrarPagoSheet::escribir(RegistrarPagoPreparado datos,
                                                                 std::optional<QString> modalidad, bool montoAlto,
                                                                 bool actualizar, bool validarFondos, bool recargar,
                                                                 bool confirmando)
{
    PagoRegistro registro = m_form.registro(datos, modalidad, montoAlto, actualizar);
    PagosController *controller = m_deps.controller;
    // Zero stands for no stored payment. The id is used just by the update path, so a caller
    // passing actualizar must have a group.
    const qint64 idPago = m_args.entrada.grupo ? m_args.entrada.grupo->pago.idPago : 0;
    std::function<QCoro::Task<void>()> work = [controller, registro, actualizar, idPago, validarFondos, recargar]() {
        // The inner lambda captures nothing and receives everything as parameters, which a
        // coroutine copies into its own frame. Captures of a coroutine lambda stay in the closure
        // object instead and would dangle if that object were destroyed while the send was
        // suspended.
        return [](PagosController *c, PagoRegistro r, bool upd, qint64 id, bool fondos, bool rec) -> QCoro::Task<void> {
            PagoBorradorCambio cambio{id, std::move(r), fondos};
            QCoro::Task<Pago> envio = upd ? c->actualizarPagoBorrador(std::move(cambio), rec)
                                          : c->registrarPago(std::move(cambio.datos));
            co_await std::move(envio);
        }(controller, registro, actualizar, idPago, validarFondos, recargar);
    };
    OperationOptions opciones;
    opciones.busy = [this, confirmando](bool b) {
        if (confirmando)
            setConfirmando(b);
        else
            setGuardando(b);
    };
    opciones.words = [](const std::exception_ptr &e) { return mensajeDe(e); };
    return runOperation<void>(AliveGuard(this), std::move(opciones), std::move(work));
}

QCoro::Task<void> RegistrarPagoSheet::guardarBorradorNuevo()
{
    if (m_form.interaccionBloqueada() || m_incertidumbre != Incierto::ninguno)
        co_return;
    QCoro::Task<void> flujo = guardarConRespuestas(false, std::nullopt);
    co_await std::move(flujo);
}

// The override is the modality to send on the first attempt. It is also the value restored when
// the high-amount question is answered, as opposed to a modality picked by the user in between.
QCoro::Task<void> RegistrarPagoSheet::guardarCambiosBorradorEdicion(std::optional<QString> modalidadOverride)
{
    if (m_form.interaccionBloqueada() || !m_args.entrada.grupo || m_incertidumbre != Incierto::ninguno)
        co_return;
    QCoro::Task<void> flujo = guardarConRespuestas(true, modalidadOverride);
    co_await std::move(flujo);
}

// Shared by new and stored drafts. Some refusals are really questions: the server asks for a
// modality, or for agreement to a high petty-cash amount. The flow asks the user and sends the
// same prepared data again with the answer. For example, attempt 0 is refused for lack of
// modality, the user picks one, and attempt 1 carries it; a second refusal of any kind is shown as
// an error.
QCoro::Task<void> RegistrarPagoSheet::guardarConRespuestas(bool actualizar, std::optional<QString> modalidadOverride)
{
    const AliveGuard alive(this);
    const std::optional<RegistrarPagoPreparado> datos = preparar();
    if (!datos)
        co_return;
    const QString exito = actualizar ? QStringLiteral("Borrador actualizado") : QStringLiteral("Borrador guardado");
    std::optional<QString> modalidad = actualizar ? modalidadOverride : std::nullopt;
    bool montoAlto = false;
    // The first send, then at most one repeat after the user answered a refusal.
    for (int intento = 0; intento < 2; ++intento) {
        std::exception_ptr fallo;
        QString texto;
        if (!actualizar) {
            QCoro::Task<OperationOutcome<IssueResult<Pago>>> envio = registrarNuevo(*datos, modalidad, montoAlto);
            const OperationOutcome<IssueResult<Pago>> r = co_await std::move(envio);
            if (!alive || r.stopped())
                co_return;
            // Failed: the drafts could not be read first, so nothing was sent.
            if (r.failed()) {
                MirethFeedback::error(r.error);
                co_return;
            }
            // Success and an unknown outcome both go to mostrarResultado. A refusal alone
            // continues below, because it is the one ending that says the payment was not created
            // and may be sent again.
            if (r.value->end != IssueEnd::refused) {
                mostrarResultado(Incierto::borrador, *r.value);
                co_return;
            }
            fallo = r.value->failure;
            texto = r.value->message;
        } else {
            QCoro::Task<OperationOutcome<void>> envio = escribir(*datos, modalidad, montoAlto, true, true, true, false);
            const OperationOutcome<void> r = co_await std::move(envio);
            if (!alive || r.stopped())
                co_return;
            if (r.done()) {
                cerrarTrasGuardado(exito);
                co_return;
            }
            fallo = r.exception;
            texto = r.error;
        }
        const std::optional<TesoreriaApiException> rechazo = rechazoDe(fallo);
        // The second attempt always ends here or earlier, so the user is never asked twice in one
        // save. A failure that is not a typed refusal, such as a lost connection, is not repeated
        // either.
        if (intento > 0 || !rechazo) {
            MirethFeedback::error(texto);
            co_return;
        }
        if (rechazo->esModalidadRequerida()) {
            QCoro::Task<std::optional<QString>> pregunta = resolverModalidadRequerida(*rechazo);
            const std::optional<QString> elegida = co_await std::move(pregunta);
            if (!alive || !elegida)
                co_return;
            // The answer is normalised to trimmed lower case before being sent. The high-amount
            // agreement is reset, since the user has not been asked about it in this attempt.
            modalidad = elegida->trimmed().toLower();
            montoAlto = false;
        } else if (rechazo->requiereConfirmacionCajaChica()) {
            GlassPanelPregunta pregunta;
            pregunta.objectName = QStringLiteral("pagoCajaChica");
            pregunta.icon = QStringLiteral("warning_amber_rounded");
            pregunta.iconColor = QColor(0xF5, 0x9E, 0x0B);
            pregunta.title = QStringLiteral("Monto elevado para caja chica");
            pregunta.text = rechazo->message();
            pregunta.confirmLabel = QStringLiteral("Confirmar de todas formas");
            QCoro::Task<bool> preguntando = glassPanelPreguntar(this, pregunta);
            const bool si = co_await std::move(preguntando);
            if (!alive || !si)
                co_return;
            // The agreement travels with the repeat as a flag, and the modality returns to the
            // value the first attempt used.
            montoAlto = true;
            modalidad = actualizar ? modalidadOverride : std::nullopt;
        } else {
            MirethFeedback::error(texto);
            co_return;
        }
    }
}

// Asks which modality to use, offering the options derived from the refusal's warning. Returns
// nullopt when the user backs out, which ends the save without a further message.
QCoro::Task<std::optional<QString>> RegistrarPagoSheet::resolverModalidadRequerida(TesoreriaApiException refusal)
{
    const AliveGuard alive(this);
    const QStringList opciones = RegistrarPagoForm::opcionesModalidad(refusal.advertencia());
    // With no options to offer there is nothing to ask, so a fixed modality is returned and the
    // save is repeated without a dialog.
    if (opciones.isEmpty())
        co_return QStringLiteral("cierre");
    auto *cuerpo = texto(refusal.message(), nullptr, true);
    QList<GlassPanelDialogButton> botones;
    for (const QString &o : opciones)
        botones.append({o, QStringLiteral("modalidad_") + o, false, true});
    botones.append({QStringLiteral("Cancelar"), QStringLiteral("modalidadCancelar"), false});
    QCoro::Task<int> dialogo =
        glassPanelDialog(this, QStringLiteral("pagoModalidad"), QStringLiteral("Selecciona modalidad"), cuerpo, botones);
    const int elegido = co_await std::move(dialogo);
    // The dialog answers with a button index. With two options, 0 and 1 are choices and 2 is the
    // cancel button appended last, so anything from the list size upwards counts as no choice, as
    // does a negative index.
    if (!alive || elegido < 0 || elegido >= opciones.size())
        co_return std::nullopt;
    co_return opciones.at(elegido);
}

// Registers a new payment through the controller's register-once path, which can search for the
// payment when the answer to the send is lost. Errors are returned rather than displayed, as in
// escribir.
QCoro::Task<OperationOutcome<IssueResult<Pago>>> RegistrarPagoSheet::registrarNuevo(RegistrarPagoPreparado datos,
                                                                                    std::optional<QString> modalidad,
                                                                                    bool montoAlto)
{
    PagoRegistro registro = m_form.registro(datos, modalidad, montoAlto, false);
    PagosController *controller = m_deps.controller;
    const QObject *owner = this;
    const QPointer<RegistrarPagoSheet> self(this);
    RegistroUnaVez como;
    como.ventana = m_deps.plazoBorradorPerdido;
    // While the lost answer is looked for, the sheet says so and offers nothing.
    como.comprobando = [self](const QString &texto) {
        if (!self)
            return;
        self->m_incertidumbre = Incierto::borrador;
        self->m_incierto->setText(texto);
        self->refrescar();
    };
    std::function<QCoro::Task<IssueResult<Pago>>()> work = [controller, owner, registro, como]() {
        return registrarEn(controller, owner, registro, como);
    };
    OperationOptions opciones;
    opciones.busy = [this](bool b) { setGuardando(b); };
    opciones.words = [](const std::exception_ptr &e) { return mensajeDe(e); };
    return runOperation<IssueResult<Pago>>(AliveGuard(this), std::move(opciones), std::move(work));
}

// Settles the sheet after a send or a repeated look. An unknown end keeps it open, shows the
// message and stores the function that can look again. Any other end clears the uncertainty, and
// then the sheet either reports success through cerrarTrasGuardado or shows the error and lets the
// user act again.
void RegistrarPagoSheet::mostrarResultado(Incierto cual, const IssueResult<Pago> &resultado)
{
    if (resultado.end == IssueEnd::unknown) {
        m_incertidumbre = cual;
        m_comprobarOtraVez = resultado.checkAgain;
        m_incierto->setText(resultado.message);
        refrescar();
        MirethFeedback::error(resultado.message);
        return;
    }
    m_incertidumbre = Incierto::ninguno;
    m_comprobarOtraVez = {};
    m_incierto->clear();
    refrescar();
    if (resultado.issued()) {
        // The argument tells which write was in doubt, so the success text matches it even when
        // the result comes from a later look.
        cerrarTrasGuardado(cual == Incierto::confirmacion ? QStringLiteral("Pago confirmado")
                                                          : QStringLiteral("Borrador guardado"));
        return;
    }
    MirethFeedback::error(resultado.message);
}

// "Comprobar de nuevo": one more look against what was listed before the send.
QCoro::Task<void> RegistrarPagoSheet::comprobarDeNuevo()
{
    const AliveGuard alive(this);
    if (!m_comprobarOtraVez || m_ocupado || m_incertidumbre == Incierto::ninguno)
        co_return;
    // Both values are copied before the wait. mostrarResultado may replace or clear the members,
    // and the function being run must not be the one overwritten.
    const Incierto cual = m_incertidumbre;
    const auto otraVez = m_comprobarOtraVez;
    const QObject *owner = this;
    std::function<QCoro::Task<IssueResult<Pago>>()> work = [otraVez, owner]() { return otraVez(owner); };
    OperationOptions opciones;
    opciones.busy = [this, cual](bool b) {
        if (cual == Incierto::confirmacion)
            setConfirmando(b);
        else
            setGuardando(b);
    };
    opciones.words = [](const std::exception_ptr &e) { return mensajeDe(e); };
    QCoro::Task<OperationOutcome<IssueResult<Pago>>> mirando =
        runOperation<IssueResult<Pago>>(alive, std::move(opciones), std::move(work));
    const OperationOutcome<IssueResult<Pago>> r = co_await std::move(mirando);
    if (!alive || r.stopped())
        co_return;
    // A look that could not be completed proves nothing about the payment. The uncertainty and the
    // stored function are left as they were, so the user can try again.
    if (r.failed()) {
        MirethFeedback::error(r.error);
        co_return;
    }
    mostrarResultado(cual, *r.value);
}

// --- Confirmation ---

QCoro::Task<void> RegistrarPagoSheet::confirmarBorradorDesdeEdicion()
{
    const AliveGuard alive(this);
    if (m_form.interaccionBloqueada() || !m_args.entrada.grupo || m_incertidumbre != Incierto::ninguno)
        co_return;
    if (!puedeConfirmarDerecho()) {
        MirethFeedback::error(QStringLiteral("Solo el titular o un usuario administrativo puede confirmar en firme."));
        co_return;
    }
    if (m_args.entrada.contexto != RegistrarPagoSheetContexto::pagados) {
        MirethFeedback::warning(QStringLiteral("Para confirmar el desembolso, abre el pago desde la sección Pagados."));
        co_return;
    }
    const qint64 idPago = m_args.entrada.grupo->pago.idPago;
    if (idPago <= 0)
        co_return;
    if (m_form.totalAplicado() <= kUnCentavo) {
        MirethFeedback::warning(QStringLiteral("Indica un monto aplicado mayor a 0."));
        co_return;
    }
    const std::optional<RegistrarPagoPreparado> datos = preparar();
    if (!datos)
        co_return;
    // This save runs without checking funds and without the reload, unlike the ordinary save, and
    // shows its progress on the confirm button.
    QCoro::Task<OperationOutcome<void>> guardado = escribir(*datos, std::nullopt, false, true, false, false, true);
    const OperationOutcome<void> r = co_await std::move(guardado);
    if (!alive || r.stopped())
        co_return;
    const bool reintento = r.failed();
    if (r.failed()) {
        const QString m = r.error;
        // A failure that mentions the treasury exception does not stop the flow, because the next
        // step deals with exactly that. The match is on the message text, with and without accents
        // and sensitive to case, so rewording the message would turn it into a plain error.
        if (!m.contains(QStringLiteral("excepción de tesorería")) && !m.contains(QStringLiteral("excepcion de tesoreria"))) {
            MirethFeedback::error(m);
            co_return;
        }
    }
    // The draft holds the form now; the exception and the confirmation follow.
    OperationOptions opciones;
    opciones.busy = [this](bool b) { setConfirmando(b); };
    opciones.words = [](const std::exception_ptr &e) { return mensajeDe(e); };
    opciones.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
    const std::function<QCoro::Task<bool>()> excepcion = [this, idPago] {
        return aplicarExcepcionTesoreriaSiNecesaria(idPago);
    };
    const OperationOutcome<bool> seguir = co_await runOperation<bool>(alive, opciones, excepcion);
    // Stops when the step failed or returned false, which includes the user dismissing the
    // exception sheet. The payment then stays unconfirmed.
    if (!seguir.done() || !*seguir.value)
        co_return;
    // If the save already reported the exception, its handling has just run, and a refusal for the
    // same reason is not handled again. After a normal save one more round is allowed.
    QCoro::Task<void> confirmando = confirmarYCerrar(idPago, !reintento);
    co_await std::move(confirmando);
}

// Sends the confirmation, and at most once more after handling a treasury exception. With
// reintentar true, a first refusal naming the exception leads to the exception step and attempt 1;
// a second refusal is shown as an error. With it false, the first refusal is already final.
QCoro::Task<void> RegistrarPagoSheet::confirmarYCerrar(qint64 idPago, bool reintentar)
{
    const AliveGuard alive(this);
    PagosController *controller = m_deps.controller;
    for (int intento = 0; intento < 2; ++intento) {
        std::function<QCoro::Task<IssueResult<Pago>>()> work = [controller, idPago]() {
            return confirmarEn(controller, idPago);
        };
        OperationOptions opciones;
        opciones.busy = [this](bool b) { setConfirmando(b); };
        opciones.words = [](const std::exception_ptr &e) { return mensajeDe(e); };
        QCoro::Task<OperationOutcome<IssueResult<Pago>>> confirmando =
            runOperation<IssueResult<Pago>>(alive, std::move(opciones), std::move(work));
        const OperationOutcome<IssueResult<Pago>> r = co_await std::move(confirmando);
        if (!alive || r.stopped())
            co_return;
        if (r.failed()) {
            MirethFeedback::error(r.error);
            co_return;
        }
        // An unknown outcome must not lead to a second send, so it goes to mostrarResultado
        // together with success. Only a definite refusal continues to the retry test.
        if (r.value->end != IssueEnd::refused) {
            mostrarResultado(Incierto::confirmacion, *r.value);
            co_return;
        }
        const QString error = r.value->message;
        const bool pideExcepcion = error.contains(QStringLiteral("excepción de tesorería")) ||
                                   error.contains(QStringLiteral("excepcion de tesoreria"));
        if (intento > 0 || !reintentar || !pideExcepcion) {
            MirethFeedback::error(error);
            co_return;
        }
        OperationOptions avisos;
        avisos.words = [](const std::exception_ptr &e) { return mensajeDe(e); };
        avisos.showFailure = [](const QString &texto) { MirethFeedback::error(texto); };
        const std::function<QCoro::Task<bool>()> excepcion = [this, idPago] {
            return aplicarExcepcionTesoreriaSiNecesaria(idPago);
        };
        const OperationOutcome<bool> seguir = co_await runOperation<bool>(alive, avisos, excepcion);
        if (!seguir.done() || !*seguir.value)
            co_return;
    }
}

// Asks the server which expenses of the payment need an exception; any id means yes. If that query
// fails, the answer is worked out locally from the payment's lines and the known expenses, so a
// failing query alone does not block the confirmation.
QCoro::Task<bool> RegistrarPagoSheet::confirmacionRequiereExcepcionTesoreria(qint64 idPago)
{
    const AliveGuard alive(this);
    PagosController *controller = m_deps.controller;
    try {
        QCoro::Task<QList<qint64>> ids = controller->idsGastoExcepcionTesoreriaRequerida(idPago);
        const QList<qint64> lista = co_await std::move(ids);
        co_return !lista.isEmpty();
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
    }
    if (!alive)
        throw CancelledException();
    QCoro::Task<PagoConItemsDetalle> lectura = controller->obtenerPagoConItems(idPago);
    const PagoConItemsDetalle detalle = co_await std::move(lectura);
    if (!alive)
        throw CancelledException();
    co_return RegistrarPagoForm::requiereExcepcionLocal(detalle.items, controller->gastos(), m_form.gastos());
}

// Collects what the exception sheet displays: the payment's lines, the expenses from the
// controller and the form, and the ids the server marks as required. Failing to read the lines is
// an error for the caller, while failing to read the required ids just leaves that set empty.
QCoro::Task<std::optional<ExcepcionTesoreriaResumen>> RegistrarPagoSheet::resumenExcepcionTesoreriaParaPago(qint64 idPago)
{
    const AliveGuard alive(this);
    PagosController *controller = m_deps.controller;
    QCoro::Task<PagoConItemsDetalle> lectura = controller->obtenerPagoConItems(idPago);
    const PagoConItemsDetalle detalle = co_await std::move(lectura);
    if (!alive)
        throw CancelledException();
    QSet<qint64> requeridos;
    try {
        QCoro::Task<QList<qint64>> ids = controller->idsGastoExcepcionTesoreriaRequerida(idPago);
        const QList<qint64> lista = co_await std::move(ids);
        requeridos = QSet<qint64>(lista.cbegin(), lista.cend());
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
    }
    if (!alive)
        throw CancelledException();
    co_return RegistrarPagoForm::resumenExcepcionTesoreria(detalle.items, controller->gastos(), m_form.gastos(), requeridos);
}

// Returns true when the confirmation may go on, either because no exception is needed or because
// it has been recorded. Returns false when the user cancels, the recording fails or the sheet is
// gone. The callers stop on false without a message of their own, so the reasons worth telling are
// shown here.
QCoro::Task<bool> RegistrarPagoSheet::aplicarExcepcionTesoreriaSiNecesaria(qint64 idPago)
{
    const AliveGuard alive(this);
    QCoro::Task<bool> requiere = confirmacionRequiereExcepcionTesoreria(idPago);
    const bool necesaria = co_await std::move(requiere);
    if (!alive)
        co_return false;
    if (!necesaria)
        co_return true;
    QCoro::Task<std::optional<ExcepcionTesoreriaResumen>> armado = resumenExcepcionTesoreriaParaPago(idPago);
    std::optional<ExcepcionTesoreriaResumen> resumen = co_await std::move(armado);
    if (!alive)
        co_return false;
    // Just the lines where the payment exceeds what was committed are presented for a reason. If
    // filtering leaves none, there is nothing to ask and the confirmation proceeds.
    if (resumen)
        resumen->lineas.removeIf(
            [](const ExcepcionTesoreriaLinea &l) { return l.tipo != ExcepcionTesoreriaTipoDesfase::abonoMayor; });
    if (!resumen || resumen->lineas.isEmpty())
        co_return true;
    QCoro::Task<std::optional<QString>> hoja = ExcepcionSheet::show(this, ExcepcionSheetContexto::pagos, false, resumen);
    const std::optional<QString> motivo = co_await std::move(hoja);
    if (!alive || !motivo)
        co_return false;
    PagosController *controller = m_deps.controller;
    try {
        QList<qint64> ninguno;
        QCoro::Task<QList<qint64>> cierre = controller->cerrarGastosSinPago(*motivo, ninguno, idPago);
        const QList<qint64> cerrados = co_await std::move(cierre);
        if (!alive)
            co_return false;
        // An empty reply is ambiguous: nothing was closed, perhaps because nothing was pending any
        // more. The requirement is queried again, and the flow stops only if it still stands.
        if (cerrados.isEmpty()) {
            QCoro::Task<bool> otraVez = confirmacionRequiereExcepcionTesoreria(idPago);
            const bool aun = co_await std::move(otraVez);
            if (!alive)
                co_return false;
            if (aun) {
                MirethFeedback::warning(QStringLiteral("No se pudo registrar la excepción. Verifica que el borrador esté "
                                                       "guardado y que el abono difiera del comprometido en la línea "
                                                       "afectada."));
                co_return false;
            }
        }
    } catch (const CancelledException &) {
        throw;
    } catch (...) {
        if (alive)
            MirethFeedback::error(mensajeDe(std::current_exception()));
        co_return false;
    }
    // Closing the expenses changes them in the controller, so the form's copies are replaced by id
    // with the current ones. An expense the controller does not list keeps its old copy, and the
    // order stays the same.
    QList<GastoPendiente> actuales = m_form.gastos();
    for (GastoPendiente &g : actuales)
        for (const GastoPendiente &c : controller->gastos())
            if (c.idGasto == g.idGasto)
                g = c;
    m_form.setGastos(actuales);
    refrescar();
    co_return true;
}

// Final step of a successful write. The saved flag is set before the signal and the callback, so
// code reacting to either already sees the sheet as saved. It does not emit cerrado, so reacting
// to the save is left to whoever listens.
void RegistrarPagoSheet::cerrarTrasGuardado(const QString &mensaje)
{
    m_guardado = true;
    emit guardado();
    if (m_args.onSaved)
        m_args.onSaved();
    MirethFeedback::success(mensaje);
}
