/*
 * Implements the filled button that issues a document and tells the user whether the company works
 * in production or in SUNAT's BETA environment. The look starts from the cached mode, and a
 * detached read then confirms or corrects it, announcing a correction with modoProduccionChanged.
 * What the button shows is spread over child labels, an icon and a spinner: refresh sets texts,
 * visibility and the enabled state, while applyStyle sets the colours. A change of the enabled
 * state leads back to applyStyle through changeEvent.
 */
#include "features/modules/facturacion/ui/shared/facturacion_emit_button.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "core/errors/app_exception.h"
#include "features/modules/empresa/repositories/empresa_repository.h"
#include "features/modules/empresa/services/modo_produccion_cache.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_sheet_buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QString facturacionSunatActionTooltipPara(bool produccion)
{
    return produccion ? QStringLiteral("Reenviar a SUNAT")
                      : QStringLiteral("Reenviar a SUNAT · BETA (homologación SUNAT, no fiscal real)");
}

// The repository is taken by reference and used after the coroutine starts, so it must outlive the
// returned task.
QCoro::Task<QString> facturacionSunatActionTooltip(EmpresaRepository &empresa)
{
    const bool produccion = co_await facturacionEsModoProduccion(empresa);
    co_return facturacionSunatActionTooltipPara(produccion);
}

FacturacionEmitFilledButton::FacturacionEmitFilledButton(EmpresaRepository &empresa, const QString &label,
                                                         QWidget *parent)
    : QPushButton(parent)
    , m_label(label)
    , m_icon(new QLabel(this))
    , m_spinner(new CircularProgressIndicator(18, 2.5, this))
    , m_main(new QLabel(this))
    , m_note(new QLabel(kFacturacionNotaBeta, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without this, a button inside a QDialog could be pressed by Enter typed in another field.
    setAutoDefault(false);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    auto *column = new QVBoxLayout;
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(m_main);
    column->addWidget(m_note);
    column->addStretch(1);
    // The labels take the row's width, so the note wraps only when it must.
    row->addWidget(m_icon);
    row->addWidget(m_spinner);
    row->addLayout(column, 1);
    // The children cover most of the button, so they let the pointer through; otherwise a click on
    // the label would not land on the button itself.
    for (QWidget *w : {static_cast<QWidget *>(m_icon), static_cast<QWidget *>(m_spinner),
                       static_cast<QWidget *>(m_main), static_cast<QWidget *>(m_note)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_main->setAlignment(Qt::AlignCenter);
    m_note->setAlignment(Qt::AlignCenter);
    // A long label on a narrow button takes a second line rather than losing its ends.
    m_main->setWordWrap(true);
    m_note->setWordWrap(true);
    connect(this, &QPushButton::clicked, this, &FacturacionEmitFilledButton::onPressed);

    // A fresh kept answer shows the final look at once; the read still runs
    // and then serves from that answer.
    m_produccion = empresa.modoProduccionCache().vigente();
    // Colours are pushed into the children by hand, so a theme change has to run the styling
    // again.
    followKorvanTheme(this, [this] {
        applyStyle();
        refresh();
    });
    startDetached(leerModo(empresa), QStringLiteral("[Facturacion] modo de producción"));
}

QCoro::Task<void> FacturacionEmitFilledButton::leerModo(EmpresaRepository &empresa)
{
    // The button can be destroyed while the read is pending, so after the await its members are
    // touched only once the outcome says it is done.
    const AliveGuard alive(this);
    // The callable is a local of this coroutine and so lives across the await. It refers to the
    // repository, which must last as long as the read.
    const std::function<QCoro::Task<bool>()> leer = [&empresa] { return facturacionEsModoProduccion(empresa); };
    const OperationOutcome<bool> leido = co_await runOperation<bool>(alive, {}, leer);
    // A failed read stays the detached task's to log.
    if (leido.exception)
        std::rethrow_exception(leido.exception);
    // An outcome that is not done carries no value to read, so the button keeps its present look.
    if (!leido.done())
        co_return;
    const bool produccion = *leido.value;
    // An answer equal to the one already held ends here, without a restyle and without a signal.
    if (m_produccion == produccion)
        co_return;
    m_produccion = produccion;
    applyStyle();
    refresh();
    emit modoProduccionChanged();
}

// An empty action is allowed and leaves the button disabled, since refresh enables it only when
// there is something to run.
void FacturacionEmitFilledButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
    refresh();
}

void FacturacionEmitFilledButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    refresh();
}

void FacturacionEmitFilledButton::setLabel(const QString &label)
{
    m_label = label;
    refresh();
}

// The icon's pixmap is drawn in applyStyle, so that must run as well as refresh. A name also
// changes the busy look, which then keeps a text beside the spinner.
void FacturacionEmitFilledButton::setIconName(const QString &iconName)
{
    m_iconName = iconName;
    applyStyle();
    refresh();
}

// The main label keeps its text while hidden, so visibility is checked first and a hidden label
// counts as no text.
QString FacturacionEmitFilledButton::shownLabel() const
{
    return m_main->isHidden() ? QString() : m_main->text();
}

bool FacturacionEmitFilledButton::noteShown() const
{
    return !m_note->isHidden();
}

void FacturacionEmitFilledButton::onPressed()
{
    if (!isEnabled() || busyShown() || !m_action)
        return;
    // A copy: the action may close the sheet that holds this button.
    const std::function<void()> action = m_action;
    action();
}

// With the label "Emitir", production shows "Emitir", and BETA shows "Emitir · BETA" with the note
// below. Busy with an icon name shows the spinner and "Emitir…", or "Cargando…" while loading;
// busy without one shows the spinner alone.
void FacturacionEmitFilledButton::refresh()
{
    const bool busyNow = busyShown();
    const bool iconForm = !m_iconName.isEmpty();
    // When this flips the enabled state, Qt sends EnabledChange and changeEvent recolours the
    // labels before the lines below run.
    setEnabled(m_action && !busyNow);
    m_spinner->setVisible(busyNow);
    m_icon->setVisible(iconForm && !busyNow);
    if (busyNow) {
        m_note->hide();
        m_main->setVisible(iconForm);
        m_main->setText(loading() ? QStringLiteral("Cargando…") : m_label + QStringLiteral("…"));
    } else {
        m_main->show();
        m_main->setText(produccion() ? m_label : m_label + QStringLiteral(" · BETA"));
        m_note->setVisible(!produccion());
    }
    // The QPushButton's own text is never set, so the plain label is given to screen readers,
    // without the BETA mark or the dots.
    setAccessibleName(m_label);
    // The note and a longer text can change the height, so the surrounding layout is asked to
    // measure again.
    updateGeometry();
}

void FacturacionEmitFilledButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // This event also arrives when a parent is enabled or disabled, which refresh would not
    // notice.
    if (event->type() == QEvent::EnabledChange)
        applyStyle();
}

QSize FacturacionEmitFilledButton::sizeHint() const
{
    // The button's own text is empty, so the size is taken from the layout of the children, with a
    // floor of 48.
    const QSize natural = layout()->totalSizeHint();
    return {natural.width(), std::max(48, natural.height())};
}

QSize FacturacionEmitFilledButton::minimumSizeHint() const
{
    // The small fixed width lets a layout squeeze the button below its natural width; the labels
    // then wrap and heightForWidth gives the extra height.
    return {64, 48};
}

bool FacturacionEmitFilledButton::hasHeightForWidth() const
{
    return true;
}

// The label and its note decide the height (the note wraps on narrow
// buttons); the style's padding does not reach the children.
int FacturacionEmitFilledButton::heightForWidth(int width) const
{
    return std::max(48, layout()->totalHeightForWidth(width));
}

// One foreground is chosen for the mode, dimmed if disabled, and then given to both labels, the
// spinner and the icon, so they cannot differ in colour.
void FacturacionEmitFilledButton::applyStyle()
{
    const KorvanThemeData theme = KorvanTheme::of(this);
    QColor fg;
    if (produccion()) {
        applySheetFooterPrimaryFilledButtonStyle(this);
        fg = theme.scheme.onPrimary;
    } else {
        // The footer's primary shape in the scheme's tertiary container.
        setKorvanStyleVariant(this, KorvanStyleVariant::filledButton);
        fg = theme.scheme.onTertiaryContainer;
        setStyleSheet(QStringLiteral("QPushButton { padding: 14px 0px; border-radius: 12px; background: %1; color: %2; }"
                                     "QPushButton:disabled { background: %3; }")
                          .arg(korvan_color::cssColor(theme.scheme.tertiaryContainer), korvan_color::cssColor(fg),
                               korvan_color::cssColor(korvan_color::withAlpha(theme.scheme.tertiaryContainer, 0.6))));
    }
    // The label and note are children: disabled, they take the style's
    // disabled foreground as the button's own text would.
    if (!isEnabled())
        fg = korvan_color::withAlpha(theme.scheme.onSurface, 0.38);
    theme.text.labelLarge.withWeight(700).withColor(fg).applyTo(m_main);
    theme.text.labelSmall.withWeight(600).withColor(fg).applyTo(m_note);
    m_spinner->setColor(fg);
    if (!m_iconName.isEmpty())
        m_icon->setPixmap(MaterialIcons::icon(m_iconName, fg).pixmap(20, 20));
}
