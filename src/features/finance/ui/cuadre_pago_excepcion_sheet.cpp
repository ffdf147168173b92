/*
 * Lets the user correct how much of a payment goes to each expense, and accepts only when the
 * amounts match the payment's total. m_cuadre holds the typed texts, their sum and the test; the
 * fields write to it through onEdited(), and refresh() reads it back into the sum line and the
 * confirm button. show() opens the dialog and returns the amounts by expense id, or nothing.
 * Updating the payment and expenses is left to whoever receives that map.
 */
#include "features/finance/ui/cuadre_pago_excepcion_sheet.h"

#include "core/formatting/app_format.h"
#include "features/finance/ui/tesoreria_dialog_frame.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/korvan_number_field_looks.h"
#include "widgets/korvan_number_fields.h"
#include "widgets/themed_icon_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kCuadreMaxWidth = 480;
constexpr int kCuadreLinesMaxHeight = 280;
constexpr int kCuadreAmountWidth = 72;
constexpr int kCuadreFieldWidth = 88;
// 200 units make 0.02. The comparison is strict, so a difference of 0.02 stays plain and 0.03 is
// highlighted.
const Decimal kCuadreDiferenciaVisible = Decimal::fromUnits(200);

QLabel *cuadreLabel(const QString &text, QWidget *parent, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(alignment);
    return label;
}

// Builds the sheet, puts it in a dialog and wires the buttons, because the sheet does not know the
// dialog it sits in. The caller gets the sheet through the last parameter, to read the amounts
// from it later.
ModalPanelRoute *openCuadreRoute(QWidget *context, const QList<CuadrePagoExcepcionLinea> &lineas,
                                 const QString &moneda, Decimal comprobanteTotal, Decimal pagoTotal,
                                 CuadrePagoExcepcionSheet **sheet)
{
    *sheet = new CuadrePagoExcepcionSheet(lineas, moneda, comprobanteTotal, pagoTotal);
    ModalPanelRoute *route = openTesoreriaDialog(context, *sheet, kCuadreMaxWidth, QStringLiteral("cuadrePagoExcepcionRoute"));
    route->setAccessibleDescription(QStringLiteral("Hay una excepción de rendición"));
    QObject::connect((*sheet)->cancelButton(), &QPushButton::clicked, route, &QDialog::reject);
    // The sum is tested again at the click, so acceptance does not rest only on refresh() having
    // disabled the button. The lambda copies the sheet's pointer, because `sheet` is merely the
    // address of a variable in the caller.
    QObject::connect((*sheet)->confirmButton(), &QPushButton::clicked, route, [route, s = *sheet] {
        if (s->cuadre().cuadra())
            route->accept();
    });
    return route;
}

} // namespace

// Only the payment's total goes into m_cuadre as the target of the sum. The voucher's total is
// kept apart, to decide whether the difference is highlighted.
CuadrePagoExcepcionSheet::CuadrePagoExcepcionSheet(const QList<CuadrePagoExcepcionLinea> &lineas,
                                                   const QString &moneda, Decimal comprobanteTotal,
                                                   Decimal pagoTotal, QWidget *parent)
    : QWidget(parent)
    , m_moneda(moneda)
    , m_comprobanteTotal(comprobanteTotal)
    , m_cuadre(lineas, pagoTotal)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // 1. Icon, title and explanation.
    auto *icon = new ThemedIconView(
        QStringLiteral("balance"), 28, [](const QWidget *c) { return KorvanTheme::of(c).scheme.primary; }, this);
    auto *title = new FinanzasClampedText(
        QStringLiteral("Hay una excepción de rendición"),
        [](const QWidget *c) {
            const KorvanThemeData t = KorvanTheme::of(c);
            return t.text.titleMedium.withWeight(600).withColor(t.scheme.onSurface);
        },
        0, Qt::AlignHCenter, this);
    auto *text = new FinanzasClampedText(
        QStringLiteral("Indicá los montos correctos en pagos. La suma debe igualar el total del pago; al confirmar "
                       "se actualizarán pago y gastos."),
        [](const QWidget *c) {
            const KorvanThemeData t = KorvanTheme::of(c);
            return t.text.bodyMedium.withHeight(1.35).withColor(t.scheme.onSurfaceVariant);
        },
        0, Qt::AlignHCenter, this);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(title);
    column->addSpacing(8);
    column->addWidget(text);
    column->addSpacing(14);

    // 2. The totals.
    m_summaryBox = new QFrame(this);
    m_summaryBox->setObjectName(QStringLiteral("cuadreResumen"));
    auto *summary = new QVBoxLayout(m_summaryBox);
    summary->setContentsMargins(12, 10, 12, 10);
    summary->setSpacing(6);
    // Adds a caption and amount row and files both labels under the style applyTheme() will give
    // them: the amount is always bold, the caption only on request. The pair is returned for the
    // row that needs further styling.
    const auto addTotal = [&](const QString &caption, const QString &amount, bool boldCaption) {
        auto *row = new QHBoxLayout;
        auto *left = cuadreLabel(caption, m_summaryBox);
        auto *right = cuadreLabel(amount, m_summaryBox, Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(left, 1);
        row->addWidget(right);
        summary->addLayout(row);
        (boldCaption ? m_boldLabels : m_plainLabels) << left;
        m_boldLabels << right;
        return std::pair{left, right};
    };
    addTotal(QStringLiteral("Pago"), formatAppCurrency(pagoTotal, moneda), true);
    addTotal(QStringLiteral("Comprobante"), formatAppCurrency(comprobanteTotal, moneda), false);
    // Payment minus voucher, with its sign: a payment of 100.00 against a voucher of 118.00 gives
    // -18.00.
    const auto [diferenciaCaption, diferencia] =
        addTotal(QStringLiteral("Diferencia"), formatAppCurrency(pagoTotal - comprobanteTotal, moneda), false);
    // Both labels are also in the general style lists; these pointers let applyTheme() recolour
    // them afterwards.
    m_diferenciaCaption = diferenciaCaption;
    m_diferencia = diferencia;
    m_diferencia->setObjectName(QStringLiteral("cuadreDiferencia"));
    column->addWidget(m_summaryBox);
    column->addSpacing(14);

    // 3. The column heads.
    auto *head = new QHBoxLayout;
    head->setContentsMargins(0, 0, 0, 0);
    head->setSpacing(0);
    // A width of 0 marks the one flexible column. Its stretch of 3, the fixed widths and the gap
    // of 8 must match those of the rows below, or heads and amounts drift apart. The fixed part is
    // 72 + 72 + 8 + 88 = 240, so a 400 wide head leaves 160 for the concept.
    const auto addHead = [&](const QString &caption, int width, Qt::Alignment alignment) {
        QLabel *label = cuadreLabel(caption, this, alignment);
        if (width > 0)
            label->setFixedWidth(width);
        else // the concept column gives way first in narrow windows
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        head->addWidget(label, width > 0 ? 0 : 3);
        m_mutedLabels << label;
    };
    addHead(QStringLiteral("Concepto"), 0, Qt::AlignLeft | Qt::AlignVCenter);
    addHead(QStringLiteral("Pago"), kCuadreAmountWidth, Qt::AlignRight | Qt::AlignVCenter);
    addHead(QStringLiteral("CPE"), kCuadreAmountWidth, Qt::AlignRight | Qt::AlignVCenter);
    head->addSpacing(8);
    addHead(QStringLiteral("A registrar"), kCuadreFieldWidth, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(head);
    column->addSpacing(6);

    // 4. The lines.
    auto *lines = new QWidget;
    auto *linesColumn = new QVBoxLayout(lines);
    linesColumn->setContentsMargins(0, 0, 0, 0);
    linesColumn->setSpacing(6);
    for (const CuadrePagoExcepcionLinea &linea : lineas) {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        auto *descripcion = new FinanzasClampedText(
            linea.descripcion,
            [](const QWidget *c) {
                const KorvanThemeData t = KorvanTheme::of(c);
                return t.text.bodySmall.withColor(t.scheme.onSurface);
            },
            2, Qt::AlignLeft, lines);
        // The row amounts carry two decimals and no currency, which keeps them within the narrow
        // columns; the totals above show the currency.
        QLabel *pago = cuadreLabel(linea.montoPago.toString(2), lines, Qt::AlignRight | Qt::AlignVCenter);
        QLabel *cpe = cuadreLabel(linea.montoComprobante.toString(2), lines, Qt::AlignRight | Qt::AlignVCenter);
        pago->setFixedWidth(kCuadreAmountWidth);
        cpe->setFixedWidth(kCuadreAmountWidth);
        m_lineAmounts << pago << cpe;
        // The amount field's own keystroke filter and reader; its text is
        // kept as typed (a refused one counts 0 in the sum).
        auto *monto = new KorvanMoneyField(KorvanNumberFieldOptions{}, lines);
        setKorvanMoneyFieldInline(monto);
        monto->setFixedWidth(kCuadreFieldWidth);
        QLineEdit *field = monto->edit();
        // No box around the row: the edit keeps its own frame to look typeable.
        field->setFrame(true);
        field->setStyleSheet(QString());
        field->setObjectName(QStringLiteral("cuadreMonto"));
        field->setAlignment(Qt::AlignRight);
        // The starting text comes from m_cuadre and not from the line, so field and sum start from
        // the same value.
        field->setText(m_cuadre.texto(linea.idGasto));
        // Copied because the lambda runs long after the loop, when `linea` no longer refers to
        // anything it may use.
        const qint64 id = linea.idGasto;
        // textEdited fires for the user's typing but not for setText(), so copying a text to
        // another field in onEdited() does not call it again.
        connect(field, &QLineEdit::textEdited, this, [this, id, field] { onEdited(id, field); });
        row->addWidget(descripcion, 3, Qt::AlignVCenter);
        row->addWidget(pago, 0, Qt::AlignVCenter);
        row->addWidget(cpe, 0, Qt::AlignVCenter);
        row->addSpacing(8);
        row->addWidget(monto, 0, Qt::AlignVCenter);
        linesColumn->addLayout(row);
        // m_ids and m_fields grow together: the same index gives a field and the expense it edits,
        // which onEdited() relies on.
        m_ids << id;
        m_fields << field;
    }
    m_linesArea = new QScrollArea(this);
    m_linesArea->setObjectName(QStringLiteral("cuadreLineas"));
    m_linesArea->setFrameShape(QFrame::NoFrame);
    // The content follows the area's width, so the concept column shrinks instead of the row
    // running out of sight with no horizontal bar to reach it.
    m_linesArea->setWidgetResizable(true);
    m_linesArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The lines lie on the glass, not on the window's fill.
    lines->setObjectName(QStringLiteral("cuadreLineasContenido"));
    m_linesArea->setStyleSheet(QStringLiteral("QScrollArea#cuadreLineas { background: transparent; }"
                                              "QWidget#cuadreLineasContenido { background: transparent; }"));
    m_linesArea->viewport()->setAutoFillBackground(false);
    lines->setAutoFillBackground(false);
    // The area takes ownership of `lines`, which was created without a parent. Its layout is
    // already filled, as the area needs to size it properly.
    m_linesArea->setWidget(lines);
    m_linesArea->setMaximumHeight(kCuadreLinesMaxHeight);
    // Needs the finished rows, as it asks for their height. A content height of 90 gives a minimum
    // of 90, so a short list shows whole; one of 400 gives 280 for both limits, and the rest
    // scrolls.
    m_linesArea->setMinimumHeight(std::min(kCuadreLinesMaxHeight, lines->sizeHint().height()));
    column->addWidget(m_linesArea);
    column->addSpacing(12);

    // 5. The sum.
    m_suma = cuadreLabel(QString(), this, Qt::AlignHCenter | Qt::AlignVCenter);
    m_suma->setObjectName(QStringLiteral("cuadreSuma"));
    // The text for a sum that does not match holds two amounts and may need a second line.
    m_suma->setWordWrap(true);
    column->addWidget(m_suma);
    column->addSpacing(16);

    // 6. The buttons.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("cuadreCancelar"));
    setKorvanStyleVariant(m_cancel, KorvanStyleVariant::textButton);
    m_confirm = new QPushButton(QStringLiteral("Confirmar montos"), this);
    m_confirm->setObjectName(QStringLiteral("cuadreConfirmar"));
    setKorvanStyleVariant(m_confirm, KorvanStyleVariant::filledButton);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    column->addLayout(actions);

    // Comes after all widgets are built, since applyTheme() styles labels from every section and
    // ends by setting the button.
    followKorvanTheme(this, [this] { applyTheme(); });
    // Sets the sum text and the button from the starting amounts, so the sheet opens in the right
    // state before anything is typed.
    refresh();
}

void CuadrePagoExcepcionSheet::onEdited(qint64 idGasto, QLineEdit *edit)
{
    // Stored before refresh(), which takes the sum from m_cuadre and not from the fields.
    m_cuadre.setTexto(idGasto, edit->text());
    // Lines that repeat the id show the one text they share.
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        // The field being typed in is skipped, because setText() would move its cursor to the end.
        // With ids 7, 9, 7, typing in the first field rewrites the third and leaves the second
        // alone.
        if (m_ids.at(i) == idGasto && m_fields.at(i) != edit && m_fields.at(i)->text() != edit->text())
            m_fields.at(i)->setText(edit->text());
    }
    refresh();
}

// Brings the sum line and the confirm button in step with m_cuadre. For a payment of 150.00 with
// 100.00 and 40.00 typed, the line shows 140.00 and the 150.00 it must reach, in the error colour,
// with the button disabled; changing 40.00 to 50.00 turns the line to the primary colour and
// enables the button.
void CuadrePagoExcepcionSheet::refresh()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const bool cuadra = m_cuadre.cuadra();
    const QString suma = formatAppCurrency(m_cuadre.suma(), m_moneda);
    m_suma->setText(cuadra ? QStringLiteral("Suma ") + suma + QStringLiteral(" = total del pago")
                           : QStringLiteral("Suma ") + suma + QStringLiteral(" — debe ser ") +
                                 formatAppCurrency(m_cuadre.pagoTotal(), m_moneda));
    t.text.bodyMedium.withWeight(600).withColor(cuadra ? t.scheme.primary : t.scheme.error).applyTo(m_suma);
    m_confirm->setEnabled(cuadra);
}

void CuadrePagoExcepcionSheet::applyTheme()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    const KorvanColorScheme &s = t.scheme;
    // The rule names the frame by its object name because a QLabel is a QFrame too: a plain QFrame
    // rule would also paint a box behind each label inside.
    m_summaryBox->setStyleSheet(QStringLiteral("QFrame#cuadreResumen { background: %1; border-radius: 12px; }")
                                    .arg(korvan_color::cssColor(korvan_color::withAlpha(s.surfaceContainerHighest, 0.6))));
    for (QLabel *label : m_boldLabels)
        t.text.bodyMedium.withWeight(600).withColor(s.onSurface).applyTo(label);
    for (QLabel *label : m_plainLabels)
        t.text.bodyMedium.withColor(s.onSurface).applyTo(label);
    for (QLabel *label : m_lineAmounts)
        t.text.bodySmall.withColor(s.onSurface).applyTo(label);
    for (QLabel *label : m_mutedLabels)
        t.text.labelSmall.withWeight(600).withColor(s.onSurfaceVariant).applyTo(label);
    // Judged on the absolute value, so a voucher above the payment stands out as much as one below
    // it. It must follow the loops above, which also style these two labels and would otherwise
    // paint over the highlight.
    const bool destaca = (m_cuadre.pagoTotal() - m_comprobanteTotal).abs() > kCuadreDiferenciaVisible;
    if (destaca) {
        // A scheme without a valid tertiary colour falls back to its secondary one.
        const QColor tertiary = s.tertiary.isValid() ? s.tertiary : s.secondary;
        t.text.bodyMedium.withColor(tertiary).applyTo(m_diferenciaCaption);
        t.text.bodyMedium.withWeight(600).withColor(tertiary).applyTo(m_diferencia);
    }
    // The sum's colour depends on both the theme and the match, so a theme swap has to set it
    // again.
    refresh();
}

// Lines and currency are taken by value, since they must last while the coroutine is suspended and
// the dialog is open.
QCoro::Task<std::optional<QMap<qint64, Decimal>>> CuadrePagoExcepcionSheet::show(QWidget *context,
                                                                                 QList<CuadrePagoExcepcionLinea> lineas,
                                                                                 QString moneda,
                                                                                 Decimal comprobanteTotal,
                                                                                 Decimal pagoTotal)
{
    // With no lines there is nothing to correct: no dialog opens, and the caller sees the same
    // empty result as after a cancel.
    if (lineas.isEmpty())
        co_return std::nullopt;
    CuadrePagoExcepcionSheet *sheet = nullptr;
    ModalPanelRoute *route = openCuadreRoute(context, lineas, moneda, comprobanteTotal, pagoTotal, &sheet);
    // Reads the amounts when called, not now, so they include the user's edits; the sheet must
    // still exist then. The map has one entry per expense id, so lines that repeat an id share one
    // amount.
    std::function<QMap<qint64, Decimal>()> montos = [sheet] { return sheet->cuadre().montos(); };
    const std::optional<QMap<qint64, Decimal>> result =
        co_await awaitTesoreriaDialog<QMap<qint64, Decimal>>(route, std::move(montos));
    co_return result;
}
