/*
 * Lets the user turn a quote into a Factura or a Boleta: a bottom sheet asks which one, then a
 * background task does the work. showCotizacionConvertirSheet asks puedeOfrecer first, awaits the
 * choice made in the widgets of convertirContenido, and starts convertirEnCurso only if the
 * choice, the calling widget and the conversions object are all still there. That task is
 * detached, so awaiting the sheet ends with the choice and not with the conversion. Its result
 * reaches the user as a toast and the caller through onConvertida.
 */
#include "features/modules/facturacion/ui/cotizaciones/cotizacion_convertir_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/cotizaciones/controllers/cotizacion_conversiones.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/sheet_flow.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The colours are read from the parent's theme once, when the button is built, so the button does
// not follow a theme change while the sheet is open. The parent must therefore already be known
// here.
QPushButton *convertirBotonTonal(QWidget *parent, const QString &icon, const QString &text, const QString &name)
{
    const KorvanThemeData t = KorvanTheme::of(parent);
    auto *button = new QPushButton(MaterialIcons::icon(icon, t.scheme.onSecondaryContainer), text, parent);
    button->setObjectName(name);
    button->setMinimumHeight(44);
    // The radius of 22 is half the minimum height of 44, which gives fully round ends; change both
    // together.
    button->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:22px;"
                                         "padding:0 16px;font-weight:600;}")
                              .arg(t.scheme.secondaryContainer.name(), t.scheme.onSecondaryContainer.name()));
    return button;
}

// Builds the content without a parent and returns it for the sheet to take. Both buttons end the
// sheet through closeWith, and the value given there is what openSheet hands back to the awaiting
// coroutine.
QWidget *convertirContenido(ModuleSheet<CotizacionConversionTipo> &sheet, const QString &codigo)
{
    auto *content = new QWidget;
    const KorvanThemeData t = KorvanTheme::of(&sheet);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(20, 8, 20, 24);
    layout->setSpacing(0);
    auto *title = new QLabel(QStringLiteral("Convertir a comprobante"), content);
    KorvanTheme::moduleSheetTitleStyle(&sheet).withWeight(800).applyTo(title);
    auto *subtitle = new QLabel(QStringLiteral("Cotización · ") + codigo, content);
    KorvanTheme::cardSubtitleStyle(&sheet).withColor(t.scheme.onSurfaceVariant).applyTo(subtitle);
    QPushButton *factura = convertirBotonTonal(content, QStringLiteral("receipt_long_outlined"),
                                               QStringLiteral("Factura (01)"), QStringLiteral("convertirFactura"));
    QPushButton *boleta = convertirBotonTonal(content, QStringLiteral("receipt_outlined"),
                                              QStringLiteral("Boleta (03)"), QStringLiteral("convertirBoleta"));
    layout->addWidget(title);
    layout->addSpacing(6);
    layout->addWidget(subtitle);
    layout->addSpacing(16);
    layout->addWidget(factura);
    layout->addSpacing(8);
    layout->addWidget(boleta);
    // The sheet is also the context object of the connection, so the captured reference is not
    // used after the sheet is destroyed.
    QObject::connect(factura, &QPushButton::clicked, &sheet,
                     [&sheet] { sheet.closeWith(CotizacionConversionTipo::factura); });
    QObject::connect(boleta, &QPushButton::clicked, &sheet,
                     [&sheet] { sheet.closeWith(CotizacionConversionTipo::boleta); });
    return content;
}

// Runs detached, so its arguments are taken by value and live in the coroutine frame, not in the
// caller's. onConvertida stays there too while it is awaited, which keeps the captures of a lambda
// coroutine alive until it ends.
QCoro::Task<void> convertirEnCurso(QPointer<QWidget> context, qint64 cotizacionId, OrderedJsonObject body,
                                   CotizacionConversiones *conversiones,
                                   std::function<QCoro::Task<void>()> onConvertida)
{
    const AliveGuard alive(context.data());
    OperationOptions options;
    options.showFailure = [](const QString &text) { MirethFeedback::error(text); };
    // Called in the middle of the conversion, before the check on alive below, so it tests the
    // widget itself.
    std::function<void(const QString &)> comprobando = [context](const QString &texto) {
        if (context)
            MirethFeedback::info(texto);
    };
    std::function<QCoro::Task<std::optional<IssueResult<CotizacionConvertida>>>()> work =
        [conversiones, cotizacionId, body, comprobando] { return conversiones->convertir(cotizacionId, body, comprobando); };
    const OperationOutcome<std::optional<IssueResult<CotizacionConvertida>>> outcome =
        co_await runOperation(alive, options, work);
    // The order matters: the value is dereferenced only after the operation is known to be done,
    // and the inner optional only after the outer one. An empty inner optional ends the task with
    // no toast from here.
    if (!alive || !outcome.done() || !outcome.value || !*outcome.value)
        co_return;
    const IssueResult<CotizacionConvertida> &resultado = **outcome.value;
    // A conversion can complete without issuing anything; then record is not touched and the
    // message of the result is shown instead.
    if (!resultado.issued()) {
        MirethFeedback::error(resultado.message);
        co_return;
    }
    // issued() was checked above, before record is dereferenced. With answered true, onConvertida
    // then runs, for instance to reload the detail; with answered false only the toast appears.
    MirethFeedback::success(resultado.record->texto);
    // Found by the look-up: the detail it read is already handed on.
    if (resultado.answered && onConvertida)
        co_await onConvertida();
}

} // namespace

QCoro::Task<void> showCotizacionConvertirSheet(QWidget *context, QString codigo, qint64 cotizacionId,
                                               CotizacionConversiones &conversiones,
                                               std::function<QCoro::Task<void>()> onConvertida)
{
    if (!conversiones.puedeOfrecer(cotizacionId))
        co_return;
    // The sheet can stay open for any length of time, so both objects are held weakly across the
    // co_await and tested again after it.
    const QPointer<QWidget> caller(context);
    const QPointer<CotizacionConversiones> holder(&conversiones);
    SheetFlowOptions flow;
    flow.sheet.alwaysBottomSheet = true;
    flow.objectName = QStringLiteral("cotizacionConvertirSheet");
    const auto make = [codigo](ModuleSheet<CotizacionConversionTipo> &sheet) {
        return convertirContenido(sheet, codigo);
    };
    const std::optional<CotizacionConversionTipo> tipo =
        co_await openSheet<CotizacionConversionTipo>(context, flow, make);
    // No choice means the sheet was closed without pressing either button, and nothing is
    // converted.
    if (!tipo || !caller || !holder)
        co_return;
    startDetached(convertirEnCurso(caller, cotizacionId, cotizacionConversionBody(*tipo), holder.data(),
                                   std::move(onConvertida)),
                  QStringLiteral("[Cotizaciones] convertir"));
}
