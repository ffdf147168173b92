#pragma once

#include <QStackedWidget>

class CircularProgressIndicator;
class QToolButton;

// The end of a lookup field (RUC, DNI, …): a search button that starts a
// manual lookup, or an 18 px spinner while one runs.
class RegisterLookupButton : public QStackedWidget
{
    Q_OBJECT
public:
    explicit RegisterLookupButton(const QString &tooltip, QWidget *parent = nullptr);

    QToolButton *button() const { return m_button; }
    void setLoading(bool loading);
    bool loading() const;

signals:
    void clicked();

private:
    QToolButton *m_button;
    CircularProgressIndicator *m_spinner;
};
