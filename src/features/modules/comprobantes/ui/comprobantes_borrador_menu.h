#pragma once

#include "features/finance/ui/finanzas_fab_menu_panel.h"

#include <QAbstractButton>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class ModalPanelRoute;
class QLabel;
class QPushButton;

// One voucher of the panel: its document, amount and date, and what it is
// for when its lines say it.
class ComprobantesBorradorMenuFila : public FinanzasFabMenuFila
{
    Q_OBJECT
public:
    ComprobantesBorradorMenuFila(const QJsonObject &comprobante, QWidget *parent = nullptr);

    const QJsonObject &comprobante() const { return m_comprobante; }
    QString etiqueta() const { return titulo(); }

private:
    QJsonObject m_comprobante;
};

// The vouchers panel of the selection band's button: the vouchers or drafts
// of the selection and, when they apply, "Aplicar excepción" and "Nuevo
// comprobante". It hangs beside the button; each choice closes it first.
class ComprobantesBorradorFabMenu : public QWidget
{
    Q_OBJECT
public:
    struct Campos
    {
        QList<QJsonObject> comprobantes;
        bool mostrarNuevo = false;
        bool mostrarExcepcion = false;
        QString titulo;
        std::optional<QString> subtitulo;
        // A closing whose end is not known yet: "Aplicar excepción" stays
        // closed, its text is shown and "Comprobar de nuevo" looks again.
        bool excepcionHabilitada = true;
        QString textoExcepcion;
        bool mostrarComprobar = false;
        std::function<void()> onExcepcion;
        std::function<void()> onComprobar;
        std::function<void()> onNuevo;
        std::function<void(const QJsonObject &)> onElegir;
    };

    struct Eleccion
    {
        enum class Tipo { cerrar, excepcion, comprobar, elegir, nuevo };
        Tipo tipo = Tipo::cerrar;
        std::optional<QJsonObject> comprobante;
    };

    // `anchoBanda`: the selection band's full width; the panel is 16 wider.
    ComprobantesBorradorFabMenu(int anchoBanda, Campos campos, QWidget *parent = nullptr);

    const QList<ComprobantesBorradorMenuFila *> &filas() const { return m_filas; }
    QLabel *tituloLabel() const { return m_titulo; }
    QLabel *subtituloLabel() const { return m_subtitulo; }
    QPushButton *excepcionButton() const { return m_excepcion; }
    QLabel *textoExcepcion() const { return m_textoExcepcion; }
    QPushButton *comprobarButton() const { return m_comprobar; }
    QPushButton *nuevoButton() const { return m_nuevo; }

    // Shows the panel over `ancla`'s window and waits for the choice; the
    // panel has closed when it comes. `esquinaBoton` gives the button's
    // top-right corner in window coordinates each time the panel is placed.
    static QCoro::Task<Eleccion> elegir(QWidget *ancla, std::function<QPoint()> esquinaBoton, int anchoBanda,
                                        Campos campos);
    // The route of the panel last shown (tests and snapshots).
    static ModalPanelRoute *rutaAbierta();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Campos m_campos;
    QList<ComprobantesBorradorMenuFila *> m_filas;
    QLabel *m_titulo = nullptr;
    QLabel *m_subtitulo = nullptr;
    QPushButton *m_excepcion = nullptr;
    QLabel *m_textoExcepcion = nullptr;
    QPushButton *m_comprobar = nullptr;
    QPushButton *m_nuevo = nullptr;
};
