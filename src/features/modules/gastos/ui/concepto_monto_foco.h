#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QLineEdit;

// Follows which concept's inline amount field has the focus, for the plan
// sheets whose amounts are written back only into unfocused fields: a field
// that takes the focus is told, and one that lets it go is told and then,
// after the event, the sheet redraws.
class ConceptoMontoFoco : public QObject
{
    Q_OBJECT
public:
    ConceptoMontoFoco(std::function<void(std::optional<qint64>)> onFoco, std::function<void()> refresh,
                      QObject *parent);

    // The field of concept `id`.
    void seguir(QLineEdit *edit, qint64 id);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void(std::optional<qint64>)> m_onFoco;
    std::function<void()> m_refresh;
};
