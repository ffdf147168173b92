#pragma once

#include "features/finance/domain/excepcion_tesoreria.h"

#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class FinanzasClampedText;
class QPushButton;

// The confirmation a treasury module asks before it closes an operation at
// an amount that differs from the committed one. It explains the consequence
// in its context's words, lists the mismatched lines it is given and returns
// the fixed reason of the closing; it decides and sends nothing itself.
class ExcepcionSheet : public QWidget
{
    Q_OBJECT
public:
    ExcepcionSheet(ExcepcionSheetContexto contexto, bool cobroEsExceso,
                   const std::optional<ExcepcionTesoreriaResumen> &tesoreria, QWidget *parent = nullptr);

    // The reason text on confirmation; none on "Cancelar", a tap outside or
    // the window going away.
    static QCoro::Task<std::optional<QString>> show(QWidget *context, ExcepcionSheetContexto contexto,
                                                    bool cobroEsExceso = false,
                                                    std::optional<ExcepcionTesoreriaResumen> tesoreria = std::nullopt);

    const ExcepcionSheetTextos &textos() const { return m_textos; }
    FinanzasClampedText *titleView() const { return m_title; }
    FinanzasClampedText *bodyView() const { return m_body; }
    QList<FinanzasClampedText *> detailViews() const { return m_details; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

private:
    ExcepcionSheetTextos m_textos;
    FinanzasClampedText *m_title;
    FinanzasClampedText *m_body;
    QList<FinanzasClampedText *> m_details;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};
