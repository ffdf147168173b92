/*
 * Asks for a password in a modal dialog and returns it through a coroutine. The "Confirmar" button
 * and the Enter key both lead to confirmar(), which stores the trimmed text, empties the field and
 * accepts; "Cancelar" rejects and leaves the stored value unset. pedirPasswordConfirmacion() opens
 * the dialog, suspends until it finishes and then reads that value, so a result without text means
 * nothing was confirmed.
 */
#include "features/modules/empresa/ui/empresa_password_confirm_dialog.h"

#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/module_sheet_fields.h"
#include "core/ui/dialog_wait.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

EmpresaPasswordConfirmDialog::EmpresaPasswordConfirmDialog(const QString &title, const QString &message, QWidget *parent)
    : QDialog(parent)
    , m_field(new QLineEdit)
    , m_confirm(new QPushButton(QStringLiteral("Confirmar")))
{
    setObjectName(QStringLiteral("empresaPasswordConfirmDialog"));
    setWindowTitle(title);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(0);
    auto *titulo = new QLabel(title, this);
    titulo->setObjectName(QStringLiteral("empresaPasswordConfirmTitle"));
    KorvanTextStyle ts = KorvanTheme::of(this).text.titleLarge;
    ts.applyTo(titulo);
    layout->addWidget(titulo);
    layout->addSpacing(12);
    auto *texto = new QLabel(message, this);
    texto->setWordWrap(true);
    texto->setMaximumWidth(420);
    layout->addWidget(texto);
    layout->addSpacing(16);
    m_field->setObjectName(QStringLiteral("empresaPasswordConfirmField"));
    m_field->setEchoMode(QLineEdit::Password);
    auto *ver = m_field->addAction(MaterialIcons::icon(QStringLiteral("visibility_off"),
                                                       KorvanTheme::of(this).scheme.onSurfaceVariant),
                                   QLineEdit::TrailingPosition);
    connect(ver, &QAction::triggered, this, [this, ver] {
        // Holds the state before the click; echo mode and icon are then both set to the opposite,
        // with the echo mode as the only record of it.
        const bool oculto = m_field->echoMode() == QLineEdit::Password;
        m_field->setEchoMode(oculto ? QLineEdit::Normal : QLineEdit::Password);
        ver->setIcon(MaterialIcons::icon(oculto ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                                         KorvanTheme::of(this).scheme.onSurfaceVariant));
    });
    layout->addWidget(moduleMasterSheetInputDecoration(m_field, QStringLiteral("Contraseña")));
    layout->addSpacing(20);
    auto *acciones = new QHBoxLayout;
    acciones->addStretch(1);
    auto *cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("empresaPasswordConfirmCancel"));
    setKorvanStyleVariant(cancelar, KorvanStyleVariant::textButton);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    acciones->addWidget(cancelar);
    m_confirm->setObjectName(QStringLiteral("empresaPasswordConfirmOk"));
    setKorvanStyleVariant(m_confirm, KorvanStyleVariant::filledButton);
    // Keeps QDialog from choosing this button for Enter, which already reaches confirmar() through
    // returnPressed.
    m_confirm->setAutoDefault(false);
    connect(m_confirm, &QPushButton::clicked, this, &EmpresaPasswordConfirmDialog::confirmar);
    connect(m_field, &QLineEdit::returnPressed, this, &EmpresaPasswordConfirmDialog::confirmar);
    acciones->addWidget(m_confirm);
    layout->addLayout(acciones);
    m_field->setFocus();
}

void EmpresaPasswordConfirmDialog::confirmar()
{
    // Outer spaces are dropped: " abc " is stored as "abc", while a text of spaces alone becomes
    // empty and nothing is stored.
    const QString t = m_field->text().trimmed();
    if (t.isEmpty())
        return;
    // Must be stored before accept(), because the waiting coroutine reads password() once the
    // dialog has finished. Clearing the field then takes the typed text out of the widget.
    m_password = t;
    m_field->clear();
    accept();
}

QCoro::Task<std::optional<QString>> pedirPasswordConfirmacion(QWidget *parent, QString title, QString message)
{
    // The dialog may be destroyed while the coroutine is suspended, by closing or together with
    // its parent; the QPointer then turns null instead of dangling.
    QPointer<EmpresaPasswordConfirmDialog> dialog = new EmpresaPasswordConfirmDialog(title, message, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once and starts no nested event loop; the waiting is done by the co_await
    // below.
    dialog->open();
    dialog->field()->setFocus();
    co_await awaitDialogFinished(dialog.data());
    // A dialog that is gone counts as cancelled.
    if (!dialog)
        co_return std::nullopt;
    std::optional<QString> password = dialog->password();
    co_return password;
}
