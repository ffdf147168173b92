#pragma once

#include "features/modules/navigation/domain/module_navigation_bus.h"

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

// The notice of a treasury form when no usable account or wallet exists: the
// message and a button that opens the company screen at the section to set up.
class FinanzasInstrumentoEmptyBanner : public QFrame
{
    Q_OBJECT
public:
    FinanzasInstrumentoEmptyBanner(QString mensaje, EmpresaFinanzasAnchor anchor,
                                   QString actionLabel = QStringLiteral("Ir a configurar"), QWidget *parent = nullptr);

    EmpresaFinanzasAnchor anchor() const { return m_anchor; }
    QLabel *messageLabel() const { return m_message; }
    QPushButton *actionButton() const { return m_action; }

private:
    void applyTheme();

    EmpresaFinanzasAnchor m_anchor;
    QLabel *m_message;
    QPushButton *m_action;
};
