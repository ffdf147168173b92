#pragma once

#include "features/modules/inicio/models/combustible_mes_punto.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

// The "Combustible" card of both homes: a bar per month with its amount, the
// services line over the bars and the latest month's total and change. One
// painted widget; the picture is cached and drawn again only when an input
// (data, size, theme, compact layout) changes. A home whose load failed
// shows the failure with "Reintentar", never months without spending.
class InicioCombustibleCard : public QWidget
{
    Q_OBJECT
public:
    explicit InicioCombustibleCard(QWidget *parent = nullptr);

    void setData(QList<CombustibleMesPunto> puntos, QList<int> serviciosPorMes,
                 std::function<QString(const QString &)> formatMes = {});
    // The home's load failed: its text and its retry.
    void setFailure(const QString &text, std::function<void()> retry);

    const QList<CombustibleMesPunto> &puntos() const { return m_puntos; }
    bool failed() const { return m_failure.has_value(); }
    QPushButton *retryButton() const { return m_retry; }
    bool compactLayout() const;
    // How many times the picture was drawn anew.
    int renders() const { return m_renders; }
    // The texts the card shows, for its readers and tests.
    QString headerMonth() const;
    QString variationText() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    size_t inputHash() const;
    void render();
    void paintChart(class QPainter &p, const QRectF &area) const;

    QList<CombustibleMesPunto> m_puntos;
    QList<int> m_servicios;
    std::function<QString(const QString &)> m_formatMes;
    std::optional<QString> m_failure;
    std::function<void()> m_onRetry;
    QPushButton *m_retry;
    QPixmap m_cache;
    size_t m_cacheHash = 0;
    int m_renders = 0;
};
