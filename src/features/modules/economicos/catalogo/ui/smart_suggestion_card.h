#pragma once

#include "features/modules/economicos/catalogo/ui/smart_assist_item.h"

#include <QAbstractButton>
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

class ElidedTextLabel;
class QAbstractButton;
class QLabel;

// One suggestion of the concept sheet's assistant: what it would set (ámbito,
// frecuencia, gasto or ingreso, genérica and específica) and "Aplicar", or
// "EXISTENTE" when the pair already exists. A tap on the card or its button
// applies it, unless the pair exists or the sheet is busy.
class SmartSuggestionCard : public QWidget
{
    Q_OBJECT
public:
    using ApplyAction = std::function<void(const SmartAssistItem &, const QString &)>;

    SmartSuggestionCard(SmartAssistItem item, bool busy, QString query, ApplyAction onApply, QWidget *parent = nullptr);

    const SmartAssistItem &item() const { return m_item; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    bool canApply() const;
    // Green when the pair exists, else the theme's primary.
    QColor accentColor() const;
    // The "Aplicar" button; none when the pair exists.
    QAbstractButton *applyButton() const { return m_apply; }
    QString title() const;

    // A label as a title: trimmed, single blanks, words of up to four
    // characters in capitals, longer ones with a capital first letter.
    static QString prettyConcept(const QString &label);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void apply();
    void restyle();
    QRectF frameRect() const;

    SmartAssistItem m_item;
    bool m_busy;
    QString m_query;
    ApplyAction m_onApply;
    ElidedTextLabel *m_title = nullptr;
    QAbstractButton *m_apply = nullptr;
    QLabel *m_badge = nullptr;
    bool m_hovered = false;
    bool m_pressed = false;
};

// The square button beside the assistant's title that leaves it for manual entry.
class ManualModeSquareButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ManualModeSquareButton(std::function<void()> onTap, QWidget *parent = nullptr);

    void setActive(bool enabled);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override { return QSize(44, 44); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_active = true;
};

// The assistant's sparkle, filled with its violet-to-blue gradient.
class MagicGradientIcon : public QWidget
{
    Q_OBJECT
public:
    explicit MagicGradientIcon(int size = 18, QWidget *parent = nullptr);

    static QPixmap pixmap(int size, qreal devicePixelRatio);
    QSize sizeHint() const override { return QSize(m_size, m_size); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
};
