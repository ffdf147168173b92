/*
 * Shows a text in a window-modal dialog with two buttons and turns the way it was closed into a
 * bool for an awaiting caller. The download button only accepts the dialog and the close button
 * only rejects it. Nothing is fetched or saved here: the caller acts on the answer once the dialog
 * has gone.
 */
#include "features/modules/facturacion/ui/detracciones/detraccion_ficha_dialog.h"

#include "core/ui/dialog_wait.h"
#include "theme/korvan_theme.h"
#include "theme/korvan_theme_binding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

DetraccionFichaDialog::DetraccionFichaDialog(const QString &texto, QWidget *parent)
    : QDialog(parent)
    , m_texto(new QPlainTextEdit(this))
    , m_descargar(new QPushButton(QStringLiteral("Descargar TXT ayuda"), this))
    , m_cerrar(new QPushButton(QStringLiteral("Cerrar"), this))
{
    setObjectName(QStringLiteral("detraccionFichaDialog"));
    setWindowTitle(QStringLiteral("Datos para el cliente"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(24, 20, 24, 16);
    l->setSpacing(12);
    auto *titulo = new QLabel(QStringLiteral("Datos para el cliente"), this);
    titulo->setObjectName(QStringLiteral("detraccionFichaTitulo"));
    followKorvanTheme(titulo, [titulo] { KorvanTheme::moduleSheetTitleStyle(titulo).withWeight(700).applyTo(titulo); });
    l->addWidget(titulo);
    m_texto->setReadOnly(true);
    m_texto->setPlainText(texto);
    m_texto->setMinimumSize(420, 220);
    l->addWidget(m_texto, 1);
    auto *acciones = new QHBoxLayout;
    acciones->addStretch(1);
    acciones->addWidget(m_descargar);
    acciones->addWidget(m_cerrar);
    l->addLayout(acciones);
    m_descargar->setObjectName(QStringLiteral("detraccionFichaDescargar"));
    m_cerrar->setObjectName(QStringLiteral("detraccionFichaCerrar"));
    // Enter rejects the dialog unless another button has the focus, so the download has to be
    // chosen on purpose.
    m_cerrar->setDefault(true);
    connect(m_descargar, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cerrar, &QPushButton::clicked, this, &QDialog::reject);
}

QCoro::Task<bool> showDetraccionFichaDialog(QWidget *context, QString texto)
{
    // With no context the dialog has no parent and stands as its own window.
    QPointer<DetraccionFichaDialog> dialog = new DetraccionFichaDialog(texto, context ? context->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const std::optional<int> result = co_await awaitDialogFinished(dialog.data());
    // An empty result compares unequal to Accepted, so a dialog that ended without a code answers
    // false.
    co_return result == QDialog::Accepted;
}
