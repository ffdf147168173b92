#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/general/ui/periodo_boton.h"
#include "theme/korvan_text_style.h"
#include "widgets/module_data_table.h"

#include <QColor>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ExpandableSearchToolbar;
class QAbstractItemModel;
class QBoxLayout;
class QLabel;
class QEvent;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QTableView;

enum class FacturacionListadoEstadoTipo { alDia, sinDatos, sinResultadosBusqueda, errorConexion, errorGenerico };

// What a billing list shows in place of its rows when it is empty or failed
// to load: a picture, the title, the message and an optional "Reintentar".
// Always scrollable, its content at least as tall as the view and centred.
class FacturacionListadoEstadoPanel : public QScrollArea
{
    Q_OBJECT
public:
    struct Campos
    {
        FacturacionListadoEstadoTipo tipo = FacturacionListadoEstadoTipo::sinDatos;
        std::optional<QString> titulo;
        std::optional<QString> mensaje;
        std::optional<QString> errorDetalle;
        std::function<void()> onReintentar;
        QString moduloId = QStringLiteral("fact_facturar");
    };
    explicit FacturacionListadoEstadoPanel(Campos campos, QWidget *parent = nullptr);

    // errorConexion when esErrorConexionFacturacion holds, else errorGenerico.
    static FacturacionListadoEstadoTipo tipoDeError(const std::optional<QString> &error);

    QString tituloMostrado() const;
    QString mensajeMostrado() const;
    QLabel *tituloLabel() const { return m_titulo; }
    QPushButton *reintentar() const { return m_reintentar; }
    QWidget *imagen() const { return m_imagen; }
    bool esError() const;

private:
    void aplicarTema();

    Campos m_campos;
    QWidget *m_imagen = nullptr;
    QLabel *m_titulo;
    QLabel *m_mensaje;
    QPushButton *m_reintentar = nullptr;
};

// The error page of a billing list: the panel of the error shown, made anew
// only for another error (a panel takes its texts when made).
class FacturacionListadoErrorPagina : public QWidget
{
public:
    explicit FacturacionListadoErrorPagina(QWidget *parent = nullptr);

    // Shows `error` under `titulo`, its "Reintentar" running `reintentar`;
    // none, or the error already shown, changes nothing.
    void mostrar(const std::optional<QString> &error, const QString &titulo, std::function<void()> reintentar);
    FacturacionListadoEstadoPanel *panel() const { return m_panel; }

private:
    FacturacionListadoEstadoPanel *m_panel = nullptr;
    std::optional<QString> m_mostrado;
};

// The page that holds a billing list's wide table in its shell, 16 px from
// the sides and 8 from the top, `abajo` from the bottom.
QWidget *facturacionListadoTablaPagina(QTableView *table, int abajo = 8);

// The card list of a billing list over `model`, its viewport's events going
// to `filtro` (the section, which opens the card released on; see
// facturacionTarjetaSoltada).
QListView *facturacionListadoTarjetas(const QString &nombre, QAbstractItemModel *model, int columnaTarjeta,
                                      QObject *filtro);

// The card under a left-button release on `cards`' viewport; invalid for any
// other event or place.
QModelIndex facturacionTarjetaSoltada(const QListView *cards, const QObject *watched, const QEvent *event);

// The line under a billing list that says the service sent only part of it:
// hidden until the list sets its text, in the theme's secondary text colour.
QLabel *facturacionListadoAvisoLimite(const QString &nombre, QWidget *parent = nullptr);

// The wide table of a billing list over `model`: whole rows selected one at a
// time, no editing or grid, fixed 56 px rows under a 48 px header, scrolling
// by pixels, the column the cards read hidden, `anchos` from the first column,
// the SUNAT state column drawn as its chip and the border following the theme.
// The columns share the view's width as `columnas` says: number, total and
// state whole, the wide text columns giving way first.
QTableView *facturacionListadoTabla(QAbstractItemModel *model, const QString &nombre, int columnaTarjeta,
                                    const ModuleTableColumnFit &columnas, int columnaEstado, int rolEstado);

// The all-clear (or plain information) banner at the head of an empty tab.
class ModuloAlDiaBanner : public QWidget
{
    Q_OBJECT
public:
    ModuloAlDiaBanner(bool positivo, const std::optional<QString> &titulo, const QString &mensaje,
                      const std::optional<QString> &detalle = std::nullopt, QWidget *parent = nullptr);

    bool positivo() const { return m_positivo; }
    QLabel *tituloLabel() const { return m_titulo; }
    QLabel *mensajeLabel() const { return m_mensaje; }
    QLabel *detalleLabel() const { return m_detalle; }
    QColor fondo() const;
    QColor borde() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void aplicarTema();

    bool m_positivo;
    QLabel *m_icono;
    QLabel *m_titulo;
    QLabel *m_mensaje;
    QLabel *m_detalle;
};

// The second line of a list card: date, " · ", meta text, cut with an
// ellipsis. "Sin expediente" is drawn dim and in italics.
class FacturacionLineaFechaMetaSecundaria : public QWidget
{
    Q_OBJECT
public:
    FacturacionLineaFechaMetaSecundaria(const QString &fecha, const QString &secundaria, QWidget *parent = nullptr);

    void setTextos(const QString &fecha, const QString &secundaria);
    KorvanTextStyle estiloSecundaria() const;
    QFont fuenteSecundaria() const;
    bool secundariaItalica() const { return fuenteSecundaria().italic(); }
    QString texto() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_fecha;
    QString m_secundaria;
};

// A card's amount, end-aligned on one line; with a void caption the amount is
// struck through and the caption sits at its right edge just below it.
class FacturacionListCardMontoConEstado : public QWidget
{
    Q_OBJECT
public:
    FacturacionListCardMontoConEstado(const QString &monto, const KorvanTextStyle &estilo, const QColor &color,
                                      const std::optional<QString> &estado = std::nullopt, QWidget *parent = nullptr);

    bool tachado() const { return !m_estado.isEmpty(); }
    QString estado() const { return m_estado; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double altoLinea() const;

    QString m_monto;
    KorvanTextStyle m_estilo;
    QColor m_color;
    QString m_estado;
};

// The search-and-period bar over billing lists. Below a window width of 720
// the period button takes the row's two shares (52 high) as the action of the
// expandable search; from 720 it stands 48 high and periodFilterBarButtonWidth
// wide beside the field, 8 apart. Its label is fitted as PeriodoBoton fits it.
class FacturacionSearchPeriodFilterBar : public QWidget
{
    Q_OBJECT
public:
    struct Campos
    {
        QString hintCorto;
        QString hintLargo;
        std::optional<QString> mes;
        MesesSeleccion meses;
        std::function<void()> onPeriodo;
        std::function<void(const QString &)> onBuscar;
        QString botonObjectName; // screens anchor the period picker to the button
        QLineEdit *controller = nullptr;
    };
    explicit FacturacionSearchPeriodFilterBar(Campos campos, QWidget *parent = nullptr);

    // The months in force: the set, else the one month, else none (all months).
    static MesesSeleccion seleccion(const std::optional<QString> &mes, const MesesSeleccion &meses);

    PeriodoBoton *botonPeriodo() const { return m_boton; }
    ExpandableSearchToolbar *toolbar() const { return m_toolbar; }
    bool estrecha() const;
    QString etiquetaPeriodo() const { return m_etiqueta; }
    QColor colorEtiqueta() const;

private:
    void acomodar();

    Campos m_campos;
    QString m_etiqueta;
    bool m_todos;
    PeriodoBoton *m_boton;
    ExpandableSearchToolbar *m_toolbar;
};

QWidget *facturacionSearchPeriodFilterBar(QWidget *context, const QString &hintCorto, const QString &hintLargo,
                                          const std::optional<QString> &mes, const MesesSeleccion &meses,
                                          std::function<void()> onPeriodo, std::function<void(const QString &)> onBuscar,
                                          const QString &botonObjectName, QLineEdit *controller);

// Puts a new search-and-period bar in place of `barra` (none at first) at the
// end of `layout`. It takes a new field in place of `buscar`, with the text
// typed so far, the focus it had and its changes going to `onTexto`; the old bar and field go.
void renovarFacturacionSearchPeriodFilterBar(QWidget *context, QBoxLayout *layout, QWidget *&barra, QLineEdit *&buscar,
                                             FacturacionSearchPeriodFilterBar::Campos campos,
                                             std::function<void(const QString &)> onTexto);
