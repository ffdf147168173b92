#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QVariantMap>
#include <QWidget>

#include <chrono>

class QVariantAnimation;

// The SUNAT state colour in the theme in force at `context` (error, primary
// and pending amber come from the theme; the rest are fixed).
QColor colorEstadoSunat(const QWidget *context, const QString &estado);
// One ChipsRole entry of ModuleDataMasterListDelegate for a card row.
QVariantMap facturacionSunatChipDatos(const QWidget *context, const QString &estado);

struct FacturacionSunatEstadoDuraciones
{
    std::chrono::milliseconds transicion{620}; // the ring's progress
    std::chrono::milliseconds pulso{720};      // the acceptance glow
    std::chrono::milliseconds cambio{420};     // the chip swap
};

// The SUNAT state chip, all painted: optional progress ring, the chip with its
// icon or progress arc, the swap when the state key changes and the glow when
// a rise of phase ends accepted. Animations run only on a change of key.
class FacturacionSunatEstadoActual : public QWidget
{
    Q_OBJECT
public:
    FacturacionSunatEstadoActual(const QString &estado, bool compacto = false, bool mostrarProgreso = false,
                                 bool estatico = false, QWidget *parent = nullptr,
                                 FacturacionSunatEstadoDuraciones duraciones = {});
    ~FacturacionSunatEstadoActual() override;

    void setEstado(const QString &estado);
    QString estado() const { return m_estado; }
    QString etiqueta() const;
    bool muestraAnillo() const { return m_mostrarProgreso && !m_compacto && !m_estatico; }
    // The progress the ring shows now.
    double progresoMostrado() const;
    // How many times the chip was swapped and how many glows started.
    int cambiosDeChip() const { return m_cambios; }
    int pulsos() const { return m_pulsos; }
    bool brillando() const;
    // Whether the one spinner ticker shared by all chips runs.
    static bool spinnerCompartidoActivo();

    static QString encabezadoTabla() { return QStringLiteral("Estado"); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    struct Aspecto
    {
        QString estado;
        QString etiqueta;
        QColor color;
    };
    Aspecto aspectoDe(const QString &estado) const;
    QSizeF chipSize(const Aspecto &a) const;
    void paintChip(QPainter &p, const QRectF &box, const Aspecto &a) const;
    void syncSpinner();
    static QVariantAnimation *animacion(QWidget *owner, std::chrono::milliseconds d);

    QString m_estado;
    bool m_compacto;
    bool m_mostrarProgreso;
    bool m_estatico;
    FacturacionSunatEstadoDuraciones m_duraciones;
    QString m_ultimaClave;
    double m_desde = 0;
    double m_hasta = 0;
    std::optional<Aspecto> m_saliente; // the chip leaving during a swap
    QVariantAnimation *m_transicion;
    QVariantAnimation *m_pulso;
    QVariantAnimation *m_cambio;
    int m_cambios = 0;
    int m_pulsos = 0;
};

// The state cell of billing tables: icon, 6 gap, label, tooltip repeating it.
// Reads the raw state from `rol` of the index.
class FacturacionSunatEstadoTablaDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit FacturacionSunatEstadoTablaDelegate(QWidget *context, int rol = Qt::DisplayRole, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    QPointer<QWidget> m_context;
    int m_rol;
};
