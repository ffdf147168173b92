#pragma once

#include <QWidget>

#include <functional>

class AuthErrorBox;
class QPushButton;
class QVBoxLayout;

// The frame both password pages share, on the sign-in background: a header
// column, a card whose column ends in the error box, and "Volver al login"
// below the card. `returnToSignIn` ends the recovery on a fresh sign-in
// screen; without one the pages only leave the page stack.
class AuthPasswordPage : public QWidget
{
    Q_OBJECT
public:
    using ReturnToSignIn = std::function<void()>;

    QPushButton *backButton() const { return m_back; }
    AuthErrorBox *errorBox() const { return m_error; }

protected:
    AuthPasswordPage(const QString &objectName, ReturnToSignIn returnToSignIn, QWidget *parent);

    QVBoxLayout *headerColumn() const { return m_header; }
    QVBoxLayout *cardColumn() const { return m_card; }
    // Adds the error box, the card and the back button, on a background with
    // a back chip when `backChip`; called once the columns are filled.
    void finishPage(bool backChip);
    const ReturnToSignIn &returnToSignIn() const { return m_returnToSignIn; }
    // Every page beneath goes, and the sign-in screen shows afresh.
    void endOnSignIn() const;

private:
    ReturnToSignIn m_returnToSignIn;
    QWidget *m_content;
    QVBoxLayout *m_header;
    QWidget *m_cardBody;
    QVBoxLayout *m_card;
    QPushButton *m_back;
    AuthErrorBox *m_error;
};
