#pragma once

#include <QObject>
#include <QPointer>

class QGraphicsOpacityEffect;
class QVariantAnimation;
class QWidget;

// Unfolds and folds a block: its maximum height grows from 0 to its natural
// height (or back) while it fades in (or out), aligned to the top. The fade
// is an opacity effect only while the fold moves, so a block at rest paints
// as it is. A duration of 0 (tests) opens and closes at once.
class FacturacionFold : public QObject
{
    Q_OBJECT
public:
    FacturacionFold(QWidget *block, int durationMs);

    void setOpen(bool open);
    bool open() const { return m_open; }
    bool moving() const;

private:
    void finish();

    QPointer<QWidget> m_block;
    int m_durationMs;
    bool m_open = false;
    QVariantAnimation *m_animation = nullptr;
    QGraphicsOpacityEffect *m_effect = nullptr;
};
