#pragma once

#include <QPushButton>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CircularProgressIndicator;
class EmpresaRepository;
class QLabel;

// The note under a label sent to SUNAT's test environment.
inline const QString kFacturacionNotaBeta = QStringLiteral("Homologación SUNAT (no es comprobante fiscal real)");

// The tooltip of resend actions for the company's environment.
QString facturacionSunatActionTooltipPara(bool produccion);
// The same, read through the company's production mode (its cache and fall-backs).
QCoro::Task<QString> facturacionSunatActionTooltip(EmpresaRepository &empresa);

// The control of every action that sends a document to SUNAT. It shows the
// company's environment: the footer's primary look in production; in
// homologation the tertiary look, " · BETA" and the note. Until the mode is
// known it is busy and disabled. It acts once per press, only while enabled,
// not busy and not loading; callers raise their busy mark before they await.
class FacturacionEmitFilledButton : public QPushButton
{
    Q_OBJECT
public:
    FacturacionEmitFilledButton(EmpresaRepository &empresa, const QString &label, QWidget *parent = nullptr);

    // None disables the button.
    void setAction(std::function<void()> action);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    void setLabel(const QString &label);
    // An icon puts the button in its icon form (icon beside the label).
    void setIconName(const QString &iconName);

    // None until the first read ends (unless a fresh answer was kept).
    std::optional<bool> modoProduccion() const { return m_produccion; }
    bool loading() const { return !m_produccion.has_value(); }
    bool produccion() const { return m_produccion.value_or(true); }
    bool busyShown() const { return m_busy || loading(); }
    // What the label line reads now (empty while only the spinner shows).
    QString shownLabel() const;
    bool noteShown() const;

signals:
    void modoProduccionChanged();

public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<void> leerModo(EmpresaRepository &empresa);
    void onPressed();
    void refresh();
    void applyStyle();

    std::function<void()> m_action;
    QString m_label;
    QString m_iconName;
    bool m_busy = false;
    std::optional<bool> m_produccion;
    QLabel *m_icon;
    CircularProgressIndicator *m_spinner;
    QLabel *m_main;
    QLabel *m_note;
};
