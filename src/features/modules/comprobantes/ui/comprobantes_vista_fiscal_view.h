#pragma once

#include "features/modules/comprobantes/controllers/comprobantes_textos_fila.h"
#include "features/modules/comprobantes/models/comprobantes_listado_item.h"
#include "features/modules/comprobantes/ui/comprobantes_miniaturas.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QWidget>

#include <functional>

class ComprobantesListadoModel;
class CircularProgressIndicator;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// A voucher's 48 × 58 thumbnail: a progress ring while its load runs, the
// picture once it came, else the PDF icon; with a count badge for a group.
// It asks for its picture only once it is in view.
class ComprobantesMiniaturaFiscal : public QWidget
{
    Q_OBJECT
public:
    // The files and the group's document count are read only once the
    // thumbnail is in view: finding them walks every loaded voucher.
    using Candidatos = std::function<QList<qint64>()>;
    using Documentos = std::function<int()>;
    ComprobantesMiniaturaFiscal(ComprobantesMiniaturas &cache, QString clave, std::optional<qint64> propio,
                                Candidatos candidatos, std::function<void()> alPulsar, QWidget *parent = nullptr);
    // A group's thumbnail: its tooltip and badge by the group's documents.
    void setDocumentosGrupo(Documentos documentos);

    QString clave() const { return m_clave; }
    // Starts its load (once) and shows where it stands.
    void enVista();
    bool pedida() const { return m_pedida; }
    ComprobantesMiniaturas::Estado estado() const { return m_estado.estado; }
    void setInsignia(std::optional<int> n);
    std::optional<int> insignia() const { return m_insignia; }

    QSize sizeHint() const override { return {48, 58}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void mostrar(const ComprobantesMiniaturas::Miniatura &m);

    QPointer<ComprobantesMiniaturas> m_cache;
    QString m_clave;
    std::optional<qint64> m_propio;
    Candidatos m_candidatos;
    Documentos m_documentos;
    std::function<void()> m_alPulsar;
    bool m_pedida = false;
    ComprobantesMiniaturas::Miniatura m_estado;
    std::optional<int> m_insignia;
    CircularProgressIndicator *m_anillo;
};

// Cards in 1, 2 or 3 columns by the window's width, built a page at a time
// as they scroll in; the thumbnails of the cards in view are asked for.
class ComprobantesGridFiscal : public QScrollArea
{
    Q_OBJECT
public:
    using Constructor = std::function<QWidget *(int indice, QWidget *parent)>;
    explicit ComprobantesGridFiscal(QWidget *parent = nullptr);

    // `extraBajoTarjeta`: room kept under each card inside its cell when
    // there are several columns.
    void mostrar(int cantidad, int columnas, Constructor constructor, int extraBajoTarjeta = 0);
    int columnas() const { return m_columnas; }
    int cantidad() const { return m_cantidad; }
    int filasConstruidas() const { return m_construidas; }
    int filas() const;
    // The built cards, in order.
    QList<QWidget *> tarjetas() const { return m_tarjetas; }
    // Builds rows until the built height covers the view and one more screen.
    void completar();
    // Asks for the thumbnails of the cards now in view.
    void pedirMiniaturasEnVista();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    int anchoPaginas() const;
    // Places `pagina` from `y` at its height for the pages' width; where it ends.
    int colocarPagina(QWidget *pagina, int y) const;
    void recolocar();
    void ajustarContenido();
    void construirHasta(int alto);
    void construirFila(QWidget *pagina, QVBoxLayout *filas);

    QWidget *m_contenido;
    QList<QWidget *> m_paginas;
    int m_finPaginas = 0;
    int m_anchoColocado = -1;
    Constructor m_constructor;
    int m_cantidad = 0;
    int m_columnas = 1;
    int m_extra = 0;
    int m_construidas = 0;
    int m_alto = 0;
    QList<QWidget *> m_tarjetas;
    bool m_pedidaPendiente = false;
};

// The two views of the justified vouchers in "Rendido": per voucher (mode
// 2) and per payment (mode 3), in place of the list under the filter bar.
class ComprobantesVistaFiscalView : public QWidget
{
    Q_OBJECT
public:
    struct Acciones
    {
        // Whether a tap consults the voucher read-only, and doing it.
        std::function<bool(const ComprobantesListadoItem &)> esConsulta;
        std::function<void(const ComprobantesListadoItem &)> consultar;
        // The window width the columns follow.
        std::function<int()> anchoVentana;
    };

    ComprobantesVistaFiscalView(ComprobantesListadoModel &model, ComprobantesMiniaturas &miniaturas,
                                comprobantes_textos::DescargaArchivo descarga, Acciones acciones,
                                QWidget *parent = nullptr);

    // Built again from the loaded data for mode 2 or 3.
    void mostrar(int modo);
    int modo() const { return m_modo; }
    ComprobantesGridFiscal *grid() const { return m_grid; }
    QLabel *vacio() const { return m_vacio; }
    bool muestraVacio() const;

    // A tap on a payment's or loose voucher's header: folded or unfolded.
    void alternar(const QString &clave);

    // What the cards open.
    void abrirDocumentos(const ComprobantesListadoItem &item);
    void abrirDocumentosGrupo(const QList<ComprobantesListadoItem> &items);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // A voucher's header: title, date, supplier, the state chip when asked,
    // the amount and the thumbnail; a tap runs `alTocar`.
    QWidget *cabeceraComprobante(const QJsonObject &c, const ComprobantesListadoItem &item, const QString &monto,
                                 bool conEstado, std::function<void()> alTocar, QWidget *parent);
    QWidget *tarjetaComprobante(const QJsonObject &mapa, QWidget *parent);
    QWidget *tarjetaPago(const QString &clave, const QList<ComprobantesListadoItem> &items, QWidget *parent);
    QWidget *tarjetaSuelta(const ComprobantesListadoItem &item, QWidget *parent);
    QWidget *filaGasto(const QJsonObject &mapa, qint64 idGasto, QWidget *parent);
    QWidget *filasGasto(const QJsonObject &mapa, const QString &sinGastos, bool sangria, QWidget *parent);
    QWidget *resumenGastos(const QList<ComprobantesListadoItem> &items, QWidget *parent);
    QWidget *detallePago(const QList<ComprobantesListadoItem> &items, QWidget *parent);
    QWidget *subcabeceraComprobante(const ComprobantesListadoItem &item, QWidget *parent);
    QWidget *miniaturaComprobante(const QJsonObject &mapa, QWidget *parent);
    QWidget *miniaturaGrupo(const QList<ComprobantesListadoItem> &items, QWidget *parent);
    void tocarComprobante(const ComprobantesListadoItem &item);
    int columnas() const;

    ComprobantesListadoModel &m_model;
    QPointer<ComprobantesMiniaturas> m_miniaturas;
    comprobantes_textos::DescargaArchivo m_descarga;
    Acciones m_acciones;
    int m_modo = 2;
    int m_columnasVistas = 0;
    QStackedWidget *m_pila;
    ComprobantesGridFiscal *m_grid;
    QScrollArea *m_vacioArea;
    QLabel *m_vacio;
};
