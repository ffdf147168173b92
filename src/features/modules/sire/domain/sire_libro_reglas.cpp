/*
 * Turns the raw JSON rows and counts of a processed SIRE file into the texts, states and row lists
 * that screens show. The functions keep no state between calls: each answer depends on the
 * arguments alone. `sireTextoDe` is the common base, since the row helpers read a field through it
 * and so accept numbers, booleans or text alike. Whether a row counts as new is decided by its
 * `row_crc`, compared with those of `registrosNuevos`.
 */
#include "features/modules/sire/domain/sire_libro_reglas.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

QString sirePeriodo(int anio, int mes)
{
    return QString::number(anio) + QStringLiteral("%1").arg(mes, 2, 10, QLatin1Char('0'));
}

QString sirePeriodoEtiqueta(int anio, int mes)
{
    static const char *const kMeses[] = {"Enero", "Febrero", "Marzo", "Abril", "Mayo", "Junio", "Julio",
                                         "Agosto", "Septiembre", "Octubre", "Noviembre", "Diciembre"};
    // Guards the table lookup below: month 13 of 2025 gives "202513" and never reaches index 12,
    // one past the last name.
    if (mes < 1 || mes > 12)
        return sirePeriodo(anio, mes);
    return QString::fromUtf8(kMeses[mes - 1]) + QLatin1Char(' ') + QString::number(anio);
}

std::optional<std::pair<int, int>> sireLeerMesYyyyMm(const QString &texto)
{
    // Exactly two parts are required, so "2025-03" reads as 2025 and 3, while "2025-03-01" splits
    // into three and gives none.
    const QStringList partes = texto.split(QLatin1Char('-'));
    if (partes.size() != 2)
        return std::nullopt;
    bool okAnio = false;
    bool okMes = false;
    const int anio = partes.at(0).toInt(&okAnio);
    const int mes = partes.at(1).toInt(&okMes);
    if (!okAnio || !okMes || mes < 1 || mes > 12)
        return std::nullopt;
    return std::make_pair(anio, mes);
}

std::optional<QString> sireInferirPeriodoDesdeNombreArchivo(const QString &nombre)
{
    // SUNAT's book files: "LE" + RUC (11 digits) + YYYYMM + …
    static const QRegularExpression kLe(QStringLiteral("LE\\d{11}(20\\d{2})(0[1-9]|1[0-2])"),
                                        QRegularExpression::CaseInsensitiveOption);
    // The look-arounds refuse a digit on either side: "ventas_202503.txt" gives "202503", but the
    // eight digits of "20250301" give nothing. It is tried after the "LE" pattern, whose period
    // sits inside a longer run of digits that this one would reject.
    static const QRegularExpression kSeis(QStringLiteral("(?<!\\d)(20\\d{2})(0[1-9]|1[0-2])(?!\\d)"));
    QRegularExpressionMatch m = kLe.match(nombre);
    if (!m.hasMatch())
        m = kSeis.match(nombre);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1) + m.captured(2);
}

QString sireFormatoCooldown(int segundos)
{
    // Whole minutes decide the form: 45 gives 0 minutes and "45s", 60 gives "1:00", and 125 gives
    // 2 minutes with 5 left over, "2:05".
    const int m = segundos / 60;
    if (m <= 0)
        return QString::number(segundos) + QLatin1Char('s');
    return QString::number(m) + QLatin1Char(':') + QStringLiteral("%1").arg(segundos % 60, 2, 10, QLatin1Char('0'));
}

namespace {

QString crcDe(const QJsonObject &fila)
{
    return sireTextoDe(fila.value(QStringLiteral("row_crc")));
}

QSet<QString> crcsNuevos(const SireProcesarResult &r)
{
    QSet<QString> crcs;
    for (const QJsonObject &f : r.registrosNuevos)
        crcs.insert(crcDe(f));
    // Rows without a `row_crc` all add the same empty text. It is taken out so that the set holds
    // real codes only.
    crcs.remove(QString());
    return crcs;
}

QString trimmed(const QJsonObject &fila, const char *clave)
{
    return sireTextoDe(fila.value(QLatin1String(clave))).trimmed();
}

} // namespace

void sireAnotarEnLibro(SireProcesarResult &resultado)
{
    // The set is built before any row is touched and serves both lists. Rows of `registrosNuevos`
    // therefore end up false: their code is either empty or in the set.
    const QSet<QString> nuevos = crcsNuevos(resultado);
    const auto marcar = [&nuevos](QList<QJsonObject> &filas) {
        for (QJsonObject &f : filas) {
            const QString crc = crcDe(f);
            f.insert(QStringLiteral("en_libro"), !crc.isEmpty() && !nuevos.contains(crc));
        }
    };
    marcar(resultado.registros);
    marcar(resultado.registrosNuevos);
}

QString sireFiltroSubtitulo(SireFiltroResumen filtro)
{
    // There is no default branch, so a compiler can warn when a new filter is added without a
    // text. The return after the switch covers a value outside the enumeration.
    switch (filtro) {
    case SireFiltroResumen::todos: return QStringLiteral("Lo obtenido al descargar");
    case SireFiltroResumen::nuevos: return QStringLiteral("Nuevos a guardar");
    case SireFiltroResumen::enBd: return QStringLiteral("Ya en BD");
    case SireFiltroResumen::errores: return QStringLiteral("Errores");
    case SireFiltroResumen::advertencias: return QStringLiteral("Advertencias");
    }
    return {};
}

QString sireFiltroTextoVacio(SireFiltroResumen filtro)
{
    switch (filtro) {
    case SireFiltroResumen::todos: return QStringLiteral("Este archivo no tiene registros.");
    case SireFiltroResumen::nuevos: return QStringLiteral("No hay registros nuevos para guardar.");
    case SireFiltroResumen::enBd: return QStringLiteral("Ningún comprobante de esta descarga está ya en la BD.");
    case SireFiltroResumen::errores: return QStringLiteral("No hay filas con error.");
    case SireFiltroResumen::advertencias: return QStringLiteral("No hay advertencias.");
    }
    return {};
}

QList<QJsonObject> sireFilasResumenFiltradas(const SireProcesarResult &r, SireFiltroResumen filtro)
{
    switch (filtro) {
    case SireFiltroResumen::todos: {
        // `registros` is preferred and the new rows stand in when it is empty. The two are not
        // joined, which would list a new row twice when it is in both. The error rows always
        // follow at the end.
        QList<QJsonObject> filas = r.registros.isEmpty() ? r.registrosNuevos : r.registros;
        filas.append(r.registrosErrores);
        return filas;
    }
    case SireFiltroResumen::nuevos:
        return r.registrosNuevos;
    case SireFiltroResumen::enBd: {
        // A row counts as stored when its code is not among the new ones, so the answer comes from
        // comparing the two lists and does not need `sireAnotarEnLibro` to have run.
        const QSet<QString> nuevos = crcsNuevos(r);
        QList<QJsonObject> filas;
        for (const QJsonObject &f : r.registros)
            if (!nuevos.contains(crcDe(f)))
                filas.append(f);
        return filas;
    }
    case SireFiltroResumen::errores: {
        if (!r.registrosErrores.isEmpty())
            return r.registrosErrores;
        // The result may carry a count of errors without their rows. With a count of 0 the list is
        // empty; with 3 it holds one made-up row that has only a `motivo`, which
        // `sireTipoSerieNumero` then shows as it is.
        if (r.errores < 1)
            return {};
        const QString motivo = r.errores == 1
            ? QStringLiteral("1 fila no se pudo procesar. El archivo no trajo el detalle.")
            : QString::number(r.errores) + QStringLiteral(" filas no se pudieron procesar. El archivo no trajo el detalle.");
        return {QJsonObject{{QStringLiteral("motivo"), motivo}}};
    }
    case SireFiltroResumen::advertencias:
        return r.registrosAdvertencias;
    }
    return {};
}

SireFiltroResumen sireAlternarFiltro(SireFiltroResumen actual, SireFiltroResumen tocado)
{
    if (tocado == SireFiltroResumen::todos || tocado == actual)
        return SireFiltroResumen::todos;
    return tocado;
}

QString sireTextoDe(const QJsonValue &valor)
{
    switch (valor.type()) {
    case QJsonValue::String: return valor.toString();
    case QJsonValue::Bool: return valor.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const double d = valor.toDouble();
        // A JSON number is held as a double, so a whole one is printed through an integer: 1500000
        // stays "1500000" and does not turn into "1.5e+06".
        if (d == double(qint64(d)))
            return QString::number(qint64(d));
        // Fifteen significant digits hide the binary rounding of a double: 0.1 + 0.2 prints as
        // "0.3".
        return QString::number(d, 'g', 15);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(valor.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(valor.toObject()).toJson(QJsonDocument::Compact));
    // Null and undefined both become an empty text, so callers can test `isEmpty()` for a missing
    // field.
    default: return {};
    }
}

bool sireFilaAnuladaEstricta(const QJsonObject &fila)
{
    const QJsonValue v = fila.value(QStringLiteral("anulado"));
    // The type is checked before the value, so the text "true" or "1" does not pass here.
    // `sireFilaAnulada` adds the text "true" in any letter case.
    return (v.isBool() && v.toBool()) || (v.isDouble() && v.toDouble() == 1.0);
}

bool sireFilaAnulada(const QJsonObject &fila)
{
    if (sireFilaAnuladaEstricta(fila))
        return true;
    const QJsonValue v = fila.value(QStringLiteral("anulado"));
    return v.isString() && v.toString().toLower() == QLatin1String("true");
}

QString sireTipoSerieNumero(const QJsonObject &fila)
{
    const QString tipo = trimmed(fila, "tipo");
    const QString motivo = trimmed(fila, "motivo");
    // A row with a reason and no document type is treated as an error row: with `csv_row_n` 7 it
    // reads "Fila 7 · " and the reason, without it the reason alone. Other rows read like "01
    // F001-123".
    if (tipo.isEmpty() && !motivo.isEmpty()) {
        const QJsonValue n = fila.value(QStringLiteral("csv_row_n"));
        if (!n.isUndefined() && !n.isNull())
            return QStringLiteral("Fila ") + sireTextoDe(n) + QStringLiteral(" · ") + motivo;
        return motivo;
    }
    return tipo + QLatin1Char(' ') + trimmed(fila, "serie") + QLatin1Char('-') + trimmed(fila, "numero");
}

QString sireMontoTexto(const QJsonValue &valor)
{
    if (valor.isUndefined() || valor.isNull())
        return QStringLiteral("—");
    // Two decimals are forced on numbers only: 12.5 shows as "12.50", while an amount that came as
    // text is shown unchanged.
    if (valor.isDouble())
        return QString::number(valor.toDouble(), 'f', 2);
    return sireTextoDe(valor);
}

QString sireMoneda(const QJsonObject &fila)
{
    const QJsonValue v = fila.value(QStringLiteral("moneda"));
    // A missing or null currency counts as soles. An empty text is not missing and is returned
    // empty.
    if (v.isUndefined() || v.isNull())
        return QStringLiteral("PEN");
    return sireTextoDe(v);
}

SireEstadoFila sireEstadoFila(const QJsonObject &fila)
{
    // Cancelled is tested first, so a row that is cancelled and also carries a `motivo` shows as
    // cancelled, not as an error.
    if (sireFilaAnulada(fila))
        return SireEstadoFila::anulado;
    if (!trimmed(fila, "motivo").isEmpty())
        return SireEstadoFila::error;
    return SireEstadoFila::vigente;
}

QString sireEstadoTexto(SireEstadoFila estado)
{
    switch (estado) {
    case SireEstadoFila::anulado: return QStringLiteral("Anulado");
    case SireEstadoFila::error: return QStringLiteral("Error");
    case SireEstadoFila::vigente: return QStringLiteral("Vigente");
    }
    return {};
}

bool sireEnLibro(const QJsonObject &fila, bool libroGuardado)
{
    return libroGuardado || fila.value(QStringLiteral("en_libro")).toBool();
}

bool sireEnFacturacion(const QJsonObject &fila)
{
    return fila.value(QStringLiteral("en_app")).toBool();
}

QString sireOrigenTooltip(const QJsonObject &fila, bool libroGuardado)
{
    QStringList partes;
    if (sireEnLibro(fila, libroGuardado))
        partes << QStringLiteral("En el libro SIRE.");
    else
        partes << QStringLiteral("Nuevo, aún no guardado.");
    partes << (sireEnFacturacion(fila) ? QStringLiteral("Está en Facturación.") : QStringLiteral("No está en Facturación."));
    return partes.join(QLatin1Char(' '));
}

QString sireDocumento(const QJsonObject &fila, bool compras)
{
    return trimmed(fila, compras ? "ruc_proveedor" : "nro_doc_cliente");
}

QString sireRazonSocial(const QJsonObject &fila, bool compras)
{
    return trimmed(fila, compras ? "razon_social_proveedor" : "razon_social_cliente");
}

bool sireHayParaGuardar(const SireProcesarResult &r)
{
    // Saving is also offered with no new rows, as long as there are processed ones, because the
    // save then updates rows already stored. `sireNotaGuardar` and `sireEtiquetaGuardar` change
    // their wording on the same `nuevos > 0` test.
    return r.nuevos > 0 || !r.registros.isEmpty();
}

QString sireNotaGuardar(const SireProcesarResult &r)
{
    if (r.nuevos > 0)
        return QStringLiteral("Hay ") + QString::number(r.nuevos)
            + QStringLiteral(" registro(s) nuevo(s). Al guardar también se marca anulado lo que SIRE traiga dado de baja.");
    return QStringLiteral("Estos comprobantes ya estaban en la BD. Al guardar se actualiza anulado y montos (bajas de SIRE).");
}

QString sireEtiquetaGuardar(const SireProcesarResult &r)
{
    if (r.nuevos > 0)
        return QStringLiteral("Guardar ") + QString::number(r.nuevos) + QStringLiteral(" en BD");
    return QStringLiteral("Actualizar anulados en BD");
}

QList<QJsonObject> sireFilasParaGuardar(const SireProcesarResult &r)
{
    return r.registros.isEmpty() ? r.registrosNuevos : r.registros;
}
