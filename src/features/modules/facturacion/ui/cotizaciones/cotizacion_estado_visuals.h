#pragma once

#include "features/modules/facturacion/cotizaciones/models/cotizacion_resumen.h"
#include "features/modules/facturacion/ui/shared/facturacion_estado_chips.h"

#include <QColor>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QToolButton;

// A quote state's colour and icon; the code is compared trimmed and
// lower-cased. Three of the colours come from the theme in force.
QColor cotizacionEstadoChipColor(const QWidget *context, const QString &estado);
QString cotizacionEstadoIcon(const QString &estado);

// The rounded state label of the list table and the detail sheet; when its
// space is narrower than the label the whole chip scales down.
class CotizacionEstadoChip : public QWidget
{
    Q_OBJECT
public:
    explicit CotizacionEstadoChip(const QString &estado, QWidget *parent = nullptr);

    QString etiqueta() const { return m_etiqueta; }
    QColor color() const { return cotizacionEstadoChipColor(this, m_estado); }
    // 1 when the label fits, less while the chip is drawn smaller.
    double escala() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont fuente() const;

    QString m_estado;
    QString m_etiqueta;
};

// The compact state chip of the list cards: label, icon and colour of the
// state, the label again as tooltip; never tappable.
class CotizacionEstadoMicroChip : public FacturacionTablaAccionChip
{
    Q_OBJECT
public:
    explicit CotizacionEstadoMicroChip(const QString &estado, QWidget *parent = nullptr);
};

// A 36 × 36 cell of a list row: an empty space, the busy box or a button.
class CotizacionFilaAccionBase : public QWidget
{
    Q_OBJECT
public:
    enum class Vista
    {
        vacia,
        ocupada,
        boton,
    };

    Vista vista() const { return m_vista; }
    // The row's button; null unless the view is a button.
    QToolButton *boton() const { return m_boton; }
    // The menu while it is open.
    QMenu *menu() const { return m_menu; }

signals:
    void menuAbierto(QMenu *menu);

protected:
    explicit CotizacionFilaAccionBase(QWidget *parent);
    void mostrarVacia();
    void mostrarOcupada();
    QToolButton *mostrarBoton(const QString &icono, const QString &tooltip);
    // Opens `menu` under the button; a choice runs `elegido` with the item's value.
    void abrirMenu(QMenu *menu, std::function<void(const QString &)> elegido);
    static void agregarItem(QMenu *menu, const QString &texto, const QString &valor, const QString &icono = {});

private:
    Vista m_vista = Vista::vacia;
    QToolButton *m_boton = nullptr;
    QPointer<QMenu> m_menu;
};

// The "Cambiar estado" menu button of a row.
class CotizacionEstadoAccionButton : public CotizacionFilaAccionBase
{
    Q_OBJECT
public:
    CotizacionEstadoAccionButton(qint64 cotizacionId, const QString &estado,
                                 std::function<void(const QString &)> onEstadoSeleccionado, bool cambiando,
                                 QWidget *parent = nullptr);
    QStringList destinos() const { return m_destinos; }
    // Opens the targets' menu; nothing unless the view is a button.
    void abrir();

private:
    QStringList m_destinos;
    std::function<void(const QString &)> m_onEstadoSeleccionado;
};

// The "Enviar o compartir" button of a row: a share button alone for a quote
// that cannot be sent, otherwise a two-item menu.
class CotizacionEnviarCompartirButton : public CotizacionFilaAccionBase
{
    Q_OBJECT
public:
    CotizacionEnviarCompartirButton(const CotizacionResumen &cotizacion, bool enviando, std::function<void()> onEnviar,
                                    std::function<void()> onCompartir, QWidget *parent = nullptr);
    bool esMenu() const { return m_esMenu; }
    // Presses the button: the menu, or the share action for a plain button.
    void abrir();

private:
    bool m_esMenu = false;
    std::function<void()> m_onEnviar;
    std::function<void()> m_onCompartir;
};
