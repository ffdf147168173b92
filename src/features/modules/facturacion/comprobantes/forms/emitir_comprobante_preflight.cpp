/*
 * Checks the JSON body of a voucher and gathers what is wrong with it as a list of findings, each
 * with a letter, a path into the body and a message for the user. analyze makes one collector and
 * passes it by reference through six block checks, which append to it and never stop the checks
 * after them. Values are read through textoPreflight and numeroPreflight, which turn a missing
 * key, a null or an unexpected JSON type into empty text or no number. The only data that outlives
 * a call is constant: the two series patterns, the RUC prefixes and the unit codes.
 */
#include "features/modules/facturacion/comprobantes/forms/emitir_comprobante_preflight.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <optional>

namespace {

// The limit for item descriptions, legends and the observation. It is compared with
// QString::size(), which counts UTF-16 units, so a character outside the basic plane counts as
// two. The messages spell out 500 themselves and must change together with it.
constexpr int kMaxTextoPreflight = 500;

// The value's text form; empty for absent or null.
QString textoPreflight(const QJsonObject &o, const QString &clave)
{
    // A missing key comes back as an undefined value, which passes every test below and ends as an
    // empty text. Arrays and objects end there too.
    const QJsonValue v = o.value(clave);
    if (v.isString())
        return v.toString();
    // Seventeen significant digits keep a double exact, while a whole number prints without
    // decimals: a tipo_doc sent as the number 6 reads "6" and matches the text comparisons below.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

// Absent or null gives none; the wizard only writes numbers here, a text
// that reads as one counts as it.
std::optional<double> numeroPreflight(const QJsonObject &o, const QString &clave)
{
    const QJsonValue v = o.value(clave);
    if (v.isDouble())
        return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok)
            return d;
    }
    return std::nullopt;
}

// Looser than isObject(): a value of any type but null counts as present.
bool presentePreflight(const QJsonObject &o, const QString &clave)
{
    const QJsonValue v = o.value(clave);
    return !v.isUndefined() && !v.isNull();
}

class HallazgosPreflight
{
public:
    // Severity is "error" for every finding made here. The letter is the block the finding belongs
    // to, as listed at hypothesisId.
    void add(const char *letra, const QString &campo, const QString &mensaje)
    {
        lista.append(PreflightHallazgo{QStringLiteral("error"), QString::fromLatin1(letra), campo, mensaje});
    }
    QList<PreflightHallazgo> lista;
};

// The index in the path counts from 0, while the messages count from 1: the unit of the first item
// is "items[0].unidad" in the path and "Ítem 1" in the text.
QString campoListaPreflight(const char *lista, qsizetype i, const char *clave)
{
    return QStringLiteral("%1[%2].%3").arg(QLatin1String(lista)).arg(i).arg(QLatin1String(clave));
}

// The tests form one chain, so a series gets at most one finding. Length comes before the pattern:
// "F01" is told about its 4 characters, and "B001" on a factura about the expected form. Four
// digits such as "0001" pass for both types.
void revisarSerie(const QJsonObject &body, bool factura, HallazgosPreflight &h)
{
    const QString s = textoPreflight(body, QStringLiteral("serie")).trimmed();
    const QString campo = QStringLiteral("serie");
    static const QRegularExpression reFactura(QStringLiteral("^(F\\d{3}|\\d{4})$"));
    static const QRegularExpression reBoleta(QStringLiteral("^(B\\d{3}|\\d{4})$"));
    if (s.isEmpty())
        h.add("B", campo, QStringLiteral("Falta la serie del comprobante."));
    else if (s.size() != 4)
        h.add("B", campo, QStringLiteral("La serie debe tener 4 caracteres."));
    else if (factura && !reFactura.match(s).hasMatch())
        h.add("B", campo, QStringLiteral("Serie de factura inválida (esperado F### o ####)."));
    else if (!factura && !reBoleta.match(s).hasMatch())
        h.add("B", campo, QStringLiteral("Serie de boleta inválida (esperado B### o ####)."));
}

// A missing client reads as an empty object, so it is reported as a client without a name and, on
// a factura, without a RUC type. The number is checked by document type: "1" asks for 8
// characters, "6" for 11 and a known prefix, and other types leave it unchecked.
void revisarCliente(const QJsonObject &body, bool factura, HallazgosPreflight &h)
{
    const QJsonObject c = body.value(QStringLiteral("cliente")).toObject();
    const QString t = textoPreflight(c, QStringLiteral("tipo_doc"));
    const QString n = textoPreflight(c, QStringLiteral("num_doc")).trimmed();
    const QString r = textoPreflight(c, QStringLiteral("razon_social")).trimmed();
    if (r.isEmpty())
        h.add("A", QStringLiteral("cliente.razon_social"), QStringLiteral("Falta la razón social / nombre del cliente."));
    if (factura && t != QLatin1String("6"))
        h.add("A", QStringLiteral("cliente.tipo_doc"), QStringLiteral("La factura requiere cliente con RUC (tipo 6)."));
    const QString campoNum = QStringLiteral("cliente.num_doc");
    if (t == QLatin1String("1") && n.size() != 8)
        h.add("A", campoNum, QStringLiteral("El DNI debe tener exactamente 8 dígitos."));
    if (t == QLatin1String("6")) {
        // The prefix is looked at only once the length is right, so a RUC that is too short gets
        // one message and not two.
        if (n.size() != 11) {
            h.add("A", campoNum, QStringLiteral("El RUC debe tener exactamente 11 dígitos."));
        } else {
            static const QStringList prefijos{QStringLiteral("10"), QStringLiteral("15"), QStringLiteral("17"),
                                              QStringLiteral("20")};
            bool valido = false;
            for (const QString &p : prefijos)
                valido = valido || n.startsWith(p);
            if (!valido)
                h.add("A", campoNum, QStringLiteral("El RUC no tiene prefijo válido (10, 15, 17, 20)."));
        }
    }
}

void revisarItems(const QJsonObject &body, HallazgosPreflight &h)
{
    const QJsonArray items = body.value(QStringLiteral("items")).toArray();
    // Without items there is nothing to walk through, so this one finding stands for the whole
    // block. A value of "items" that is not an array lands here as well.
    if (items.isEmpty()) {
        h.add("C", QStringLiteral("items"), QStringLiteral("Debe haber al menos un ítem."));
        return;
    }
    // Built once, on the first call that has items. Both iterators come from the same static list,
    // which unidadesSunat returns by reference; returning a copy there would pair iterators of two
    // different lists.
    static const QSet<QString> unidades(EmitirComprobantePreflight::unidadesSunat().cbegin(),
                                        EmitirComprobantePreflight::unidadesSunat().cend());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject it = items.at(i).toObject();
        const QString k = QString::number(i + 1);
        const QString d = textoPreflight(it, QStringLiteral("descripcion"));
        if (d.isEmpty())
            h.add("C", campoListaPreflight("items", i, "descripcion"), QStringLiteral("Ítem %1: falta descripción.").arg(k));
        else if (d.size() > kMaxTextoPreflight)
            h.add("C", campoListaPreflight("items", i, "descripcion"),
                  QStringLiteral("Ítem %1: descripción > 500 caracteres.").arg(k));
        const QString u = textoPreflight(it, QStringLiteral("unidad"));
        // The lookup is exact, so "zz" is refused where "ZZ" passes. The two-argument arg() fills
        // both places in one pass, so a unit text that holds "%1" is shown as it is.
        if (!unidades.contains(u))
            h.add("C", campoListaPreflight("items", i, "unidad"),
                  QStringLiteral("Ítem %1: unidad \"%2\" no válida SUNAT.").arg(k, u));
        // The default decides how a missing value counts: 0 makes a missing quantity fail together
        // with zero and negative ones.
        if (numeroPreflight(it, QStringLiteral("cantidad")).value_or(0) <= 0)
            h.add("C", campoListaPreflight("items", i, "cantidad"), QStringLiteral("Ítem %1: cantidad debe ser > 0.").arg(k));
        // Here the default is -1, so a missing price fails but a price of 0 passes, as on a free
        // line.
        if (numeroPreflight(it, QStringLiteral("precio_unitario")).value_or(-1) < 0)
            h.add("C", campoListaPreflight("items", i, "precio_unitario"),
                  QStringLiteral("Ítem %1: falta precio unitario.").arg(k));
    }
}

// The empty plan matters only for "Credito", but the amounts of any instalments present are
// checked whatever the payment form.
void revisarCuotas(const QJsonObject &body, HallazgosPreflight &h)
{
    const QJsonArray cuotas = body.value(QStringLiteral("cuotas")).toArray();
    if (textoPreflight(body, QStringLiteral("forma_pago")) == QLatin1String("Credito") && cuotas.isEmpty())
        h.add("D", QStringLiteral("cuotas"), QStringLiteral("Crédito sin cuotas en el payload."));
    for (qsizetype j = 0; j < cuotas.size(); ++j) {
        if (numeroPreflight(cuotas.at(j).toObject(), QStringLiteral("monto")).value_or(0) <= 0)
            h.add("D", campoListaPreflight("cuotas", j, "monto"), QStringLiteral("Cuota %1: monto debe ser > 0.").arg(j + 1));
    }
}

void revisarDetraccion(const QJsonObject &body, HallazgosPreflight &h)
{
    const QJsonValue v = body.value(QStringLiteral("detraccion"));
    // The detraction is optional: a body without that object gives no finding from this block.
    if (!v.isObject())
        return;
    const QJsonObject d = v.toObject();
    if (textoPreflight(d, QStringLiteral("cod_bien")).isEmpty())
        h.add("E", QStringLiteral("detraccion.cod_bien"), QStringLiteral("Falta código de bien detracción (cat. 54)."));
    const std::optional<double> pct = numeroPreflight(d, QStringLiteral("porcentaje"));
    // The range is above 0 up to and including 100. The test for no value must stay first, because
    // the others dereference the optional.
    if (!pct || *pct <= 0 || *pct > 100)
        h.add("E", QStringLiteral("detraccion.porcentaje"), QStringLiteral("Porcentaje detracción inválido."));
    const QString cta = textoPreflight(d, QStringLiteral("cta_banco"));
    if (cta.isEmpty())
        h.add("E", QStringLiteral("detraccion.cta_banco"), QStringLiteral("Falta cuenta BN detracción."));
    else if (cta.size() > 20)
        h.add("E", QStringLiteral("detraccion.cta_banco"), QStringLiteral("Cuenta BN supera 20 caracteres."));
    const std::optional<double> monto = numeroPreflight(d, QStringLiteral("monto"));
    // Zero is accepted here, unlike in the instalments; a missing or negative amount is reported.
    if (!monto || *monto < 0)
        h.add("E", QStringLiteral("detraccion.monto"), QStringLiteral("Falta monto detracción."));
}

// These blocks are optional: an absent list reads as an empty array and its loop does not run.
// What is present is checked in full.
void revisarExtras(const QJsonObject &body, HallazgosPreflight &h)
{
    // With both blocks in the body this adds one finding on the perception, and each block still
    // gets its own checks.
    if (presentePreflight(body, QStringLiteral("percepcion")) && body.value(QStringLiteral("detraccion")).isObject())
        h.add("F", QStringLiteral("percepcion"), QStringLiteral("Percepción y detracción no pueden ir juntas."));
    if (const QJsonValue pv = body.value(QStringLiteral("percepcion")); pv.isObject()) {
        const QJsonObject p = pv.toObject();
        if (textoPreflight(p, QStringLiteral("cod_regimen")).isEmpty())
            h.add("F", QStringLiteral("percepcion.cod_regimen"), QStringLiteral("Falta régimen de percepción (cat. 22)."));
        const std::optional<double> pct = numeroPreflight(p, QStringLiteral("porcentaje"));
        if (!pct || *pct <= 0 || *pct > 100)
            h.add("F", QStringLiteral("percepcion.porcentaje"), QStringLiteral("Porcentaje de percepción inválido."));
        const std::optional<double> base = numeroPreflight(p, QStringLiteral("base"));
        // The base must be above 0, while the perception amount below may be 0.
        if (!base || *base <= 0)
            h.add("F", QStringLiteral("percepcion.base"), QStringLiteral("Falta base imponible de percepción."));
        const std::optional<double> monto = numeroPreflight(p, QStringLiteral("monto"));
        if (!monto || *monto < 0)
            h.add("F", QStringLiteral("percepcion.monto"), QStringLiteral("Falta monto de percepción."));
    }
    const QJsonArray anticipos = body.value(QStringLiteral("anticipos")).toArray();
    for (qsizetype j = 0; j < anticipos.size(); ++j) {
        // An entry that is not an object reads as an empty one, so it gives three findings:
        // series, number and amount.
        const QJsonObject a = anticipos.at(j).toObject();
        const QString k = QString::number(j + 1);
        if (textoPreflight(a, QStringLiteral("serie")).trimmed().isEmpty())
            h.add("F", campoListaPreflight("anticipos", j, "serie"), QStringLiteral("Anticipo %1: falta serie.").arg(k));
        if (textoPreflight(a, QStringLiteral("correlativo")).trimmed().isEmpty())
            h.add("F", campoListaPreflight("anticipos", j, "correlativo"), QStringLiteral("Anticipo %1: falta correlativo.").arg(k));
        const std::optional<double> m = numeroPreflight(a, QStringLiteral("monto"));
        if (!m || *m <= 0)
            h.add("F", campoListaPreflight("anticipos", j, "monto"), QStringLiteral("Anticipo %1: monto debe ser > 0.").arg(k));
    }
    const QJsonArray pagos = body.value(QStringLiteral("pagos")).toArray();
    for (qsizetype j = 0; j < pagos.size(); ++j) {
        const QJsonObject p = pagos.at(j).toObject();
        const QString k = QString::number(j + 1);
        if (textoPreflight(p, QStringLiteral("metodo")).trimmed().isEmpty())
            h.add("F", campoListaPreflight("pagos", j, "metodo"), QStringLiteral("Pago %1: falta método.").arg(k));
        const std::optional<double> m = numeroPreflight(p, QStringLiteral("monto"));
        if (!m || *m <= 0)
            h.add("F", campoListaPreflight("pagos", j, "monto"), QStringLiteral("Pago %1: monto debe ser > 0.").arg(k));
    }
    const QJsonArray leyendas = body.value(QStringLiteral("leyendas")).toArray();
    for (qsizetype j = 0; j < leyendas.size(); ++j) {
        const QString texto = textoPreflight(leyendas.at(j).toObject(), QStringLiteral("value"));
        const QString k = QString::number(j + 1);
        if (texto.isEmpty())
            h.add("F", campoListaPreflight("leyendas", j, "value"), QStringLiteral("Leyenda %1: falta texto.").arg(k));
        else if (texto.size() > kMaxTextoPreflight)
            h.add("F", campoListaPreflight("leyendas", j, "value"), QStringLiteral("Leyenda %1: texto > 500 caracteres.").arg(k));
    }
    // An absent observation has size 0 and passes. At 501 characters it is refused, and the
    // message shows that length so the user knows how much to cut.
    const QString obs = textoPreflight(body, QStringLiteral("observacion"));
    if (obs.size() > kMaxTextoPreflight)
        h.add("F", QStringLiteral("observacion"),
              QStringLiteral("Observación supera 500 caracteres (%1).").arg(obs.size()));
    const QString local = textoPreflight(body, QStringLiteral("cod_local"));
    // The establishment code may be left out. As text "0000" passes, but the number 0 would read
    // as "0" and fail on its length, so the code must travel as text.
    if (!local.isEmpty() && local.size() != 4)
        h.add("F", QStringLiteral("cod_local"), QStringLiteral("cod_local debe tener 4 caracteres."));
}

} // namespace

const QStringList &EmitirComprobantePreflight::unidadesSunat()
{
    // The pieces of the literal join into one text, so every piece but the last must end with a
    // blank or two codes would merge. Keep single blanks between codes: a double one would make
    // split() yield an empty entry, and an item without a unit would then pass.
    static const QStringList unidades = QStringLiteral(
        "4A BJ BLL BG BO BX CT CMK CMQ CMT CEN CY CJ DZN DZP BE GLI GRM GRO HLT LEF SET KGM KTM KWH KT CA LBR LTR "
        "MWH MTR MTK MTQ MGM MLT MMT MMK MMQ MLL UM ONZ PF PK PR FOT FTK FTQ C62 PG ST INH RM DR STN LTN TNE TU NIU "
        "ZZ GLL YRD YDK U2 HUR QD HD JG JR CH AV SA BT HT RD RL SEC DAY MON")
                                            .split(QLatin1Char(' '));
    return unidades;
}

// The findings come out in the order of these calls, so series findings ("B") precede client ones
// ("A"). An empty list means that none of the checks objected.
QList<PreflightHallazgo> EmitirComprobantePreflight::analyze(const QJsonObject &body, FactDocumentType tipo)
{
    const bool factura = tipo == FactDocumentType::factura;
    HallazgosPreflight h;
    revisarSerie(body, factura, h);
    revisarCliente(body, factura, h);
    revisarItems(body, h);
    revisarCuotas(body, h);
    revisarDetraccion(body, h);
    revisarExtras(body, h);
    return h.lista;
}
