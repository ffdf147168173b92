/*
 * Builds the sheet that creates or edits a supplier, including its bank accounts. Whether
 * m_proveedor is set decides how accounts behave: for an existing supplier they are read from the
 * service into m_stored and each change is sent at once, while for a new one they wait in
 * m_pending until writeRecord sends them with the supplier. Account changes end in syncCuentas,
 * which redraws the section from that state. Methods that touch the sheet after an await first
 * check that it still exists and is not closed.
 */
#include "features/modules/proveedores/ui/proveedor_sheet.h"

#include "core/async/async.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/proveedores/controllers/proveedores_controller.h"
#include "core/async/alive_guard.h"
#include "features/registers/ui/register_commercial_fields.h"
#include "widgets/sheet_flow.h"
#include "features/general/ui/tercero_trash_confirm_sheet.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/module_list_card.h"
#include "widgets/module_screen_parts.h"
#include "widgets/module_sheet_buttons.h"
#include "widgets/module_sheet_fields.h"
#include "widgets/module_sheets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStringListModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

std::optional<QString> trimmedOrNull(const QString &text)
{
    // Turns a blank entry into no value, so an optional account field is absent rather than empty.
    const QString t = text.trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// The failure's text form without its first "Exception: ".
QString withoutExceptionPrefix(const std::exception_ptr &error)
{
    QString text = describeException(error);
    // The prefix is 11 characters long. One occurrence is removed: "Exception: Exception: x"
    // becomes "Exception: x".
    if (text.startsWith(QLatin1String("Exception: ")))
        text = text.mid(11);
    return text;
}

// The account change's outcome without its value.
QCoro::Task<void> withoutValue(QCoro::Task<CuentaBancaria> change)
{
    // Gives adding an account the same task type as deleting one, so both can go through
    // changeCuentas. The created account can be dropped because addCuenta reads the list again.
    co_await std::move(change);
}

QLabel *mutedNote(const QString &text = {})
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    followKorvanTheme(label, [label] {
        const KorvanThemeData t = KorvanTheme::of(label);
        t.text.bodySmall.withColor(t.scheme.onSurfaceVariant).applyTo(label);
    });
    return label;
}

} // namespace

// The base class is initialised first, so the title is chosen while `proveedor` still holds its
// value; the member below then moves it away. Controller, repository and sheet are kept by
// reference and have to outlive this form.
ProveedorSheetForm::ProveedorSheetForm(ProveedoresController &controller, ProveedoresRepository &repository,
                                       std::optional<Proveedor> proveedor, ModuleSheet<TerceroSheetResult> &sheet,
                                       QWidget *parent)
    : RegisterSheetForm(proveedor ? QStringLiteral("Editar Proveedor") : QStringLiteral("Nuevo Proveedor"), sheet, parent)
    , m_controller(controller)
    , m_repository(repository)
    , m_proveedor(std::move(proveedor))
    , m_sheet(sheet)
    , m_fields(new RegisterCommercialFields(this))
{
    setObjectName(QStringLiteral("ProveedorSheetForm"));
    if (m_proveedor)
        m_fields->fillFrom(m_proveedor->rucProveedor, *m_proveedor);

    addSection(QStringLiteral("badge_outlined"), QStringLiteral("1. Identificación fiscal"),
               registerSectionBody({addRucField(m_fields->ruc(), QStringLiteral("RUC *"))}));
    addSection(QStringLiteral("storefront_outlined"), QStringLiteral("2. Datos comerciales"),
               registerSectionBody(
                   {m_fields->razonSocialRow(), m_fields->nombreComercialRow(), m_fields->direccionRow()}));
    addSection(QStringLiteral("contact_phone_outlined"), QStringLiteral("3. Contacto"),
               registerSectionBody({m_fields->telefonoRow(), m_fields->emailRow()}));
    addSection(QStringLiteral("account_balance_outlined"), QStringLiteral("4. Cuentas bancarias"), buildCuentasSection());

    addStandardFooter();
    // Only an existing supplier can be sent to the bin; deactivateRecord relies on this, as it
    // dereferences m_proveedor.
    if (m_proveedor)
        addStandardTrashButton();

    // The lookup's busy state belongs to the controller, so it is read again on each change. The
    // direct call that follows covers the state at opening, before any signal has arrived.
    connect(&m_controller, &ProveedoresController::changed, this, [this] { setRucLoading(m_controller.rucLoading()); });
    setRucLoading(m_controller.rucLoading());
    // Has to come after buildCuentasSection, which creates the widgets it updates.
    syncCuentas();
    // syncCuentas sets this icon when the account form opens or closes; this hook colours it again
    // when the theme changes with the form left as it is.
    followKorvanTheme(m_toggleForm, [this] {
        m_toggleForm->setIcon(MaterialIcons::icon(m_formOpen ? QStringLiteral("close") : QStringLiteral("add"),
                                                  KorvanTheme::of(m_toggleForm).scheme.primary));
    });
}

ProveedorSheetForm::~ProveedorSheetForm() = default;

QStringList ProveedorSheetForm::bancoOptions(const QString &text)
{
    // Blank text offers the whole list. Otherwise the match ignores case and may fall anywhere in
    // the name: " NaC" is searched as "nac". The banks keep their listed order.
    const QString needle = text.trimmed().toLower();
    if (needle.isEmpty())
        return bancos;
    QStringList out;
    for (const QString &banco : bancos)
        if (banco.toLower().contains(needle))
            out << banco;
    return out;
}

QString ProveedorSheetForm::cuentaLinea(const QString &tipo, const std::optional<QString> &numero, const QString &moneda)
{
    QStringList parts;
    if (!tipo.isEmpty())
        parts << tipo;
    if (numero && !numero->isEmpty())
        parts << *numero;
    // "corriente", "123" and "PEN" give "corriente · 123 · PEN"; without type and number the line
    // is just "PEN", with no separator in front.
    if (parts.isEmpty())
        return moneda;
    return parts.join(QStringLiteral(" · ")) + QStringLiteral(" · ") + moneda;
}

QLineEdit *ProveedorSheetForm::razonSocialField() const
{
    return m_fields->razonSocial();
}

QLineEdit *ProveedorSheetForm::nombreComercialField() const
{
    return m_fields->nombreComercial();
}

QLineEdit *ProveedorSheetForm::direccionField() const
{
    return m_fields->direccion();
}

QLineEdit *ProveedorSheetForm::telefonoField() const
{
    return m_fields->telefono();
}

QLineEdit *ProveedorSheetForm::emailField() const
{
    return m_fields->email();
}

std::optional<QString> ProveedorSheetForm::emailMessage() const
{
    return m_fields->emailMessage();
}

QWidget *ProveedorSheetForm::buildCuentasSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_note = mutedNote();
    m_note->setObjectName(QStringLiteral("cuentasNote"));
    column->addWidget(m_note);

    // Spinner, error box and body are stacked in one column, and syncCuentas shows the one that
    // cuentasView selects.
    m_spinnerBox = new QWidget;
    auto *spinnerRow = new QHBoxLayout(m_spinnerBox);
    spinnerRow->addWidget(new CircularProgressIndicator(28, 3.0), 0, Qt::AlignCenter);
    column->addWidget(m_spinnerBox);

    m_errorBox = new QWidget;
    auto *errorColumn = new QVBoxLayout(m_errorBox);
    errorColumn->setSpacing(8);
    auto *errorIcon = new QLabel;
    errorIcon->setAlignment(Qt::AlignCenter);
    followKorvanTheme(errorIcon, [errorIcon] {
        errorIcon->setPixmap(MaterialIcons::icon(QStringLiteral("error_outline_rounded"), KorvanTheme::of(errorIcon).scheme.error)
                                 .pixmap(40, 40));
    });
    errorColumn->addWidget(errorIcon, 0, Qt::AlignHCenter);
    m_errorText = mutedNote();
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setObjectName(QStringLiteral("cuentasErrorText"));
    errorColumn->addWidget(m_errorText);
    m_retry = new QPushButton(QStringLiteral("Reintentar"));
    m_retry->setObjectName(QStringLiteral("cuentasRetryButton"));
    setKorvanStyleVariant(m_retry, KorvanStyleVariant::filledButton);
    QPushButton *retry = m_retry;
    followKorvanTheme(retry, [retry] {
        retry->setIcon(MaterialIcons::icon(QStringLiteral("refresh"), KorvanTheme::of(retry).scheme.onPrimary));
    });
    // A failed load leaves no stored accounts, so retrying replaces the error box with the spinner
    // until the new reply arrives.
    connect(m_retry, &QPushButton::clicked, this,
            [this] { startDetached(loadCuentas(), QStringLiteral("[ProveedorSheet]")); });
    errorColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    column->addWidget(m_errorBox);

    m_body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(m_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(12);
    // The cards have a box of their own, so syncCuentas can append to its layout and they still
    // stand above the toggle button and the form.
    auto *cardsBox = new QWidget;
    m_cards = new QVBoxLayout(cardsBox);
    m_cards->setContentsMargins(0, 0, 0, 0);
    m_cards->setSpacing(8);
    bodyColumn->addWidget(cardsBox);
    m_toggleForm = new QPushButton;
    m_toggleForm->setObjectName(QStringLiteral("cuentaFormToggle"));
    applyUploaderButtonStyle(m_toggleForm);
    connect(m_toggleForm, &QPushButton::clicked, this, [this] { setCuentaFormOpen(!m_formOpen); });
    bodyColumn->addWidget(m_toggleForm);
    m_form = buildCuentaForm();
    bodyColumn->addWidget(m_form);
    column->addWidget(m_body);
    return section;
}

QWidget *ProveedorSheetForm::buildCuentaForm()
{
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_banco = new QLineEdit;
    m_bancoModel = new QStringListModel(bancos, this);
    m_bancoCompleter = new QCompleter(m_bancoModel, this);
    // The list is filtered here, by the bank rule; the completer only shows it.
    m_bancoCompleter->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    // Attached with setWidget rather than QLineEdit::setCompleter, so the line edit does not drive
    // the completer by itself. That is why offerBancos opens the popup and why a picked bank has
    // to be copied into the field by the connection below.
    m_bancoCompleter->setWidget(m_banco);
    m_bancoCompleter->setMaxVisibleItems(6);
    m_bancoCompleter->popup()->setMaximumHeight(180);
    connect(m_bancoCompleter, qOverload<const QString &>(&QCompleter::activated), m_banco, &QLineEdit::setText);
    // textEdited is emitted for typing but not for setText or clear, so picking a bank or emptying
    // the field does not open the popup again.
    connect(m_banco, &QLineEdit::textEdited, this, [this] { offerBancos(); });
    m_banco->installEventFilter(this);
    column->addWidget(moduleMasterSheetInputDecoration(m_banco, QStringLiteral("Banco")));

    auto *choices = new QHBoxLayout;
    choices->setSpacing(8);
    m_tipo = new QComboBox;
    m_tipo->addItems(tiposCuenta);
    m_moneda = new QComboBox;
    m_moneda->addItems(monedas);
    for (const auto &[box, label] : {std::pair<QComboBox *, QString>{m_tipo, QStringLiteral("Tipo")},
                                     std::pair<QComboBox *, QString>{m_moneda, QStringLiteral("Moneda")}}) {
        // With the width hint ignored and an equal stretch of 1, both boxes get half the row
        // whatever their texts are.
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        box->setAccessibleName(label);
        auto *field = new KorvanLabeledField(box);
        field->setLabelText(label);
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        choices->addWidget(field, 1);
    }
    column->addLayout(choices);

    m_numero = new QLineEdit;
    m_cci = new QLineEdit;
    column->addWidget(moduleMasterSheetInputDecoration(m_numero, QStringLiteral("Número de cuenta")));
    column->addWidget(moduleMasterSheetInputDecoration(m_cci, QStringLiteral("CCI")));

    m_addCuenta = new QPushButton(QStringLiteral("Guardar"));
    m_addCuenta->setObjectName(QStringLiteral("cuentaAddButton"));
    applySheetFooterPrimaryFilledButtonStyle(m_addCuenta);
    QPushButton *add = m_addCuenta;
    followKorvanTheme(add, [add] {
        add->setIcon(MaterialIcons::icon(QStringLiteral("check"), KorvanTheme::of(add).scheme.onPrimary));
    });
    connect(m_addCuenta, &QPushButton::clicked, this,
            [this] { startDetached(addCuenta(), QStringLiteral("[ProveedorSheet]")); });
    // Cancelling just hides the form. What was typed in number and CCI stays, while the bank is
    // cleared at the next opening.
    column->addWidget(sheetFooterCancelPrimaryRow([this] { setCuentaFormOpen(false); }, m_addCuenta));
    return form;
}

bool ProveedorSheetForm::eventFilter(QObject *watched, QEvent *event)
{
    // The offer waits for the next turn of the event loop, when the focus change is finished.
    // Focus may have moved on by then, hence the second check. The event itself still goes to the
    // base class.
    if (watched == m_banco && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, this, [this] {
            if (m_banco->hasFocus())
                offerBancos();
        });
    return RegisterSheetForm::eventFilter(watched, event);
}

void ProveedorSheetForm::offerBancos()
{
    const QStringList options = bancoOptions(m_banco->text());
    m_bancoModel->setStringList(options);
    // The field can already be hidden when a postponed offer arrives, and a popup without matches
    // would be empty, so both cases close it.
    if (options.isEmpty() || !m_banco->isVisible()) {
        m_bancoCompleter->popup()->hide();
        return;
    }
    m_bancoCompleter->complete();
}

void ProveedorSheetForm::setCuentaFormOpen(bool open)
{
    // Cleared only when going from closed to open, so a repeated call with true keeps the bank
    // being typed.
    if (open && !m_formOpen)
        m_banco->clear();
    m_formOpen = open;
    // The popup is a window of its own and would not disappear along with the form.
    if (!open)
        m_bancoCompleter->popup()->hide();
    syncCuentas();
}

QString ProveedorSheetForm::cuentasNote() const
{
    // For an existing supplier the note appears only when no load is running, none has failed and
    // there are no accounts. For a new one the hint gives way as soon as the form is open or an
    // account is waiting.
    if (m_proveedor)
        return m_stored.isEmpty() && !m_cuentasLoading && !m_cuentasMessage ? QStringLiteral("No hay cuentas") : QString();
    return m_pending.isEmpty() && !m_formOpen ? QStringLiteral("Opcional: agrega cuentas y se guardarán con el proveedor.")
                                              : QString();
}

ProveedorSheetForm::CuentasView ProveedorSheetForm::cuentasView() const
{
    // The spinner is used only when there is nothing to show yet. With two stored accounts and a
    // deletion under way, m_cuentasLoading is true but the body and its cards remain in view. A
    // new supplier has nothing to load, so it falls through to the body.
    if (m_proveedor && m_cuentasLoading && m_stored.isEmpty())
        return CuentasView::spinner;
    if (m_proveedor && m_cuentasMessage)
        return CuentasView::error;
    return CuentasView::body;
}

QList<QToolButton *> ProveedorSheetForm::cuentaDeleteButtons() const
{
    QList<QToolButton *> out;
    // Goes by m_cardWidgets rather than by the section's children, so cards that syncCuentas has
    // dropped but Qt has not yet deleted are left out. The buttons come in the order of the
    // accounts.
    for (QWidget *card : m_cardWidgets)
        if (auto *button = card->findChild<QToolButton *>(QStringLiteral("cuentaDeleteButton")))
            out << button;
    return out;
}

// The position in m_stored or m_pending is fixed in the button's handler when the card is made. It
// stays right because syncCuentas makes new cards whenever the list has changed. `stored` decides
// between a confirmed deletion on the service and a plain removal from the waiting list.
QWidget *ProveedorSheetForm::cuentaCard(const QString &banco, const QString &linea, bool stored, int index)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 10, 8, 10);
    layout->setSpacing(12);
    auto *tile = new QLabel;
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    followKorvanTheme(tile, [tile] {
        const KorvanThemeData t = KorvanTheme::of(tile);
        tile->setPixmap(MaterialIcons::icon(QStringLiteral("account_balance_outlined"), t.scheme.onPrimaryContainer).pixmap(20, 20));
        tile->setStyleSheet(QStringLiteral("QLabel { background-color: %1; border-radius: 10px; }")
                                .arg(t.scheme.primaryContainer.name(QColor::HexArgb)));
    });
    layout->addWidget(tile, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *bank = new QLabel(banco);
    bank->setObjectName(QStringLiteral("cuentaBanco"));
    followKorvanTheme(bank, [bank] { KorvanTheme::of(bank).text.bodyMedium.withWeight(600).applyTo(bank); });
    auto *line = mutedNote(linea);
    line->setObjectName(QStringLiteral("cuentaLinea"));
    texts->addWidget(bank);
    texts->addWidget(line);
    layout->addLayout(texts, 1);
    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("cuentaDeleteButton"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    const QString tip = stored ? QStringLiteral("Eliminar cuenta") : QStringLiteral("Quitar cuenta");
    remove->setToolTip(tip);
    remove->setAccessibleName(tip);
    followKorvanTheme(remove, [remove] {
        remove->setIcon(MaterialIcons::icon(QStringLiteral("delete_outline"), KorvanTheme::of(remove).scheme.error));
    });
    connect(remove, &QToolButton::clicked, this, [this, stored, index] {
        if (stored)
            startDetached(deleteCuenta(index), QStringLiteral("[ProveedorSheet]"));
        else
            removePending(index);
    });
    layout->addWidget(remove, 0, Qt::AlignVCenter);
    return KorvanListViews::moduleListCard(nullptr, row, QMargins());
}

void ProveedorSheetForm::syncCuentas()
{
    const QString note = cuentasNote();
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    const CuentasView view = cuentasView();
    m_spinnerBox->setVisible(view == CuentasView::spinner);
    m_errorBox->setVisible(view == CuentasView::error);
    m_body->setVisible(view == CuentasView::body);
    // Without a message the old text simply stays in the error box, which is hidden in that case.
    if (m_cuentasMessage)
        m_errorText->setText(*m_cuentasMessage);

    // This can run inside the click of a button that sits on one of these cards, as when
    // removePending is called. Deleting the card at once would destroy the button while its signal
    // is still being delivered, so deletion is left to the event loop.
    for (QWidget *card : std::as_const(m_cardWidgets))
        card->deleteLater();
    m_cardWidgets.clear();
    // Exactly one of the two lists feeds the cards, and the true or false passed along tells each
    // card which one it came from.
    if (m_proveedor) {
        for (int i = 0; i < m_stored.size(); ++i) {
            const CuentaBancaria &c = m_stored.at(i);
            m_cardWidgets << cuentaCard(c.banco, cuentaLinea(c.tipoCuenta, c.numeroCuenta, c.moneda), true, i);
        }
    } else {
        for (int i = 0; i < m_pending.size(); ++i) {
            const CuentaProveedorInput &c = m_pending.at(i);
            m_cardWidgets << cuentaCard(c.banco, cuentaLinea(c.tipoCuenta, c.numeroCuenta, c.moneda), false, i);
        }
    }
    for (QWidget *card : std::as_const(m_cardWidgets))
        m_cards->addWidget(card);

    m_toggleForm->setText(m_formOpen ? QStringLiteral("Ocultar formulario") : QStringLiteral("Agregar cuenta"));
    m_toggleForm->setIcon(MaterialIcons::icon(m_formOpen ? QStringLiteral("close") : QStringLiteral("add"),
                                              KorvanTheme::of(m_toggleForm).scheme.primary));
    m_form->setVisible(m_formOpen);
}

void ProveedorSheetForm::showEvent(QShowEvent *event)
{
    RegisterSheetForm::showEvent(event);
    // A widget can receive several show events, for example when its window is restored; the flag
    // keeps the accounts from being loaded again each time.
    if (m_started)
        return;
    m_started = true;
    // Postponed to the event loop, so the load starts after the show event has been handled.
    if (m_proveedor)
        QTimer::singleShot(0, this, [this] { startDetached(loadCuentas(), QStringLiteral("[ProveedorSheet]")); });
}

QCoro::Task<void> ProveedorSheetForm::loadCuentas()
{
    if (!m_proveedor || isClosed())
        co_return;
    const AliveGuard alive(this);
    // The state is set and drawn before the request, so the spinner is visible while it is awaited
    // and an earlier error is gone.
    m_cuentasLoading = true;
    m_cuentasMessage.reset();
    syncCuentas();
    // Kept apart from the failure because an empty list is a valid answer and must not look like
    // an error.
    std::optional<QList<CuentaBancaria>> loaded;
    std::optional<QString> failure;
    try {
        QCoro::Task<QList<CuentaBancaria>> reading = m_repository.listCuentasProveedor(m_proveedor->idProveedor);
        loaded = co_await std::move(reading);
    } catch (...) {
        failure = withoutExceptionPrefix(std::current_exception());
    }
    // From here on members are used, so the coroutine ends if the form was destroyed or closed
    // during the await.
    if (!alive || isClosed())
        co_return;
    if (loaded) {
        m_stored = *loaded;
    } else {
        // Accounts from an earlier load are dropped too, so no outdated card is left behind the
        // error.
        m_stored.clear();
        m_cuentasMessage = failure;
    }
    m_cuentasLoading = false;
    syncCuentas();
}

QCoro::Task<void> ProveedorSheetForm::addCuenta()
{
    if (isClosed())
        co_return;
    // The bank is the one entry that is required; number and CCI may be missing.
    const QString banco = m_banco->text().trimmed();
    if (banco.isEmpty()) {
        MirethFeedback::error(QStringLiteral("Ingresa el nombre del banco"));
        co_return;
    }
    CuentaProveedorInput cuenta;
    cuenta.banco = banco;
    cuenta.tipoCuenta = m_tipo->currentText();
    cuenta.moneda = m_moneda->currentText();
    cuenta.numeroCuenta = trimmedOrNull(m_numero->text());
    cuenta.cci = trimmedOrNull(m_cci->text());
    // A new supplier has no id to attach the account to, so it is kept in memory and no request is
    // made. It is lost if the sheet closes without saving.
    if (!m_proveedor) {
        m_pending.append(cuenta);
        m_banco->clear();
        m_numero->clear();
        m_cci->clear();
        setCuentaFormOpen(false);
        MirethFeedback::success(QStringLiteral("Cuenta agregada"));
        co_return;
    }
    const AliveGuard alive(this);
    // A QCoro task starts running when it is called, so the request is already under way when
    // changeCuentas marks the section as loading. Both happen before control returns to the event
    // loop unless the call completes at once.
    QCoro::Task<void> adding = withoutValue(m_repository.createCuentaProveedor(m_proveedor->idProveedor, cuenta));
    QCoro::Task<bool> changing = changeCuentas(std::move(adding));
    const bool added = co_await std::move(changing);
    // On a refusal changeCuentas has already shown the error. The form stays open with its
    // entries, so the user can correct them and try again.
    if (!alive || isClosed() || !added)
        co_return;
    m_banco->clear();
    m_numero->clear();
    m_cci->clear();
    setCuentaFormOpen(false);
    MirethFeedback::success(QStringLiteral("Cuenta agregada"));
    // The list is read again instead of being extended here, so the new card shows what the
    // service stored, including the id a later deletion needs.
    co_await loadCuentas();
}

QCoro::Task<void> ProveedorSheetForm::deleteCuenta(int index)
{
    // The index comes from a card's click handler and is checked against the current list before
    // use.
    if (!m_proveedor || isClosed() || index < 0 || index >= m_stored.size())
        co_return;
    const AliveGuard alive(this);
    // Copied rather than referenced, because m_stored may be replaced while the confirmation is
    // open. The account deleted is then still the one the question named.
    const CuentaBancaria cuenta = m_stored.at(index);
    const QString message = QStringLiteral("¿Eliminar cuenta %1 %2?").arg(cuenta.banco, cuenta.moneda);
    QCoro::Task<bool> asking = showTerceroTrashConfirmSheet(this, message, QStringLiteral("Eliminar cuenta"),
                                                            QStringLiteral("Eliminar"));
    const bool confirmed = co_await std::move(asking);
    // Dismissing the question ends here, before any request has been made.
    if (!alive || isClosed() || !confirmed)
        co_return;
    QCoro::Task<void> deleting = m_repository.deleteCuentaProveedor(m_proveedor->idProveedor, cuenta.idCuenta);
    QCoro::Task<bool> changing = changeCuentas(std::move(deleting));
    const bool deleted = co_await std::move(changing);
    if (!alive || isClosed() || !deleted)
        co_return;
    MirethFeedback::success(QStringLiteral("Cuenta eliminada"));
    co_await loadCuentas();
}

// Awaits an account change that has already been started, with the section marked as loading. True
// means that it succeeded and the sheet is still open; false means that the caller must stop, with
// any error already shown if the sheet is there. After a success the redraw is left to the caller:
// addCuenta gets it by closing the form, deleteCuenta by loading again.
QCoro::Task<bool> ProveedorSheetForm::changeCuentas(QCoro::Task<void> change)
{
    const AliveGuard alive(this);
    m_cuentasLoading = true;
    syncCuentas();
    std::optional<QString> failure;
    try {
        co_await std::move(change);
    } catch (...) {
        failure = withoutExceptionPrefix(std::current_exception());
    }
    if (!alive || isClosed())
        co_return false;
    m_cuentasLoading = false;
    if (failure) {
        syncCuentas();
        // Shown as a passing message and not stored in m_cuentasMessage, which would replace the
        // cards with the error box although the list is still valid.
        MirethFeedback::error(*failure);
        co_return false;
    }
    co_return true;
}

void ProveedorSheetForm::removePending(int index)
{
    if (index < 0 || index >= m_pending.size())
        return;
    // Removing position 0 of three turns position 2 into 1, so the cards have to be made anew to
    // carry the right indexes.
    m_pending.removeAt(index);
    syncCuentas();
}

bool ProveedorSheetForm::checkBeforeSave()
{
    const RegisterCommercialFields::Checks checks = m_fields->check();
    // Set on each check, passed or not, so a message from an earlier attempt does not linger.
    setRucMessage(checks.ruc);
    return checks.passed();
}

QCoro::Task<void> ProveedorSheetForm::writeRecord()
{
    const AliveGuard alive(this);
    // Read before the first await, so edits made while the request runs do not change what is
    // sent.
    const ProveedorInput input = m_fields->values<ProveedorInput>();
    // Accounts play no part in an update, since each of their changes was sent when it was made.
    if (m_proveedor) {
        QCoro::Task<void> updating = m_controller.updateProveedor(m_proveedor->idProveedor, input);
        co_await std::move(updating);
        // A failed update throws out of the await above, so the sheet is closed only after a
        // success.
        if (alive && !isClosed())
            m_sheet.closeWith(TerceroSheetResult::updated);
        co_return;
    }
    // The accounts are sent by the controller even if this sheet goes away
    // meanwhile; while they go out the sheet is saving and cannot be closed.
    const QList<CuentaProveedorInput> cuentas = m_pending;
    QCoro::Task<ProveedorCreado> creating = m_controller.createProveedor(input, cuentas);
    const ProveedorCreado created = co_await std::move(creating);
    if (alive && !isClosed())
        m_sheet.closeWith(TerceroSheetResult::saved);
    // A refused account does not throw, because the supplier itself is already stored. It is
    // reported whether or not the sheet is still open, and only the first refusal is kept.
    if (created.cuentaFallida)
        MirethFeedback::error(QStringLiteral("Proveedor guardado, pero una cuenta no se pudo registrar: ")
                              + saveErrorText(created.cuentaFallida));
}

void ProveedorSheetForm::showSaveError(const QString &message)
{
    // Errors from saving appear at the RUC field, whichever entry caused them.
    setRucMessage(message);
}

QCoro::Task<void> ProveedorSheetForm::deactivateRecord()
{
    // Needs an existing supplier; m_proveedor is dereferenced without a check.
    QCoro::Task<void> bin = m_controller.deactivateProveedor(m_proveedor->idProveedor);
    co_await std::move(bin);
}

void ProveedorSheetForm::closeAsDeleted()
{
    m_sheet.closeWith(TerceroSheetResult::deleted);
}

QCoro::Task<bool> ProveedorSheetForm::lookupAndApplyRuc(QString ruc)
{
    const AliveGuard alive(this);
    // The controller takes the RUC by reference. Here it is a parameter by value, so it lives in
    // this coroutine's frame until the lookup has finished.
    QCoro::Task<std::optional<RucLookupResult>> asking = m_controller.lookupRuc(ruc);
    const std::optional<RucLookupResult> reply = co_await std::move(asking);
    // No reply, a closed sheet and a destroyed form all count as not applied, and the fields are
    // left as they were.
    if (!alive || isClosed() || !reply)
        co_return false;
    m_fields->fillBlanks(reply->razonSocial, reply->direccion, reply->nombreComercial);
    co_return true;
}

std::optional<QString> ProveedorSheetForm::rucLookupError() const
{
    return m_controller.rucError();
}

ModuleSheet<TerceroSheetResult> *showProveedorSheet(QWidget *context, ProveedoresController &controller,
                                                    ProveedoresRepository &repository,
                                                    std::optional<Proveedor> proveedor,
                                                    std::function<void(std::optional<TerceroSheetResult>)> done)
{
    // Captures by reference and moves `proveedor` out, so it may be called once only, and before
    // this function returns.
    auto makeForm = [&](ModuleSheet<TerceroSheetResult> &sheet) {
        return new ProveedorSheetForm(controller, repository, std::move(proveedor), sheet);
    };
    return openSheet<TerceroSheetResult, &RegisterSheetFrame::savingChanged>(context, {}, makeForm, std::move(done));
}
