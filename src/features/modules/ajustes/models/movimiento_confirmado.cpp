/*
 * Reads one confirmed movement from a JSON row and words it for the user: its amount, detail line,
 * confirmation question and success message. fromJson() settles the missing keys and placeholder
 * texts first, and the text functions then work from the resulting fields. esGrupoServicio()
 * chooses between the wording for a whole service file and that for a single movement, so the
 * question's title, its text and the success message agree.
 */
#include "features/modules/ajustes/models/movimiento_confirmado.h"

#include "core/api/json_money.h"
#include "core/api/json_readers.h"

#include <QStringList>

namespace {

// Trimmed text; none when missing, empty or the word "null".
std::optional<QString> textoONada(const QJsonValue &v)
{
    // A literal "null" in any letter case counts as no value, so the word never reaches the screen
    // as a subtitle or notice.
    std::optional<QString> t = json::trimmedText(v);
    if (!t || t->compare(QLatin1String("null"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return t;
}

// Puts a comma before a digit when the number of digits left is a multiple of three: "1234567"
// gets one at index 1 and one at index 4, giving "1,234,567". The test i > 0 prevents a leading
// comma in "123". The text must hold digits only, without a sign.
QString agrupado(const QString &enteros)
{
    QString out;
    const qsizetype n = enteros.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += QLatin1Char(',');
        out += enteros.at(i);
    }
    return out;
}

} // namespace

MovimientoConfirmado MovimientoConfirmado::fromJson(const QJsonObject &row)
{
    MovimientoConfirmado m;
    m.modulo = json::text(row.value(QLatin1String("modulo")));
    m.id = json::integer(row.value(QLatin1String("id"))).value_or(0);
    const QJsonValue titulo = row.value(QLatin1String("titulo"));
    // Only an absent key brings in the substitute, so a row with id 57 and no title shows "#57". A
    // title that is present, even if null or empty, goes through json::text instead. The currency
    // below follows the same rule with "PEN".
    m.titulo = titulo.isUndefined() ? QStringLiteral("#") + json::text(row.value(QLatin1String("id"))) : json::text(titulo);
    m.monto = json::decimalOr0(row.value(QLatin1String("monto")));
    const QJsonValue moneda = row.value(QLatin1String("moneda"));
    m.moneda = moneda.isUndefined() ? QStringLiteral("PEN") : json::text(moneda).toUpper();
    m.fecha = textoONada(row.value(QLatin1String("fecha")));
    m.subtitulo = textoONada(row.value(QLatin1String("subtitulo")));
    m.aviso = textoONada(row.value(QLatin1String("aviso")));
    // "bloqueo" is read only when "aviso" holds no text. Either one ends up in the same field, so
    // the text functions have a single notice to look at.
    if (!m.aviso)
        m.aviso = textoONada(row.value(QLatin1String("bloqueo")));
    m.agrupa = textoONada(row.value(QLatin1String("agrupa")));
    // The count is parsed from text, and nGastos is set only when the whole text is an integer
    // that fits an int. "3" sets it; "3.5" leaves it untouched.
    if (const std::optional<QString> n = textoONada(row.value(QLatin1String("n_gastos")))) {
        bool ok = false;
        const int v = n->toInt(&ok);
        if (ok)
            m.nGastos = v;
    }
    return m;
}

bool MovimientoConfirmado::esGrupoServicio() const
{
    // Case and outer blanks are ignored, and a movement without agrupa is not a group.
    return agrupa && agrupa->trimmed().toLower() == QLatin1String("servicio");
}

namespace desconfirmacion {

QString montoLabel(const MovimientoConfirmado &m)
{
    QString prefijo;
    // Soles and dollars get their symbol; another currency shows its code and a blank, such as
    // "EUR ".
    if (m.moneda == QLatin1String("PEN"))
        prefijo = QStringLiteral("S/ ");
    else if (m.moneda == QLatin1String("USD"))
        prefijo = QStringLiteral("$ ");
    else
        prefijo = m.moneda + QLatin1Char(' ');
    QString cifra = m.monto.toString(2);
    QString signo;
    // The sign must come off before grouping, or "-123456" would turn into "-,123,456". It is put
    // back after the currency prefix, so "-1234.50" in PEN reads "S/ -1,234.50".
    if (cifra.startsWith(QLatin1Char('-'))) {
        signo = QStringLiteral("-");
        cifra.remove(0, 1);
    }
    // A figure without a decimal point is taken as whole and gets "00" as its decimals.
    const qsizetype punto = cifra.indexOf(QLatin1Char('.'));
    const QString enteros = punto < 0 ? cifra : cifra.left(punto);
    const QString decimales = punto < 0 ? QStringLiteral("00") : cifra.mid(punto + 1);
    return prefijo + signo + agrupado(enteros) + QLatin1Char('.') + decimales;
}

QString tituloPregunta(const MovimientoConfirmado &m)
{
    return m.esGrupoServicio() ? QStringLiteral("Desconfirmar expediente") : QStringLiteral("Desconfirmar movimiento");
}

QString textoPregunta(const MovimientoConfirmado &m)
{
    QString texto;
    if (m.esGrupoServicio()) {
        // A missing, zero or negative count is worded as "sus", so the question never speaks of 0
        // expenses.
        const int n = m.nGastos.value_or(0);
        const QString cuantos = n <= 0 ? QStringLiteral("sus") : QString::number(n);
        texto = QStringLiteral("Vas a desconfirmar el expediente «") + m.titulo + QStringLiteral("» (") + cuantos
            + QStringLiteral(" gasto(s) recurrente(s) confirmados → borrador).");
    } else {
        texto = QStringLiteral("Vas a devolver «") + m.titulo + QStringLiteral("» a borrador.\n\n")
            + QStringLiteral("Esto revierte su confirmación en firme");
        // Only these two modules add the phrase about the cash movement; the module name must
        // match exactly, in lower case.
        if (m.modulo == QLatin1String("cobros") || m.modulo == QLatin1String("pagos"))
            texto += QStringLiteral(" y el movimiento de caja asociado");
        texto += QLatin1Char('.');
    }
    // The notice gets its own paragraph in both wordings, placed before the closing question so
    // that it is read before the user answers.
    const QString aviso = m.aviso.value_or(QString()).trimmed();
    if (!aviso.isEmpty())
        texto += QStringLiteral("\n\n") + aviso;
    texto += QStringLiteral("\n\n¿Continuar?");
    return texto;
}

QString textoExito(const MovimientoConfirmado &m)
{
    if (m.esGrupoServicio())
        return QStringLiteral("Expediente ") + m.titulo + QStringLiteral(": gastos recurrentes en borrador.");
    return m.titulo + QStringLiteral(" volvió a borrador.");
}

QString detalle(const MovimientoConfirmado &m)
{
    QStringList partes;
    // The subtitle comes before the notice, and blank parts are skipped so that no separator is
    // left hanging. With neither, a dash fills the line.
    for (const std::optional<QString> &p : {m.subtitulo, m.aviso}) {
        if (p && !p->trimmed().isEmpty())
            partes << *p;
    }
    return partes.isEmpty() ? QStringLiteral("—") : partes.join(QStringLiteral(" · "));
}

QString textoVacio(const QString &modulo, const QString &tipoGasto)
{
    // The expense type matters only for the module "gastos". There, a value other than "eventual",
    // an empty one included, gives the wording for recurring expenses.
    QString que = QStringLiteral("movimientos confirmados");
    if (modulo == QLatin1String("gastos"))
        que = tipoGasto == QLatin1String("eventual") ? QStringLiteral("gastos eventuales confirmados")
                                                     : QStringLiteral("expedientes con gastos recurrentes confirmados");
    return QStringLiteral("No hay ") + que + QStringLiteral(" con los filtros actuales.");
}

} // namespace desconfirmacion
