#pragma once

#include "core/formatting/decimal.h"
#include "features/finance/domain/constancia_sustento.h"
#include "features/finance/models/gasto_pendiente.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Asks to confirm that a supporting certificate will be generated for each
// gap, with an optional reason, and returns that reason.
class ConstanciaSustentoSheet : public QWidget
{
    Q_OBJECT
public:
    static const QString kMotivoPorDefecto;

    explicit ConstanciaSustentoSheet(const QList<GapConstanciaSustento> &gaps, QWidget *parent = nullptr);

    // The reason on "Generar constancia"; none on "Cancelar", a tap outside,
    // or at once without opening anything when there are no gaps.
    static QCoro::Task<std::optional<QString>> show(QWidget *context, QList<GapConstanciaSustento> gaps);

    // The expense's name on a gap's row.
    static QString gapLabel(const GapConstanciaSustento &gap);
    // The typed reason trimmed, or the default text when blank.
    QString motivo() const;

    QList<QLabel *> gapNames() const { return m_names; }
    QList<QLabel *> gapAmounts() const { return m_amounts; }
    QPlainTextEdit *motivoField() const { return m_motivo; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }

private:
    void applyTheme();

    QList<QLabel *> m_names;
    QList<QLabel *> m_amounts;
    QLabel *m_motivoLabel;
    QPlainTextEdit *m_motivo;
    QPushButton *m_cancel;
    QPushButton *m_confirm;
};
