/*
 * Builds a confirmation dialog and lets a coroutine wait for the user's answer. show creates the
 * sheet and its route through openExcepcionRoute, which ties the two buttons to rejecting and
 * accepting that route, then awaits the route and passes on the resulting text or nothing. The
 * sheet fixes its wording once, at construction, and fills the title, the body and the confirm
 * button from it. Text styles are given as functions that read the theme of the widget passed to
 * them, not as fixed colours.
 */
#include "features/finance/ui/excepcion_sheet.h"

#include "features/finance/ui/tesoreria_dialog_frame.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "widgets/finanzas_sheet_views.h"
#include "widgets/themed_icon_view.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kExcepcionMaxWidth = 420;

// Hands back two things: the route as the return value and the new sheet through the out
// parameter, which show needs for the reason text. The sheet must exist before the dialog is
// opened around it, and its buttons before they are connected.
ModalPanelRoute *openExcepcionRoute(QWidget *context, ExcepcionSheetContexto contexto, bool cobroEsExceso,
                                    const std::optional<ExcepcionTesoreriaResumen> &tesoreria, ExcepcionSheet **sheet)
{
    *sheet = new ExcepcionSheet(contexto, cobroEsExceso, tesoreria);
    ModalPanelRoute *route = openTesoreriaDialog(context, *sheet, kExcepcionMaxWidth, QStringLiteral("excepcionSheetRoute"));
    route->setAccessibleDescription((*sheet)->textos().titulo);
    // The route is the receiver, so Qt drops both connections when it is destroyed. The sheet
    // itself stays unaware of the dialog that holds it.
    QObject::connect((*sheet)->cancelButton(), &QPushButton::clicked, route, &QDialog::reject);
    QObject::connect((*sheet)->confirmButton(), &QPushButton::clicked, route, &QDialog::accept);
    return route;
}

} // namespace

// m_textos is filled in the initializer list because the title, the body and the confirm label
// below are all read from it.
ExcepcionSheet::ExcepcionSheet(ExcepcionSheetContexto contexto, bool cobroEsExceso,
                               const std::optional<ExcepcionTesoreriaResumen> &tesoreria, QWidget *parent)
    : QWidget(parent)
    , m_textos(excepcionSheetTextos(contexto, cobroEsExceso, tesoreria))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *icon = new ThemedIconView(
        QStringLiteral("report_outlined"), 28, [](const QWidget *c) { return KorvanTheme::of(c).scheme.primary; }, this);
    m_title = new FinanzasClampedText(
        m_textos.titulo,
        [](const QWidget *c) {
            const KorvanThemeData t = KorvanTheme::of(c);
            return t.text.titleMedium.withWeight(600).withColor(t.scheme.onSurface);
        },
        0, Qt::AlignHCenter, this);
    m_body = new FinanzasClampedText(
        m_textos.cuerpo,
        [](const QWidget *c) {
            const KorvanThemeData t = KorvanTheme::of(c);
            return t.text.bodyMedium.withHeight(1.35).withColor(t.scheme.onSurfaceVariant);
        },
        0, Qt::AlignHCenter, this);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(m_title);
    column->addSpacing(10);
    column->addWidget(m_body);
    const QStringList detalles = excepcionTesoreriaDetalles(tesoreria);
    // The column has no spacing of its own. This 6 plus a line's top margin of 6 sets the first
    // detail 12 below the body, and later ones 6 apart; without details the gap is left out.
    if (!detalles.isEmpty())
        column->addSpacing(6);
    for (const QString &detalle : detalles) {
        auto *line = new FinanzasClampedText(
            detalle,
            [](const QWidget *c) {
                const KorvanThemeData t = KorvanTheme::of(c);
                return t.text.bodySmall.withHeight(1.35).withColor(t.scheme.onSurface);
            },
            0, Qt::AlignHCenter, this);
        line->setObjectName(QStringLiteral("excepcionDetalle"));
        line->setContentsMargins(0, 6, 0, 0);
        column->addWidget(line);
        m_details << line;
    }
    column->addSpacing(20);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancelar"), this);
    m_cancel->setObjectName(QStringLiteral("excepcionCancelar"));
    setKorvanStyleVariant(m_cancel, KorvanStyleVariant::textButton);
    m_confirm = new QPushButton(m_textos.confirmar, this);
    m_confirm->setObjectName(QStringLiteral("excepcionConfirmar"));
    setKorvanStyleVariant(m_confirm, KorvanStyleVariant::filledButton);
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    column->addLayout(actions);
}

QCoro::Task<std::optional<QString>> ExcepcionSheet::show(QWidget *context, ExcepcionSheetContexto contexto,
                                                         bool cobroEsExceso,
                                                         std::optional<ExcepcionTesoreriaResumen> tesoreria)
{
    ExcepcionSheet *sheet = nullptr;
    ModalPanelRoute *route = openExcepcionRoute(context, contexto, cobroEsExceso, tesoreria, &sheet);
    // The lambda holds its own copy of the text, so calling it later does not reach into the
    // sheet.
    std::function<QString()> motivo = [texto = sheet->textos().motivo] { return texto; };
    const std::optional<QString> result = co_await awaitTesoreriaDialog<QString>(route, std::move(motivo));
    co_return result;
}
