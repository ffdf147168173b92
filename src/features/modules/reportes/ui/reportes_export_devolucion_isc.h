#pragma once

#include "features/modules/reportes/models/devolucion_isc_reporte.h"
#include "features/modules/reportes/ui/reportes_pdf_informes.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>

// The ISC refund's macro pack (a ZIP with one header-less CSV per annex and
// tax period, the blank official workbook when it could be verified, a
// read-me) and its PDF guide.

struct MacroIscZipResult
{
    QByteArray bytes;
    bool macroIncluida = false;
};

// One quarter's official workbook as the build pins it: the file name inside
// the assets folder (empty: none shipped), the path on the tax authority's
// host (empty: none published) and the workbook's SHA-256 and size. Without
// a digest the quarter gets no workbook at all.
struct MacroIscPin
{
    QString asset;
    QString rutaDescarga;
    QByteArray sha256Hex;
    qint64 bytes = 0;
};

// Bytes read past the pinned size before a read or a download is given up.
inline constexpr qint64 kMacroMargenBytes = 64 * 1024;

// Where the official workbook comes from. The workbook carries code that the
// user runs, so a file or a download is taken only when its digest matches
// the pin, and never read past the pinned size and the margin.
class MacroSource
{
public:
    struct Config
    {
        QString assetsDir;           // a folder or a resource prefix ("" : no assets)
        QUrl host;                   // https host of the downloads (empty: no downloads)
        QHash<QString, MacroIscPin> pins; // by quarter key ("2026Q2")
        std::chrono::milliseconds deadline{90000};
    };

    explicit MacroSource(Config config) : m_config(std::move(config)) {}
    // The build's: the embedded assets, the pins and host set in CMake.
    static MacroSource delPrograma();
    // The workbook's file and download per quarter key, without digests.
    static QHash<QString, MacroIscPin> fuentesConocidas();

    // The verified bytes for the quarter, or none; never fails.
    QCoro::Task<std::optional<QByteArray>> cargar(QString trimestre) const;

    const Config &config() const { return m_config; }

private:
    std::optional<QByteArray> leerAsset(const MacroIscPin &pin) const;
    QCoro::Task<std::optional<QByteArray>> descargar(MacroIscPin pin) const;

    Config m_config;
};

// Builds the pack in memory; fails with an AppException carrying the user's text.
QCoro::Task<MacroIscZipResult> reporteDevolucionIscToMacroZip(ReporteDevolucionIscResponse data, MacroSource fuente);

namespace devolucion_isc_macro {
// The annexes in the pack's order: prefix and columns.
struct Anexo
{
    QString prefijo;
    QStringList columnas;
};
QList<Anexo> anexos();
QString macroCell(const DevolucionIscAnexoRow &row, const QString &columna);
QList<QStringList> macroRows(const QList<DevolucionIscAnexoRow> &rows, const QStringList &columnas);
QString textoLeeme(const QString &trimestre, const QString &per4949, bool macroIncluida);
QString textoSinDatos(const QString &per4949);
} // namespace devolucion_isc_macro

// The guidance page printed and linked when the report carries no filing link.
QString urlGuiaSunatIsc();
// The report's filing link when it is an http or https address, else the guidance page.
QString enlacePresentacionIsc(const QString &urlPresentacion);

struct GuiaDevolucionIscEntrada
{
    QString contacto;
    QString banco;
    QString cci;
    QString numeroCuenta;
    QString tipoCuenta;
    QString titular;
    ReporteDevolucionIscResponse data;
    FormatearMonto formatearMonto;
    QString generadoEn;
};
QByteArray reporteDevolucionIscToPdfGuiaBloqueante(const GuiaDevolucionIscEntrada &entrada);
QCoro::Task<QByteArray> reporteDevolucionIscToPdfGuia(GuiaDevolucionIscEntrada entrada);
