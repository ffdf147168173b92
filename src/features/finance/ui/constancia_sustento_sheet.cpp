/*
 * Lists the gaps with their amounts, takes an optional reason and hands that text back to a
 * waiting coroutine. show() has the sheet built and put in a dialog, whose reject and accept are
 * wired to the sheet's two buttons from outside, so the sheet itself closes nothing. The reason is
 * read from the field through a callback given to the dialog helper. No certificate is generated
 * here: the caller gets only the text and acts on it.
 */
#include "features/finance/ui/constancia_sustento_sheet.h"

#include "core/formatting/app_format.h"
#include "features/finance/ui/tesoreria_dialog_frame.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/themed_icon_view.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kConstanciaMaxWidth = 460;

// One line of text cut with an ellipsis at the label's width.
class ConstanciaElidedLabel : public QLabel
{
public:
    ConstanciaElidedLabel(const QString &text, QWidget *parent)
        : QLabel(parent)
        , m_full(text)
    {
        // The text's own width is ignored, so a long name cannot widen the sheet; the label takes
        // what the amount beside it leaves.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(text);
        QLabel::setText(text);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        // Cut again from the full text at each resize. Starting from text() would start from an
        // already shortened name, which could not grow back when the window widens.
        QLabel::setText(fontMetrics().elidedText(m_full, Qt::ElideRight, width()));
        QLabel::resizeEvent(event);
    }

private:
    QString m_full;
};

// Hands back two things: the dialog to wait on, and through `sheet` the widget whose field is read
// for the result. The sheet is made without a parent and passed to the dialog helper.
ModalPanelRoute *openConstanciaRoute(QWidget *context, const QList<GapConstanciaSustento> &gaps,
                                     ConstanciaSustentoSheet **sheet)
{
    *sheet = new ConstanciaSustentoSheet(gaps);
    ModalPanelRoute *route = openTesoreriaDialog(context, *sheet, kConstanciaMaxWidth, QStringLiteral("constanciaSustentoRoute"));
    route->setAccessibleDescription(QStringLiteral("Constancia de sustento financiero"));
    QObject::connect((*sheet)->cancelButton(), &QPushButton::clicked, route, &QDialog::reject);
    // Accepts without a check, since a blank reason is a valid answer that motivo() turns into the
    // default text.
    QObject::connect((*sheet)->confirmButton(), &QPushButton::clicked, route, &QDialog::accept);
    return route;
}

} // namespace

const QString ConstanciaSustentoSheet::kMotivoPorDefecto =
    QStringLiteral("Constancia de sustento financiero (sin IGV) por gap fiscal");

ConstanciaSustentoSheet::ConstanciaSustentoSheet(const QList<GapConstanciaSustento> &gaps, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Icon, title and explanation receive their looks as functions of the widget rather than fixed
    // values, which is why applyTheme() does not touch them.
    auto *icon = new ThemedIconView(
        QStringLiteral("description_outlined"), 28, [](const QWidget *c) { return KorvanTheme::of(c).scheme.primary; },
        this);
    auto *title = new FinanzasClampedText(
        QStringLiteral("Constancia de sustento financiero"),
        [](const QWidget *c) {
            const KorvanThemeData t = KorvanTheme::of(c);
            return t.text.titleMedium.withWeight(600).withColor(t.scheme.onSurface);
        },
        0, Qt::AlignHCenter, this);
    auto *text = new FinanzasClampedText(
        QStringLiteral("El pago es correcto pero falta sustento fiscal por el saldo indicado. Se generará "
                       "automáticamente un PDF tipo constancia (sin IGV) por cada gap y quedará en los documentos del "
                       "gasto, igual que un comprobante adjunto."),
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

    for (const GapConstanciaSustento &gap : gaps) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *name = new ConstanciaElidedLabel(gapLabel(gap), this);
        // Every row uses the same two object names. To reach a given row use m_names and
        // m_amounts, which follow the order of the gaps: index 1 in both belongs to the second
        // gap.
        name->setObjectName(QStringLiteral("constanciaGap"));
        // Each gap in its own expense's currency.
        auto *amount = new QLabel(formatAppCurrency(gap.monto, gap.gasto.moneda), this);
        amount->setObjectName(QStringLiteral("constanciaMonto"));
        amount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Only the name stretches, so in a narrow window the name is cut and the amount stays
        // whole.
        row->addWidget(name, 1);
        row->addWidget(amount, 0);
        column->addLayout(row);
        column->addSpacing(6);
        m_names << name;
        m_amounts << amount;
    }
    column->addSpacing(8);

    m_motivoLabel = new QLabel(QStringLiteral("Motivo (opcional)"), this);
    m_motivo = new QPlainTextEdit(this);
    m_motivo->setObjectName(QStringLiteral("constanciaMotivo"));
    m_motivo->setPlaceholderText(QStringLiteral("Ej. proveedor no emitió factura por el saldo"));
    // Tab moves on to the buttons instead of typing a tab into the reason.
    m_motivo->setTabChangesFocus(true);
    m_motivoLabel->setBuddy(m_motivo);
    column->addWidget(m_motivoLabel);
    column->addSpacing(4);
    column->addWidget(m_motivo);
    column->addSpacing(18);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("constanciaCancelar"));
    setKorvanStyleVariant(m_cancel, KorvanStyleVariant::textButton);
    m_confirm = new QPushButton(QStringLiteral("Generar constancia"), this);
    m_confirm->setObjectName(QStringLiteral("constanciaGenerar"));
    setKorvanStyleVariant(m_confirm, KorvanStyleVariant::filledButton);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    column->addLayout(actions);
    // Kept last: applyTheme() uses the caption, the reason field and both label lists, so all of
    // them must exist before the callback can run.
    followKorvanTheme(this, [this] { applyTheme(); });
}

QString ConstanciaSustentoSheet::gapLabel(const GapConstanciaSustento &gap)
{
    // Each candidate is trimmed before it is judged, so a text of blanks counts as missing. With a
    // concept of two spaces and the description "Flete" the row reads "Flete"; with both blank and
    // id 42 it reads "Gasto #42".
    const QString especifica = gap.gasto.economicoEspecifica.value_or(QString()).trimmed();
    if (!especifica.isEmpty())
        return especifica;
    const QString descripcion = gap.gasto.descripcion.value_or(QString()).trimmed();
    if (!descripcion.isEmpty())
        return descripcion;
    return QStringLiteral("Gasto #") + QString::number(gap.idGasto);
}

QString ConstanciaSustentoSheet::motivo() const
{
    // Only the ends are trimmed; line breaks inside the reason stay. The result is never empty, so
    // an accepted dialog can be told from a cancelled one by the presence of a value alone.
    const QString typed = m_motivo->toPlainText().trimmed();
    return typed.isEmpty() ? kMotivoPorDefecto : typed;
}

void ConstanciaSustentoSheet::applyTheme()
{
    const KorvanThemeData t = KorvanTheme::of(this);
    for (QLabel *name : m_names)
        t.text.bodyMedium.withColor(t.scheme.onSurface).applyTo(name);
    for (QLabel *amount : m_amounts)
        t.text.bodyMedium.withWeight(700).withColor(t.scheme.primary).applyTo(amount);
    t.text.labelMedium.withWeight(600).withColor(t.scheme.onSurfaceVariant).applyTo(m_motivoLabel);
    // Two to four lines high.
    const QFontMetrics metrics(m_motivo->font());
    // What the field needs besides its lines: the frame and the document margin, each counted at
    // top and bottom. With a frame of 1, a margin of 4 and a line spacing of 16 this is 2 + 8 =
    // 10, so the height runs from 42 to 74.
    const int frame = 2 * m_motivo->frameWidth() + int(std::ceil(m_motivo->document()->documentMargin() * 2));
    m_motivo->setMinimumHeight(2 * metrics.lineSpacing() + frame);
    m_motivo->setMaximumHeight(4 * metrics.lineSpacing() + frame);
}

// The list is taken by value because the coroutine is suspended while the dialog is open, and a
// reference could outlive the caller's list.
QCoro::Task<std::optional<QString>> ConstanciaSustentoSheet::show(QWidget *context, QList<GapConstanciaSustento> gaps)
{
    if (gaps.isEmpty())
        co_return std::nullopt;
    ConstanciaSustentoSheet *sheet = nullptr;
    ModalPanelRoute *route = openConstanciaRoute(context, gaps, &sheet);
    // A function and not a text, since nothing has been typed yet at this point. It holds a bare
    // pointer, so it must be called while the sheet still exists.
    std::function<QString()> motivo = [sheet] { return sheet->motivo(); };
    const std::optional<QString> result = co_await awaitTesoreriaDialog<QString>(route, std::move(motivo));
    co_return result;
}
