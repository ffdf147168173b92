#pragma once

#include <QObject>
#include <QString>

// The text of one form field, shared by every view that shows it (the weight
// fields appear on several tabs). Views bind to it (bindServicioText); the
// form's operations read and write it without knowing which views are on screen.
class ServicioTextController : public QObject
{
    Q_OBJECT
public:
    explicit ServicioTextController(QObject *parent = nullptr);

    const QString &text() const { return m_text; }
    // Emits `textChanged` only when the text differs.
    void setText(const QString &text);

    // The user's own typing in a bound view: the text, then `edited`.
    void setTextFromUser(const QString &text);

signals:
    void textChanged(const QString &text);
    void edited(const QString &text);

private:
    QString m_text;
};
