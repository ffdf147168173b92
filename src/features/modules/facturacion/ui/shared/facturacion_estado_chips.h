#pragma once

#include "features/modules/facturacion/base/domain/registro_externo_presentacion.h"
#include "widgets/korvan_panels.h"

#include <QColor>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

// The coloured chip of billing lists on the theme's compact status chip.
KorvanChip *facturacionEstadoChip(QWidget *parent, const QString &label, const QColor &color, const QString &icon,
                                  const QString &tooltip = {});

// A compact status chip that, when interactive, reacts to a press anywhere on it.
class FacturacionTablaAccionChip : public KorvanChip
{
    Q_OBJECT
public:
    FacturacionTablaAccionChip(const QString &label, const QString &icon, const QColor &color,
                               std::function<void()> onTap, const QString &tooltip, bool interactivo,
                               QWidget *parent = nullptr);
    bool interactivo() const { return m_interactivo && bool(m_onTap); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_interactivo;
};

// The SPOT detraction chip: green once the deposit has its certificate.
class FacturacionDetraccionEstadoChip
{
public:
    FacturacionDetraccionEstadoChip() = delete;
    static bool debeMostrar(bool conDetraccion, const std::optional<QString> &spotEstado);
    static bool resuelto(const std::optional<QString> &spotEstado);
    static QString tooltip(const std::optional<QString> &spotEstado);
    // Its look as painted chip data ("label", "icon", "color", "tooltip").
    static QVariantMap datos(const QWidget *context, const std::optional<QString> &spotEstado);
    static KorvanChip *crear(QWidget *parent, const std::optional<QString> &spotEstado);
};

// Linked and documented, or still missing the PDF.
struct RegistroCompletoAspecto
{
    QString label;
    QColor color;
    QString iconoChip;
    QString iconoCelda;
    QString tooltip;
    static RegistroCompletoAspecto of(const QWidget *context, bool completo, bool pdfOmitido);
};
QWidget *facturacionRegistroCompletoEstadoChip(QWidget *parent, bool completo, bool pdfOmitido,
                                               std::function<void()> onTap = {});

// The row of icon (20), 6 gap and label of billing table cells, with a
// tooltip and an optional tap anywhere on it.
class FacturacionIconoTextoCelda : public QWidget
{
    Q_OBJECT
public:
    FacturacionIconoTextoCelda(const QString &icon, const QColor &color, const QString &label, const QString &tooltip,
                               std::function<void()> onTap = {}, QWidget *parent = nullptr);
    QString label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_icon;
    QColor m_color;
    QString m_label;
    std::function<void()> m_onTap;
};

QWidget *facturacionRegistroCompletoTablaCelda(QWidget *parent, bool completo, bool pdfOmitido,
                                               std::function<void()> onTap = {});

// The registration cell and chip; none when there is nothing to show.
QWidget *facturacionRegistroExternoTablaCelda(QWidget *parent, RegistroComprobanteExternoEstado estado,
                                              std::function<void()> onTap, const std::optional<QString> &numeroDetectado,
                                              int candidatos);
class FacturacionRegistroExternoChip
{
public:
    FacturacionRegistroExternoChip() = delete;
    static QString encabezadoTabla() { return QStringLiteral("Registro externo"); }
    static FacturacionTablaAccionChip *crear(QWidget *parent, RegistroComprobanteExternoEstado estado,
                                             std::function<void()> onTap,
                                             const std::optional<QString> &numeroDetectado, int candidatos);
};
