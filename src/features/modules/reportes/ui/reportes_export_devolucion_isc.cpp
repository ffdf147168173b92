/*
 * Turns an ISC refund report into a ZIP pack and, separately, into a PDF guide. The pack checks
 * the report, asks MacroSource for the official workbook (a local file first, then a download,
 * both held to the pinned digest), and writes one CSV per annex and period through macroRows and
 * reporteToCsv. A workbook that cannot be had does not stop the pack; its readme and result say
 * whether it is inside. The guide needs its PDF font prepared first and is then drawn as one
 * blocking job handed to runFileWork.
 */
#include "features/modules/reportes/ui/reportes_export_devolucion_isc.h"

#include "core/api/http.h"
#include "core/errors/app_exception.h"
#include "core/io/file_worker.h"
#include "core/io/media_extension.h"
#include "core/io/zip_archive.h"
#include "features/modules/reportes/models/reportes_lectura.h"
#include "features/modules/reportes/ui/reportes_export.h"
#include "features/modules/reportes/ui/reportes_pdf_flujo.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QMetaType>
#include <QPageLayout>
#include <QVariant>

#include <cmath>

#ifndef KORVAN_ISC_MACRO_RESOURCE
// These four values serve only when the build has not defined its own.
#define KORVAN_ISC_MACRO_RESOURCE ""
#endif
#ifndef KORVAN_ISC_MACRO_PINS
#define KORVAN_ISC_MACRO_PINS ""
#endif
#ifndef KORVAN_SUNAT_WEB_HOST
#define KORVAN_SUNAT_WEB_HOST "https://www.sunat.gob.pe"
#endif
#ifndef KORVAN_SUNAT_ORIENTACION_HOST
#define KORVAN_SUNAT_ORIENTACION_HOST "https://orientacion.sunat.gob.pe"
#endif

namespace {

// The quarter and its PER4949 code go together: the pack demands both, and its error message
// spells them out again as text. Change all three at once.
const QString kTrimestreCertificado = QStringLiteral("2026Q2");
const QString kPer4949Certificado = QStringLiteral("202606");

QByteArray iscSha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// The pin only counts with a 64-digit digest and a size above the floor the
// workbook must pass.
bool iscPinValido(const MacroIscPin &pin)
{
    // A known source starts with size 0, so it fails here until delPrograma has filled in its pin.
    return pin.sha256Hex.size() == 64 && pin.bytes > 1000;
}

bool iscBytesVerificados(const QByteArray &bytes, const MacroIscPin &pin)
{
    // toHex writes lower-case digits, so the pin is lowered before the comparison. The size test
    // comes first and spares hashing a tiny body.
    return bytes.size() > 1000 && iscSha256Hex(bytes) == pin.sha256Hex.toLower();
}

// "2026Q2=<sha256>:<bytes>;…" as CMake hands it over.
QHash<QString, QByteArray> iscPinsDeTexto(const QString &texto)
{
    // Each part is cut at its first "=", and a part with nothing before it is skipped. Keys are
    // trimmed and upper-cased to match the lookup in cargar; when a key is repeated, the later
    // value wins.
    QHash<QString, QByteArray> out;
    for (const QString &parte : texto.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype igual = parte.indexOf(QLatin1Char('='));
        if (igual > 0)
            out.insert(parte.left(igual).trimmed().toUpper(), parte.mid(igual + 1).trimmed().toLatin1());
    }
    return out;
}

bool iscAusente(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// A number as written: an integer without decimals; a decimal number in its
// shortest exact form with at least one decimal digit (12.0 stays 12.0).
QString iscNumeroPlano(const QVariant &v)
{
    if (reportes_lectura::varianteEsEntero(v))
        return QString::number(v.toLongLong());
    const QString t = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    // A point or an exponent already marks a decimal number, and the "n" catches both "nan" and
    // "inf". Only bare digits go on to get ".0", so 12.5 stays as it is and 12.0, printed as "12",
    // is completed.
    if (t.contains(QLatin1Char('.')) || t.contains(QLatin1Char('e')) || t.contains(QLatin1String("n")))
        return t;
    return t + QStringLiteral(".0");
}

// An identifier or count sent as a number: its integer digits, never an
// exponent; a fraction is kept rather than cut.
QString iscNumeroEntero(const QVariant &v)
{
    if (reportes_lectura::varianteEsEntero(v))
        return QString::number(v.toLongLong());
    const double d = v.toDouble();
    // NaN and the infinities have no integer digits, so they are settled before the cast below.
    if (!std::isfinite(d))
        return QStringLiteral("0");
    // Below 9.0e15, just under 2^53, a double holds every integer exactly, and the cast to qint64
    // cannot overflow. So 202604.0 gives "202604", while 12.5 goes on to the last line and stays
    // "12.5".
    if (d == std::floor(d) && std::fabs(d) < 9.0e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// The text of an entry for grouping and plain cells: a number in its integer
// form when it has no fraction.
QString iscTextoDe(const QVariant &v)
{
    // An absent value becomes empty text, which is how the pack recognises a row without a period.
    // A period sent as the number 202604.0 and one sent as the text "202604" end up in the same
    // group.
    if (iscAusente(v))
        return {};
    if (reportes_lectura::varianteEsNumero(v))
        return iscNumeroEntero(v);
    return v.toString();
}

// Columns whose numbers macroCell writes with two fixed decimals. A new amount column must be
// added here, or its whole values lose their decimals: 12.0 would come out as "12" instead of
// "12.00".
const QSet<QString> &iscColumnasMonto()
{
    static const QSet<QString> c{QStringLiteral("CVCOMPRA"), QStringLiteral("CADVAL"), QStringLiteral("COTROS"),
                                 QStringLiteral("CISCPROM"), QStringLiteral("CIGVPROM"), QStringLiteral("CVVENTA"),
                                 QStringLiteral("IGVPROM")};
    return c;
}

// The names are used as keys exactly as split, so a blank after a comma would become part of the
// key. They must also stay ASCII, because the bytes are read as Latin-1; macroCell looks up the
// "AÑO" spelling by itself.
QStringList iscCols(const char *lista)
{
    return QString::fromLatin1(lista).split(QLatin1Char(','));
}

} // namespace

namespace devolucion_isc_macro {

// The order of the annexes must match the list of row lists in reporteDevolucionIscToMacroZip,
// which pairs them by index. The order of the columns is the order of the CSV cells, and since the
// files carry no headers, a moved column shifts data without any error. Lists split over several
// literals need the comma at the end of each piece, or two names run together.
QList<Anexo> anexos()
{
    return {
        {QStringLiteral("1ANEXO1"),
         iscCols("RUC,PER4949,PERIODO,ORDEN,CRUCPRO,RAZSOCPRO,TIPCAMBIO,CTIPO,CSERIEF,CNUMERO,CFECH,ANO,CORRELATIVO,FECHA,"
              "CADUANA,P_ARANCEL,CVCOMPRA,CADVAL,COTROS,CISCPROM,CIGVPROM,UN_MEDIDA,QC,SERIEF,NUMF,FECHF")},
        {QStringLiteral("2ANEXO1.1"),
         iscCols("RUC,PER4949,PERIODO,ORDEN,CRUCPRO,RAZSOCPRO,TIPCAMBIO,CTIPO,CSERIEF,CNUMERO,CFECH,CVCOMPRA,CISCPROM,"
              "CIGVPROM,SERIEF,NUMF,FECHF,ISC_ESTIMADO")},
        {QStringLiteral("3ANEXO2"),
         iscCols("RUC,PER4949,PERIODO,ORDEN,CRUCPRO,RAZSOCPRO,TIPCAMBIO,CTIPO,CSERIEF,CNUMERO,CFECH,CVCOMPRA,CIGVPROM,"
              "UN_MEDIDA,QC,SERIEF,NUMF,FECHF")},
        {QStringLiteral("4ANEXO2.2"),
         iscCols("RUC,PER4949,PERIODO,ORDEN,CRUCPRO,RAZSOCPRO,TIPCAMBIO,CTIPO,CSERIEF,CNUMERO,CFECH,CVCOMPRA,CIGVPROM,"
              "SERIEF,NUMF,FECHF,QC")},
        {QStringLiteral("5ANEXO3"),
         iscCols("RUC,PER4949,PERIODO,ORDEN,CTIPO,CSERIEF,CNUMERO,CFECH,CRUCCLI,RZ_CL,CVVENTA,IGVPROM,GSERIE,GNUMERO,"
              "SERIEF,NUMF,FECHF")},
        {QStringLiteral("6ANEXO3.1"), iscCols("RUC,PER4949,PERIODO,ORDEN,PLACA1,MARCA,NO_CHAB1,CTIPO,CSERIEF,CNUMERO,CFECH")},
    };
}

QString macroCell(const DevolucionIscAnexoRow &row, const QString &columna)
{
    // This column is not read from the row's data: "S" means the ISC is an estimate that nobody
    // has confirmed, and every other case is "N".
    if (columna == QLatin1String("ISC_ESTIMADO"))
        return row.iscEsEstimado() && !row.iscConfirmado() ? QStringLiteral("S") : QStringLiteral("N");
    if (columna == QLatin1String("ANO")) {
        // The plain spelling wins; the one with the tilde is tried only when the first is absent.
        QVariant v = row.datos.value(QStringLiteral("ANO"));
        if (iscAusente(v))
            v = row.datos.value(QString::fromUtf8("AÑO"));
        return iscTextoDe(v);
    }
    const QVariant v = row.datos.value(columna);
    if (iscAusente(v))
        return {};
    // Text passes through untouched, so a series or document number sent as "00123" keeps its
    // zeros. Only real numbers reach the column rules below.
    if (!reportes_lectura::varianteEsNumero(v))
        return v.toString();
    // The same 12.0 is written "12.0" in these two columns, "12.00" in an amount column and "12"
    // in the remaining ones. Quantities and exchange rates keep all their decimals instead of
    // being rounded to two.
    if (columna == QLatin1String("QC") || columna == QLatin1String("TIPCAMBIO"))
        return iscNumeroPlano(v);
    if (iscColumnasMonto().contains(columna))
        return excelNumero(v.toDouble(), 2);
    return iscNumeroEntero(v);
}

// Each row gets one cell per column, with an empty cell for an absent value, so the later cells
// keep their place when pasted.
QList<QStringList> macroRows(const QList<DevolucionIscAnexoRow> &rows, const QStringList &columnas)
{
    QList<QStringList> out;
    out.reserve(rows.size());
    for (const DevolucionIscAnexoRow &row : rows) {
        QStringList celdas;
        celdas.reserve(columnas.size());
        for (const QString &c : columnas)
            celdas << macroCell(row, c);
        out << celdas;
    }
    return out;
}

QString textoLeeme(const QString &trimestre, const QString &per4949, bool macroIncluida)
{
    // The flag must tell what the ZIP really holds, as it picks between "included" and "download
    // it". The sheet example is fixed text; 202604 falls in the one quarter the pack accepts.
    return QStringLiteral("Pack Macro ISC — trimestre ") + trimestre + QStringLiteral(" · PER4949=") + per4949
           + QLatin1Char('\n')
           + (macroIncluida ? QStringLiteral("Incluye Macro oficial SUNAT (plantilla en blanco).")
                            : QStringLiteral("Macro oficial no incluida; descárgala en SUNAT."))
           + QLatin1Char('\n')
           + QStringLiteral("Cada CSV no incluye encabezados: pégalo desde A6 en la hoja de la Macro con el mismo "
                            "nombre.\nEjemplo: 1ANEXO1 202604.csv → hoja “1ANEXO1 202604”.\nNo alteres encabezados, "
                            "fórmulas ni estructura de la Macro. Luego: Generar Planos → PVS → FV 1649.\n");
}

QString textoSinDatos(const QString &per4949)
{
    return QStringLiteral("Sin filas para pegar en la Macro (PER4949=") + per4949
           + QStringLiteral(").\nRevisa filtro y compras diésel elegibles.\n");
}

} // namespace devolucion_isc_macro

// ---- The official workbook ----

QHash<QString, MacroIscPin> MacroSource::fuentesConocidas()
{
    // The 2025 entries name no local file, so leerAsset passes them over and only the download is
    // left. Digest and size are filled in later by delPrograma.
    const QString base = QStringLiteral("/orientacion/devolucion-isc/");
    const QString asset = QStringLiteral("Macro_ISC_Transportista_%1.xlsm");
    return {
        {QStringLiteral("2026Q1"), {asset.arg(QStringLiteral("2026Q1")), base + QStringLiteral("2026/modelo_202603-1erTrim.xlsm"), {}, 0}},
        {QStringLiteral("2026Q2"), {asset.arg(QStringLiteral("2026Q2")), base + QStringLiteral("2026/modelo_202606-2doTrim.xlsm"), {}, 0}},
        {QStringLiteral("2025Q1"), {{}, base + QStringLiteral("2025/modelo_202503-1erTrim.xlsm"), {}, 0}},
        {QStringLiteral("2025Q2"), {{}, base + QStringLiteral("2025/modelo_202506-2doTrim.xlsm"), {}, 0}},
        {QStringLiteral("2025Q3"), {{}, base + QStringLiteral("2025/modelo_202509-3erTrim.xlsm"), {}, 0}},
        {QStringLiteral("2025Q4"), {{}, base + QStringLiteral("2025/modelo_202512-4toTrim.xlsm"), {}, 0}},
    };
}

MacroSource MacroSource::delPrograma()
{
    Config c;
    c.assetsDir = QString::fromUtf8(KORVAN_ISC_MACRO_RESOURCE);
    c.host = QUrl(QString::fromUtf8(KORVAN_SUNAT_WEB_HOST));
    const QHash<QString, QByteArray> pins = iscPinsDeTexto(QString::fromUtf8(KORVAN_ISC_MACRO_PINS));
    QHash<QString, MacroIscPin> fuentes = fuentesConocidas();
    for (auto it = fuentes.begin(); it != fuentes.end(); ++it) {
        // A quarter without a pin does not split into two parts and keeps its size of 0, which
        // cargar refuses. An unreadable size also ends as 0, because toLongLong returns that on
        // failure. Pins for quarters outside the known sources are ignored.
        const QList<QByteArray> partes = pins.value(it.key()).split(':');
        if (partes.size() == 2) {
            it->sha256Hex = partes.at(0).trimmed().toLower();
            it->bytes = partes.at(1).trimmed().toLongLong();
        }
    }
    c.pins = fuentes;
    return MacroSource(std::move(c));
}

std::optional<QByteArray> MacroSource::leerAsset(const MacroIscPin &pin) const
{
    if (m_config.assetsDir.isEmpty() || pin.asset.isEmpty())
        return std::nullopt;
    QFile file(QDir(m_config.assetsDir).filePath(pin.asset));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past the ceiling is enough to tell that a file is too large without loading
    // all of it. The margin only limits the read; the digest still has to match exactly.
    const qint64 techo = pin.bytes + kMacroMargenBytes;
    const QByteArray bytes = file.read(techo + 1);
    if (bytes.size() > techo || !iscBytesVerificados(bytes, pin))
        return std::nullopt;
    return bytes;
}

// The pin is taken by value because a coroutine keeps its parameters across a suspension, while a
// reference could dangle. The MacroSource itself must outlive the task, as the body reads
// m_config.
QCoro::Task<std::optional<QByteArray>> MacroSource::descargar(MacroIscPin pin) const
{
    if (pin.rutaDescarga.isEmpty() || !m_config.host.isValid() || m_config.host.host().isEmpty())
        co_return std::nullopt;
    HttpRequest request;
    QUrl url = m_config.host;
    url.setPath(pin.rutaDescarga);
    request.url = url;
    request.deadline = m_config.deadline;
    request.timeoutMessage = QStringLiteral("La descarga de la Macro tardó demasiado.");
    request.maxBodyBytes = pin.bytes + kMacroMargenBytes;
    request.tooLargeMessage = QStringLiteral("La Macro descargada excede el tamaño esperado.");
    try {
        const HttpResponse response = co_await sendHttp(std::move(request));
        // A successful status is not enough: a page served in place of the workbook fails the
        // digest and counts as no workbook.
        if (!response.isSuccess() || !iscBytesVerificados(response.body, pin))
            co_return std::nullopt;
        co_return response.body;
    } catch (const CancelledException &) {
        // Cancelling has to stop the whole export. Treated as a failed download, it would let the
        // pack be built anyway.
        throw;
    } catch (const std::exception &e) {
        // Own catch: the pack goes out without the workbook whatever the download did.
        qWarning().noquote() << "[MacroIsc] descarga fallida:" << QString::fromUtf8(e.what());
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> MacroSource::cargar(QString trimestre) const
{
    // " 2026q2 " finds the same entry as "2026Q2".
    const QString k = trimestre.trimmed().toUpper();
    const auto it = m_config.pins.constFind(k);
    // The pin must be valid before either source is tried, since its size sets the limit for both
    // the file read and the download.
    if (it == m_config.pins.constEnd() || !iscPinValido(*it))
        co_return std::nullopt;
    const MacroIscPin pin = *it;
    // A local file that is missing, too large or does not match the digest gives nothing here, and
    // the download is tried instead.
    if (std::optional<QByteArray> asset = leerAsset(pin))
        co_return asset;
    co_return co_await descargar(pin);
}

// ---- The pack ----

QCoro::Task<MacroIscZipResult> reporteDevolucionIscToMacroZip(ReporteDevolucionIscResponse data, MacroSource fuente)
{
    using namespace devolucion_isc_macro;
    // Only the quarter is normalised; PER4949 is compared as it came, so surrounding blanks there
    // make the check below fail.
    const QString q = data.filtro.trimestre.trimmed().toUpper();
    const QString p = data.filtro.per4949;
    const qint64 bloqueantes = data.preflightMacro.bloqueantes;
    // Pending blocks are reported before the quarter is checked, and both checks come before the
    // workbook is fetched, so a refused export never waits for a download.
    if (bloqueantes > 0)
        throw AppException(QStringLiteral("El pack no está listo para la Macro: ") + QString::number(bloqueantes)
                           + QStringLiteral(" bloqueo(s) pendiente(s)."));
    if (q != kTrimestreCertificado || p != kPer4949Certificado)
        throw AppException(QStringLiteral("La exportación certificada solo está disponible para 2026Q2 (PER4949=202606)."));

    QList<ZipWriteEntry> entries;
    // fuente is a parameter held by this coroutine, so it stays alive while cargar is suspended.
    const std::optional<QByteArray> macro = co_await fuente.cargar(q);
    if (macro)
        entries.append({QStringLiteral("Macro_ISC_Transportista_") + q + QStringLiteral(".xlsm"), *macro});

    // Same order as anexos(), which the loop relies on when it takes both by index. The pointers
    // lead into data, which lives as long as the coroutine.
    const QList<const QList<DevolucionIscAnexoRow> *> filas{&data.anexo1, &data.anexo1_1, &data.anexo2,
                                                            &data.anexo2_2, &data.anexo3, &data.anexo3_1};
    const QList<Anexo> tabla = anexos();
    for (int i = 0; i < tabla.size(); ++i) {
        // QMap keeps the periods sorted as texts; rows keep their order within one.
        QMap<QString, QList<DevolucionIscAnexoRow>> porPeriodo;
        for (const DevolucionIscAnexoRow &row : *filas.at(i)) {
            const QString periodo = iscTextoDe(row.datos.value(QStringLiteral("PERIODO"))).trimmed();
            // A row whose period is absent or blank goes into no CSV, as there would be no sheet
            // name for it.
            if (!periodo.isEmpty())
                porPeriodo[periodo].append(row);
        }
        // Rows for 202604 and 202605 in the first annex give "1ANEXO1 202604.csv" and "1ANEXO1
        // 202605.csv". An annex without usable rows adds no file.
        for (auto it = porPeriodo.cbegin(); it != porPeriodo.cend(); ++it)
            entries.append({tabla.at(i).prefijo + QLatin1Char(' ') + it.key() + QStringLiteral(".csv"),
                            reporteToCsv({}, macroRows(it.value(), tabla.at(i).columnas), false)});
    }
    // Empty means neither a workbook nor a row. With the workbook but no rows, the pack still gets
    // the readme.
    if (entries.isEmpty())
        entries.append({QStringLiteral("SIN_DATOS.txt"), textoSinDatos(p).toUtf8()});
    else
        entries.append({QStringLiteral("LEEME.txt"), textoLeeme(q, p, macro.has_value()).toUtf8()});

    const std::optional<QByteArray> zip = mediaExtensionPart<ZipPart>().writeBytes(entries);
    // No bytes and an empty result are both failures, so the caller never receives an empty pack.
    if (!zip || zip->isEmpty())
        throw AppException(QStringLiteral("No se pudo generar el ZIP del pack Macro"));
    co_return MacroIscZipResult{*zip, macro.has_value()};
}

// ---- The guide ----

QString urlGuiaSunatIsc()
{
    return QString::fromUtf8(KORVAN_SUNAT_ORIENTACION_HOST)
           + QStringLiteral("/devolucion-isc-combustible-transporte-pasajeros-y-carga");
}

QString enlacePresentacionIsc(const QString &urlPresentacion)
{
    const QString t = urlPresentacion.trimmed();
    const QUrl url(t, QUrl::StrictMode);
    // Only http and https links with a host are kept, returned trimmed but otherwise as written.
    // Blank text, a link without a scheme, or one such as "mailto:" gives the SUNAT guide instead.
    const QString scheme = url.scheme().toLower();
    if (!t.isEmpty() && url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        && !url.host().isEmpty())
        return t;
    return urlGuiaSunatIsc();
}

namespace {

QString iscGuion(const std::optional<QString> &v)
{
    return v && !v->isEmpty() ? *v : QStringLiteral("-");
}

// A summary amount: the formatter's text in soles, "-" when absent; a value
// that is no number fails the guide.
QString iscMontoResumen(const QVariantMap &totales, const QString &clave, const FormatearMonto &money)
{
    const QVariant v = totales.value(clave);
    if (iscAusente(v))
        return QStringLiteral("-");
    if (!reportes_lectura::varianteEsNumero(v))
        throw AppException(QStringLiteral("El resumen del reporte trae un importe no numérico (") + clave
                           + QStringLiteral(")."));
    return money(Decimal::fromDouble(v.toDouble()), QStringLiteral("PEN"));
}

QString iscCantidadResumen(const QVariantMap &totales, const QString &clave)
{
    const QVariant v = totales.value(clave);
    // An absent count reads "0", unlike an absent amount, which shows "-". A count sent as text is
    // shown as it is.
    if (iscAusente(v))
        return QStringLiteral("0");
    return reportes_lectura::varianteEsNumero(v) ? iscNumeroPlano(v) : v.toString();
}

} // namespace

QByteArray reporteDevolucionIscToPdfGuiaBloqueante(const GuiaDevolucionIscEntrada &e)
{
    const ReporteDevolucionIscResponse &d = e.data;
    QVariantMap totales;
    const QVariant t = d.resumen.value(QStringLiteral("totales"));
    // A report without totals still gets its guide, with zeros and dashes in the summary; totals
    // of another type than a map make it fail.
    if (!iscAusente(t)) {
        if (t.typeId() != QMetaType::QVariantMap)
            throw AppException(QStringLiteral("El resumen del reporte no trae sus totales."));
        totales = t.toMap();
    }
    // Composed before the document is started, so an amount that is not a number throws before
    // anything is drawn.
    const QString linea = QStringLiteral("Galones: ") + iscCantidadResumen(totales, QStringLiteral("galones"))
                          + QStringLiteral(" · ISC est.: ") + iscMontoResumen(totales, QStringLiteral("isc_estimado"), e.formatearMonto)
                          + QStringLiteral(" · Devolución 70%: ")
                          + iscMontoResumen(totales, QStringLiteral("devolucion_estimada"), e.formatearMonto)
                          + QStringLiteral(" · Ventas (Anexo 3): ") + iscCantidadResumen(totales, QStringLiteral("n_anexo3"));

    ReportePdfFlujo pdf(reportePdfA4(QPageLayout::Portrait, 32));
    pdf.titulo(QStringLiteral("Guía — Devolución ISC diésel"), 16, 0, 4);
    pdf.texto(QStringLiteral("Documento orientativo. No sustituye la Macro, los planos ni la FV 1649."), 9);
    pdf.espacio(10);
    pdf.texto(d.beneficio.norma, 9);
    pdf.espacio(6);
    pdf.texto(QStringLiteral("Org: ") + iscGuion(d.organizacion.ruc) + QStringLiteral(" · ") + iscGuion(d.organizacion.razonSocial), 9);
    pdf.texto(QStringLiteral("Trimestre ") + d.filtro.trimestre + QStringLiteral(" · PER4949=") + d.filtro.per4949
                  + QStringLiteral(" · ") + d.filtro.fechaDesde + QStringLiteral(" a ") + d.filtro.fechaHasta,
              9);
    pdf.texto(QStringLiteral("Generado: ") + e.generadoEn, 8);
    pdf.espacio(14);
    pdf.titulo(QStringLiteral("Cómo presentar"), 12, 0, 6);
    const QStringList pasos{
        QStringLiteral("Abre el pack: Macro oficial (en blanco) + CSV del trimestre."),
        QStringLiteral("Pega cada CSV en su hoja de la Macro (Anexo 1, 3, 3.1, …)."),
        QStringLiteral("En la Macro: Generar Planos → archivos PVS."),
        QStringLiteral("Presenta los PVS en SOL y completa la FV 1649."),
        QStringLiteral("En la FV 1649 indica la cuenta de depósito (CCI)."),
    };
    for (int i = 0; i < pasos.size(); ++i) {
        pdf.texto(QString::number(i + 1) + QStringLiteral(". ") + pasos.at(i), 10);
        pdf.espacio(4);
    }
    pdf.espacio(12);
    pdf.titulo(QStringLiteral("Resumen del periodo (estimado)"), 12, 0, 4);
    pdf.texto(linea, 9);
    pdf.espacio(12);
    pdf.titulo(QStringLiteral("Checklist"), 12);
    for (const DevolucionIscChecklistItem &item : d.checklist)
        pdf.vineta((item.ok ? QStringLiteral("[OK]") : QStringLiteral("[!]")) + QLatin1Char(' ') + item.mensaje, 9);
    // A bank or a CCI is enough to show the account. The contact depends on this section and never
    // appears alone.
    if (!e.banco.trimmed().isEmpty() || !e.cci.trimmed().isEmpty()) {
        pdf.espacio(12);
        pdf.titulo(QStringLiteral("Cuenta sugerida para FV 1649"), 12, 0, 4);
        pdf.texto(e.banco + QStringLiteral(" · ") + e.tipoCuenta + QStringLiteral(" · ") + e.numeroCuenta
                      + QStringLiteral(" · CCI ") + e.cci + QStringLiteral(" · ") + e.titular,
                  9);
        if (!e.contacto.trimmed().isEmpty())
            pdf.texto(QStringLiteral("Contacto: ") + e.contacto, 9);
    }
    pdf.espacio(12);
    pdf.titulo(QStringLiteral("Orientación SUNAT"), 12, 0, 4);
    const QString enlace = enlacePresentacionIsc(d.beneficio.urlPresentacion);
    // The link serves as both the visible text and the target, so it can still be read on paper.
    pdf.enlace(enlace, enlace, 8);
    pdf.espacio(10);
    pdf.texto(QStringLiteral("Aviso: presentación trimestral; % ISC por mes de cada compra. La Macro oficial viene en "
                             "blanco. Los TXT PVS los genera la Macro."),
              8);
    return pdf.terminar();
}

QCoro::Task<QByteArray> reporteDevolucionIscToPdfGuia(GuiaDevolucionIscEntrada entrada)
{
    // The font is prepared here, before the work is handed over, and not inside the job.
    prepararFuentePdf();
    // The closure owns the moved input, so the job does not depend on the caller's data. The
    // caller's formatearMonto is run inside that job as well, so it must not rely on running in
    // the caller's own context.
    std::function<QByteArray()> work = [entrada = std::move(entrada)] { return reporteDevolucionIscToPdfGuiaBloqueante(entrada); };
    co_return co_await runFileWork(std::move(work));
}
