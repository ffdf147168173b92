#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class FacturacionTablaAccionChip;
class QHBoxLayout;
class QPixmap;

// Where a screen's file bytes come from; it fails by throwing.
using FacturacionArchivoLoader = std::function<QCoro::Task<QByteArray>()>;

// The PDF preview of a voucher with its "Descargar" action; completes when the
// dialog closes. Nothing is shown once `context` is gone.
QCoro::Task<void> abrirPreviewPdfComprobanteSunat(QWidget *context, QString baseNombre, FacturacionArchivoLoader loader,
                                                  QString titulo, std::optional<QByteArray> bytesPrecargados = std::nullopt,
                                                  std::optional<QString> numero = std::nullopt,
                                                  std::optional<QString> serie = std::nullopt);
// Asks where and writes the bytes; true once the file was written. Empty
// bytes are never written: they end in "No se pudo descargar el PDF: archivo vacío.".
QCoro::Task<bool> guardarComprobanteEnDisco(QWidget *context, QByteArray bytes, QString nombre, QString formato);
// Loads the bytes and saves them; completes when saved or the attempt ended.
QCoro::Task<void> descargarComprobanteSunatEnDisco(QWidget *context, QString formato, QString baseNombre,
                                                   FacturacionArchivoLoader loader,
                                                   std::optional<QString> numero = std::nullopt,
                                                   std::optional<QString> serie = std::nullopt);

// The list card's leading avatar: a spinner while busy, else the icon with a
// green outline and the open action when the PDF is there.
QWidget *facturacionComprobantePdfLeadingAvatar(QWidget *parent, bool pdfDisponible, bool busy,
                                                std::function<void()> onAbrir, const QString &icono);

// A file column's cell: the format's icon, green and tappable when the file
// is there, a spinner while it is being fetched.
class FacturacionArchivoTablaCelda : public QWidget
{
    Q_OBJECT
public:
    FacturacionArchivoTablaCelda(const QString &formato, bool disponible, bool busy, std::function<void()> onAbrir,
                                 QWidget *parent = nullptr);
    bool tappable() const { return m_disponible && !m_busy && bool(m_onAbrir); }
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_formato;
    bool m_disponible;
    bool m_busy;
    std::function<void()> m_onAbrir;
    QWidget *m_spinner = nullptr;
};

// A file's page-shaped tile (126 × 178.2) under its caption.
class FacturacionComprobanteArchivoMiniatura : public QWidget
{
    Q_OBJECT
public:
    struct Campos
    {
        double ancho = 126;
        QString caption;
        QString icono;
        bool disponible = false;
        bool busy = false;
        std::optional<QString> mensaje;
        std::function<void()> onAbrir;
        std::function<void()> onAdjuntar;
        QWidget *miniatura = nullptr; // taken over
        double aspecto = 70.0 / 99.0;  // width : height
    };
    explicit FacturacionComprobanteArchivoMiniatura(Campos campos, QWidget *parent = nullptr);

    QRectF tile() const;
    // "N/D", "Adjuntar" or empty while the file is there.
    QString textoTile() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Campos m_campos;
    QWidget *m_spinner = nullptr;
};

// A voucher's PDF and XML tiles, placed centred in `row` in place of what it
// held (captions and icons set here). The PDF tile shows `primeraPagina` when
// there is one, else a PDF icon while the PDF's bytes are there.
struct FacturacionArchivosTiles
{
    FacturacionComprobanteArchivoMiniatura *pdf = nullptr;
    FacturacionComprobanteArchivoMiniatura *xml = nullptr;
};
FacturacionArchivosTiles colocarFacturacionArchivosTiles(QHBoxLayout *row, QWidget *owner,
                                                         FacturacionComprobanteArchivoMiniatura::Campos pdf,
                                                         FacturacionComprobanteArchivoMiniatura::Campos xml,
                                                         const QPixmap &primeraPagina, bool hayPdf);

// What a file panel shows of a document's PDF: the bytes and a thumbnail of
// the first page, fetched once per document.
struct FacturacionPdfMiniatura
{
    // Tells the fetch of the document shown from one a former one still owes.
    quint64 generacion = 0;
    bool cargando = false;
    std::optional<QString> error;
    std::optional<QByteArray> pdfBytes;
    std::optional<QByteArray> miniatura;

    // Another document: what was shown goes, and older fetches stop counting.
    void reiniciar();
};

// Fetches the PDF through `loader` into `estado` (held by `panel`) and renders
// its first page at ancho × alto, calling `mostrar` after each change. Empty
// bytes are "PDF no disponible"; a failure shows as `textoFallo` of it (none:
// a clean stop that only ends the spinner). Once `panel` is gone or `estado`
// was reset for another document, nothing more is touched.
QCoro::Task<void> cargarFacturacionPdfMiniatura(
    QObject *panel, FacturacionPdfMiniatura &estado, FacturacionArchivoLoader loader, double ancho, double alto,
    std::function<void()> mostrar, std::function<std::optional<QString>(const std::exception_ptr &)> textoFallo);

// The PDF and XML chips' looks as painted chip data ("label", "icon",
// "color", "tooltip"), for list delegates; the chips below are made from them.
QVariantMap facturacionPdfEstadoChipDatos(const QWidget *context, bool tienePdf, bool pdfOmitido);
QVariantMap facturacionXmlEstadoChipDatos(const QWidget *context, bool tieneXml);

FacturacionTablaAccionChip *facturacionPdfEstadoChip(QWidget *parent, bool tienePdf, bool pdfOmitido,
                                                     std::function<void()> onAbrir = {});
FacturacionTablaAccionChip *facturacionXmlEstadoChip(QWidget *parent, bool tieneXml, std::function<void()> onAbrir = {});

// The chip row of an externally registered voucher: registration, PDF, XML,
// then its SUNAT state (or its completeness) and the extras, 8 apart, in a
// sideways-scrolling strip. Never empty.
struct FacturacionRegistroExternoEstadoChipsCampos
{
    bool tienePdf = false;
    bool pdfOmitido = false;
    bool tieneXml = false;
    std::function<void()> onPdf;
    std::function<void()> onXml;
    std::function<void()> onRegistro;
    bool mostrarPdf = true;
    bool mostrarXml = true;
    bool mostrarRegistro = true;
    std::optional<QString> estadoSunat;
    QList<QWidget *> extras;
};
QWidget *facturacionRegistroExternoEstadoChips(QWidget *parent, FacturacionRegistroExternoEstadoChipsCampos campos);
// The chips of that row in order, for its owner and tests.
QList<QWidget *> facturacionRegistroExternoEstadoChipsDe(QWidget *row);
