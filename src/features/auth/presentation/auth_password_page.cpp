/*
 * Builds the shared frame in two stages: the constructor makes a header column and a card column,
 * the subclass fills them, and finishPage closes both and puts them on the background. Until
 * finishPage runs, the columns hang on widgets without a parent, so a subclass constructor has to
 * call it once, last.
 */
#include "features/auth/presentation/auth_password_page.h"

#include "core/ui/app_navigator.h"
#include "features/auth/presentation/auth_kit.h"
#include "widgets/sheet_layout_parts.h"

#include <QPushButton>
#include <QVBoxLayout>

AuthPasswordPage::AuthPasswordPage(const QString &objectName, ReturnToSignIn returnToSignIn, QWidget *parent)
    : QWidget(parent)
    , m_returnToSignIn(std::move(returnToSignIn))
    , m_content(new QWidget)
    , m_cardBody(new QWidget)
    , m_error(new AuthErrorBox)
{
    setObjectName(objectName);
    m_header = new QVBoxLayout(m_content);
    m_header->setContentsMargins(0, 0, 0, 0);
    m_header->setSpacing(0);
    m_header->addWidget(fixedGap(8));
    m_card = new QVBoxLayout(m_cardBody);
    m_card->setContentsMargins(0, 0, 0, 0);
    m_card->setSpacing(0);
    // Has no parent yet; finishPage places it below the card, which gives it one.
    m_back = makeAuthTextButton(QStringLiteral("Volver al login"), nullptr, true);
}

void AuthPasswordPage::finishPage(bool backChip)
{
    m_card->addSpacing(14);
    m_card->addWidget(m_error);
    m_header->addWidget(fixedGap(28));
    m_header->addWidget(new AuthCard(m_cardBody, 32));
    m_header->addWidget(fixedGap(18));
    m_header->addWidget(m_back, 0, Qt::AlignHCenter);

    auto *bg = new AuthBg(m_content, backChip);
    connect(bg, &AuthBg::backRequested, this, [] {
        if (PageHost *host = AppNavigator::host())
            host->pop();
    });
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bg);
}

void AuthPasswordPage::endOnSignIn() const
{
    // A copy: the action removes this page.
    const ReturnToSignIn action = m_returnToSignIn;
    // An empty std::function would throw when called, so a page built without an action goes on to
    // the pops below.
    if (action) {
        action();
        return;
    }
    if (PageHost *host = AppNavigator::host())
        while (host->pop()) {
        }
}
