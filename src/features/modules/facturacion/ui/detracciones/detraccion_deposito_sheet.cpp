/*
 * Shows the deposit data of one detraction in a sheet, with a copy button on the values meant to
 * be typed elsewhere. The widget runs the caller's loader after construction, stores either the
 * data or an error text, and rebuilds its whole body whenever that state changes. A generation
 * counter makes the latest load decide the outcome, so a retry can start while an older one is
 * pending. Closing goes out as cerrarSolicitado, which the dialog function at the end turns into a
 * rejection of the sheet.
 */
#include "features/modules/facturacion/ui/detracciones/detraccion_deposito_sheet.h"

#include "core/api/mensaje_error_amigable.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/facturacion/ui/detracciones/detraccion_deposito_datos.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/finanzas_sheet_theme.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheets.h"
#include "widgets/sheet_flow.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

using korvan_color::withAlpha;

const QString kTag = QStringLiteral("DetraccionDepositoSheet");
const QColor kTeal = korvan_color::argb(0xFF14B8A6);

// The style is passed as a function, not as a finished value, so that it can be worked out again
// from the label's current theme. The closure owns its copy of it, since the caller's argument is
// gone after this call.
QLabel *texto(QWidget *parent, const QString &text, std::function<KorvanTextStyle(const QWidget *)> style)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    followKorvanTheme(label, [label, style = std::move(style)] { style(label).applyTo(label); });
    return label;
}

KorvanTextStyle dimmedSmall(const QWidget *w)
{
    const KorvanThemeData t = KorvanTheme::of(w);
    return t.text.bodySmall.withColor(t.scheme.onSurfaceVariant);
}

// Builds only the look of the button; the caller connects the click, because only it knows the
// row's text.
QToolButton *copiarBoton(QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("depositoCopiar"));
    button->setToolTip(QStringLiteral("Copiar"));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(28, 28);
    button->setIconSize(QSize(16, 16));
    followKorvanTheme(button, [button] {
        button->setIcon(MaterialIcons::icon(QStringLiteral("content_copy_outlined"), KorvanTheme::of(button).scheme.primary));
    });
    return button;
}

// Codes stand apart from their descriptions in a small teal chip.
QLabel *codigoChip(QWidget *parent, const QString &code)
{
    auto *chip = new QLabel(code, parent);
    chip->setObjectName(QStringLiteral("depositoCodigo"));
    chip->setAlignment(Qt::AlignCenter);
    chip->setFixedHeight(20);
    chip->setMinimumWidth(32);
    chip->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // font() gives the current font as read-only, so a copy is changed and set back.
    QFont font = chip->font();
    font.setPixelSize(10);
    font.setBold(true);
    chip->setFont(font);
    // HexArgb writes the alpha into the colour, as style sheets read #AARRGGBB. The default name()
    // would drop it and paint the 12% fill as solid teal.
    chip->setStyleSheet(QStringLiteral("QLabel#depositoCodigo { color: %1; background: %2; border: 1px solid %3;"
                                       " border-radius: 6px; padding: 0 6px; }")
                            .arg(kTeal.name(QColor::HexArgb), withAlpha(kTeal, 0.12).name(QColor::HexArgb),
                                 withAlpha(kTeal, 0.45).name(QColor::HexArgb)));
    return chip;
}

// A push button sized by the layout of its content.
class HeroButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    // QPushButton measures its own text and icon and ignores a layout placed inside it. The hero
    // has neither, so without these overrides it would be too small for its labels.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QPushButton::sizeHint(); }
    QSize minimumSizeHint() const override
    {
        return layout() ? layout()->minimumSize() : QPushButton::minimumSizeHint();
    }
};

// One-pixel line placed between two visible rows of a group.
QFrame *divisor(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    followKorvanTheme(line, [line] {
        line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                .arg(withAlpha(KorvanTheme::of(line).scheme.outlineVariant, 0.6).name(QColor::HexArgb)));
    });
    return line;
}

} // namespace

// The loader is kept as a member because each retry calls it again, so it must be callable more
// than once. A first body is built at once, before any load has started. The timer has this widget
// as its context, so if the widget is destroyed before the event loop turns, the load never
// begins.
DetraccionDepositoSheet::DetraccionDepositoSheet(DetraccionDepositoLoader loader, QWidget *parent)
    : QWidget(parent)
    , m_loader(std::move(loader))
{
    setObjectName(QStringLiteral("detraccionDepositoSheet"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    construir();
    // Loads once, after the first frame.
    QTimer::singleShot(0, this, [this] { startDetached(cargar(), kTag); });
}

// Runs one load from start to finish: it switches to the loading body, awaits the loader, then
// stores the data or the error and rebuilds. The part before the await runs straight away, inside
// the timer or the click that started it.
QCoro::Task<void> DetraccionDepositoSheet::cargar()
{
    // Has to exist before the await, since the widget can be destroyed while the loader is
    // pending.
    const AliveGuard alive(this);
    // Each load takes its own number. If load 1 is pending when a retry starts load 2, load 1
    // later finds 1 against 2 and leaves without touching the state.
    const quint64 generacion = ++m_generacion;
    m_cargando = true;
    m_error.reset();
    construir();
    // The failure is held rather than handled in the catch, so that it goes through the same check
    // as a success: an outdated load must not replace newer data with its error.
    std::exception_ptr fallo;
    QJsonObject datos;
    try {
        datos = co_await m_loader();
    } catch (...) {
        fallo = std::current_exception();
    }
    // The order matters: m_generacion is a member and may only be read once the widget is known to
    // exist.
    if (!alive || generacion != m_generacion)
        co_return;
    m_cargando = false;
    if (fallo) {
        m_error = textoPropioDelFallo(fallo);
        // Data from an earlier load is dropped, so an error is never kept alongside old values. On
        // success the error is already clear, because it was reset when the load began.
        m_datos.reset();
    } else {
        m_datos = std::move(datos);
    }
    construir();
}

// Replaces the body with one that fits the current state. Loading is tested first, then the error,
// so data still held from before is not shown during a reload.
void DetraccionDepositoSheet::construir()
{
    // The old body can't be deleted directly: a click on its own "Reintentar" button leads here
    // while that button is still emitting the signal. Hiding it takes it out of the layout's space
    // until the event loop deletes it.
    if (m_cuerpo) {
        m_cuerpo->hide();
        m_cuerpo->deleteLater();
    }
    if (m_cargando) {
        m_cuerpo = new QWidget(this);
        auto *l = new QVBoxLayout(m_cuerpo);
        l->setContentsMargins(0, 48, 0, 48);
        auto *spinner = new CircularProgressIndicator(36, 4.0, m_cuerpo);
        spinner->setObjectName(QStringLiteral("depositoCargando"));
        l->addWidget(spinner, 0, Qt::AlignCenter);
    } else if (m_error) {
        m_cuerpo = new QWidget(this);
        auto *l = new QVBoxLayout(m_cuerpo);
        l->setContentsMargins(0, 24, 0, 24);
        l->setSpacing(16);
        QLabel *mensaje = texto(m_cuerpo, *m_error, [](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            return t.text.bodyMedium.withColor(t.scheme.error);
        });
        mensaje->setObjectName(QStringLiteral("depositoError"));
        mensaje->setAlignment(Qt::AlignCenter);
        l->addWidget(mensaje);
        auto *reintentar = new QPushButton(QStringLiteral("Reintentar"), m_cuerpo);
        reintentar->setObjectName(QStringLiteral("depositoReintentar"));
        applySheetFooterPlainOutlinedTextButtonStyle(reintentar);
        followKorvanTheme(reintentar, [reintentar] {
            reintentar->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), KorvanTheme::of(reintentar).scheme.primary));
        });
        // Starts a fresh load, whose first step replaces this error body with the spinner.
        connect(reintentar, &QPushButton::clicked, this, [this] { startDetached(cargar(), kTag); });
        auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), m_cuerpo);
        cerrar->setObjectName(QStringLiteral("depositoCerrar"));
        applySheetFooterPlainTextButtonStyle(cerrar);
        connect(cerrar, &QPushButton::clicked, this, &DetraccionDepositoSheet::cerrarSolicitado);
        auto *fila = new QHBoxLayout;
        fila->addStretch(1);
        fila->addWidget(reintentar);
        fila->addWidget(cerrar);
        fila->addStretch(1);
        l->addLayout(fila);
    } else {
        m_cuerpo = construirDatos();
    }
    m_layout->addWidget(m_cuerpo);
}

// Builds the page for loaded data: title, amount, one section per group and the close button.
// Without data it works from an empty map, in which every key counts as missing.
QWidget *DetraccionDepositoSheet::construirDatos()
{
    const QJsonObject datos = m_datos.value_or(QJsonObject());
    auto *page = new QWidget(this);
    auto *l = new QVBoxLayout(page);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);

    QLabel *titulo = texto(page, QStringLiteral("Datos para el depósito"), &KorvanTheme::moduleSheetTitleStyle);
    titulo->setObjectName(QStringLiteral("depositoTitulo"));
    l->addWidget(titulo);
    l->addSpacing(4);
    l->addWidget(texto(page, QStringLiteral("Úsalos en SOL / Banco de la Nación. No se paga desde aquí."), &dimmedSmall));
    l->addSpacing(16);
    // The same formatted amount also appears as a row of the last group; both come from
    // montoDepositoTexto().
    l->addWidget(montoHero(detraccion_deposito::montoDepositoTexto(datos)));

    for (const detraccion_deposito::GrupoDatos &grupo : detraccion_deposito::gruposDeposito(datos)) {
        auto *body = new QWidget(page);
        body->setObjectName(QStringLiteral("depositoGrupo"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        // Tracks the first row that is really drawn, not the first in the list. With rows shown,
        // hidden, shown, a single divider results, and none comes before the first or after the
        // last.
        bool primera = true;
        for (const detraccion_deposito::FilaDato &dato : grupo.filas) {
            if (!dato.visible())
                continue;
            if (!primera)
                column->addWidget(divisor(body));
            primera = false;
            auto *row = new QWidget(body);
            row->setObjectName(QStringLiteral("depositoFila"));
            row->setAccessibleName(dato.label);
            auto *rl = new QVBoxLayout(row);
            rl->setContentsMargins(0, 0, 0, 0);
            rl->setSpacing(2);
            rl->addWidget(texto(row, dato.label, &dimmedSmall));
            auto *line = new QHBoxLayout;
            line->setSpacing(8);
            // A row may have a code and no value. The chip then stands alone beside an empty value
            // label, whose stretch still keeps the copy button at the right edge.
            const QString code = dato.code.value_or(QString()).trimmed();
            if (!code.isEmpty())
                line->addWidget(codigoChip(row, code), 0, Qt::AlignVCenter);
            // Copied out so that the style closure does not refer to the row, which goes away with
            // the list of groups when the loop ends.
            const bool emphasised = dato.emphasised;
            QLabel *value = texto(row, dato.value.trimmed(), [emphasised](const QWidget *w) {
                return KorvanTheme::cardSubtitleStyle(w).withWeight(emphasised ? 700 : 600);
            });
            value->setObjectName(QStringLiteral("depositoValor"));
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            line->addWidget(value, 1, Qt::AlignVCenter);
            if (dato.copiable) {
                QToolButton *copy = copiarBoton(row);
                // Copies for the same reason: the click comes long after the groups are gone.
                // textoACopiar() gives the code when the value is empty, so the button matches
                // what the row shows.
                const QString label = dato.label;
                const QString text = dato.textoACopiar();
                connect(copy, &QToolButton::clicked, this, [this, label, text] { copiar(label, text); });
                line->addWidget(copy, 0, Qt::AlignVCenter);
            }
            rl->addLayout(line);
            column->addWidget(row);
        }
        l->addSpacing(20);
        // A group whose rows are all hidden still gets its section, with an empty body under the
        // title.
        l->addWidget(FinanzasSheetTheme::groupedSection(page, body, grupo.icon, grupo.title));
    }

    l->addSpacing(24);
    auto *cerrar = new QPushButton(QStringLiteral("Cerrar"), page);
    cerrar->setObjectName(QStringLiteral("depositoCerrar"));
    applySheetFooterPlainOutlinedTextButtonStyle(cerrar);
    cerrar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(cerrar, &QPushButton::clicked, this, &DetraccionDepositoSheet::cerrarSolicitado);
    l->addWidget(cerrar);
    l->addStretch(1);
    return page;
}

// Makes the large amount card, which is one button that copies the amount. It is created as a
// child of the sheet, but adding it to the page's layout moves it under the page, so it is deleted
// with that body on the next rebuild.
QWidget *DetraccionDepositoSheet::montoHero(const QString &monto)
{
    auto *hero = new HeroButton(this);
    hero->setObjectName(QStringLiteral("depositoMontoHero"));
    hero->setCursor(Qt::PointingHandCursor);
    hero->setFlat(true);
    auto *row = new QHBoxLayout(hero);
    row->setContentsMargins(16, 14, 16, 14);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    QLabel *caption = texto(hero, QStringLiteral("Monto a depositar"), &dimmedSmall);
    QLabel *amount = texto(hero, monto, [](const QWidget *w) {
        const KorvanThemeData t = KorvanTheme::of(w);
        return t.text.headlineSmall.withWeight(700).withColor(t.scheme.onSurface);
    });
    amount->setObjectName(QStringLiteral("depositoMonto"));
    column->addWidget(caption);
    column->addWidget(amount);
    row->addLayout(column, 1);
    auto *icon = new QLabel(hero);
    followKorvanTheme(icon, [icon] {
        icon->setPixmap(MaterialIcons::icon(QStringLiteral("content_copy_outlined"), KorvanTheme::of(icon).scheme.primary)
                            .pixmap(20, 20));
    });
    row->addWidget(icon, 0, Qt::AlignVCenter);
    // Mouse events pass through the labels and the icon to the button below, so the whole card
    // reacts as one surface.
    for (QWidget *w : {static_cast<QWidget *>(caption), static_cast<QWidget *>(amount), static_cast<QWidget *>(icon)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    followKorvanTheme(hero, [hero] {
        const KorvanThemeData t = KorvanTheme::of(hero);
        // The selector names the hero, which keeps its background and border off the labels inside
        // it.
        hero->setStyleSheet(QStringLiteral("QPushButton#depositoMontoHero { background: %1; border: 1px solid %2;"
                                           " border-radius: 16px; text-align: left; }")
                                .arg(withAlpha(t.scheme.primary, 0.08).name(QColor::HexArgb),
                                     withAlpha(t.scheme.primary, 0.25).name(QColor::HexArgb)));
    });
    // The amount is captured by value, as the parameter does not outlive this call. What is copied
    // is the formatted text on display, not the bare number.
    connect(hero, &QPushButton::clicked, this, [this, monto] { copiar(QStringLiteral("Monto"), monto); });
    return hero;
}

// Shared by the row buttons and the hero. The label only names the field in the message, as in
// "Monto copiado".
void DetraccionDepositoSheet::copiar(const QString &label, const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    MirethFeedback::success(label + QStringLiteral(" copiado"));
}

// Opens the sheet and completes once openSheet() does. The sheet's bool result is not used, since
// this dialog only shows data.
QCoro::Task<void> showDetraccionDepositoIndividualDialog(QWidget *context, DetraccionDepositoLoader loader)
{
    SheetFlowOptions flow;
    flow.sheet.heightFactor = 0.78;
    flow.objectName = QStringLiteral("detraccionDepositoDialog");
    // The scrolling frame holds the finance sheet frame around the body.
    auto make = [&loader](ModuleSheet<bool> &sheet) {
        // The loader is captured by reference and moved from here, so this function can build only
        // one body. The reference stays valid because the parameter lives in the coroutine until
        // the await below ends.
        auto *body = new DetraccionDepositoSheet(std::move(loader));
        // The sheet is the context of the connection, so the captured pointer is not used after
        // the sheet is destroyed.
        QObject::connect(body, &DetraccionDepositoSheet::cerrarSolicitado, &sheet, [s = &sheet] { s->reject(); });
        return FinanzasSheetTheme::wrapFormScope(&sheet, FinanzasSheetTheme::sheetShell(&sheet, body));
    };
    co_await openSheet<bool>(context, flow, make);
}
