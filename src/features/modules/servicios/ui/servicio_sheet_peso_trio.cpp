/*
 * Reads and formats weights, and keeps net, gross and tare consistent by the rule gross = net +
 * tare. onFieldChanged is the entry point for an edit: it calls sync, which picks the field to
 * calculate, and setIfChanged writes it. m_fuente remembers which field was calculated last, so
 * that further edits go on adjusting that same field.
 */
#include "features/modules/servicios/ui/servicio_sheet_peso_trio.h"

#include "features/modules/servicios/domain/servicios_unidad_peso.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

QString pesoTrioSourceText(PesoTrioSource source)
{
    switch (source) {
    case PesoTrioSource::peso:
        return QStringLiteral("_PesoTrioSource.peso");
    case PesoTrioSource::bruto:
        return QStringLiteral("_PesoTrioSource.bruto");
    case PesoTrioSource::tara:
        break;
    }
    return QStringLiteral("_PesoTrioSource.tara");
}

namespace servicio_peso {

namespace {

// A plain decimal number: no exponent, no "inf"/"nan", no grouping.
std::optional<double> plainDecimalOf(QString text)
{
    // A comma is read as the decimal point, so "12,5" gives 12.5. "1.234,5" ends up with two
    // points and is refused.
    text = text.trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
    if (text.isEmpty() || !decimal.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = text.toDouble(&ok);
    // A very long run of digits fits the pattern but can still overflow a double.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> parseDecimalPlano(const QString &text)
{
    return plainDecimalOf(text);
}

std::optional<double> parsePesoKgField(const QString &text)
{
    const std::optional<double> value = plainDecimalOf(text);
    if (!value)
        return std::nullopt;
    return roundPesoKg(*value);
}

// Gives an empty text for a negative or non-finite value, and otherwise at most three decimals.
QString formatPesoKgStr(double value)
{
    if (!std::isfinite(value))
        return {};
    const double rounded = roundPesoKg(value);
    if (rounded < 0)
        return {};
    // Whole numbers leave here, so the zero stripping below cannot turn 1200 into 12.
    if (rounded == std::floor(rounded))
        return QString::number(static_cast<qint64>(rounded));
    // 12.5 becomes "12.500" and then "12.5".
    QString text = QString::number(rounded, 'f', 3);
    static const QRegularExpression zeros(QStringLiteral("0+$"));
    static const QRegularExpression point(QStringLiteral("\\.$"));
    text.remove(zeros);
    text.remove(point);
    return text;
}

bool ticketExtraTienePesoOcrCompleto(const QJsonObject &extra)
{
    // A number counts as filled even when it is 0. Null, a missing key, an array or an object does
    // not.
    const auto filled = [&extra](const char *key) {
        const QJsonValue v = extra.value(QLatin1String(key));
        if (v.isString())
            return !v.toString().trimmed().isEmpty();
        if (v.isDouble())
            return true;
        return v.isBool();
    };
    return filled("peso_ticket") && filled("peso_bruto_kg") && filled("peso_tara_kg");
}

QString ticketOcrKgForForm(const QJsonValue &raw, const QString &unidad)
{
    std::optional<double> value;
    if (raw.isDouble())
        value = raw.toDouble();
    else if (raw.isString())
        value = plainDecimalOf(raw.toString());
    if (!value || !std::isfinite(*value))
        return {};
    // No truck weighs 100 t, nor under 100 kg: in a tonnes form, such a value is kilograms.
    double v = *value;
    // In a form that is not in kilograms, 28500 is converted while 28.5 is kept. Exactly 100 is
    // converted too.
    if (!servicios_unidad_peso::esKilos(unidad) && std::abs(v) >= 100)
        v = pesoKgAUnidadTicket(v, unidad);
    return formatPesoKgStr(v);
}

} // namespace servicio_peso

ServicioPesoTrio::ServicioPesoTrio(ServicioTextController &peso, ServicioTextController &bruto,
                                   ServicioTextController &tara)
    : m_peso(peso)
    , m_bruto(bruto)
    , m_tara(tara)
{
}

ServicioTextController &ServicioPesoTrio::controllerOf(PesoTrioSource field) const
{
    switch (field) {
    case PesoTrioSource::peso:
        return m_peso;
    case PesoTrioSource::bruto:
        return m_bruto;
    case PesoTrioSource::tara:
        break;
    }
    return m_tara;
}

// Writes a calculated weight and tells whether the field really changed.
bool ServicioPesoTrio::setIfChanged(PesoTrioSource field, double value)
{
    const double rounded = servicio_peso::roundPesoKg(value);
    // A tare above the gross weight never makes a negative field.
    if (!std::isfinite(rounded) || rounded < 0)
        return false;
    const QString text = servicio_peso::formatPesoKgStr(rounded);
    ServicioTextController &ctrl = controllerOf(field);
    // A number typed with a comma or extra zeros keeps its text.
    if (const std::optional<double> current = servicio_peso::parsePesoKgField(ctrl.text());
        current && std::abs(*current - rounded) < 0.0005)
        return false;
    if (ctrl.text().trimmed() == text)
        return false;
    // While this is set sync returns at once, so a change reported from within setText cannot
    // start another calculation. It is lowered on an exception too, or sync would stay blocked.
    m_sincronizando = true;
    try {
        ctrl.setText(text);
    } catch (...) {
        m_sincronizando = false;
        throw;
    }
    m_sincronizando = false;
    // Records the field that was calculated, not the one the user typed in.
    m_fuente = field;
    return true;
}

// Calculates at most one field per call, from two others that can be read. Returns false when
// nothing was written.
bool ServicioPesoTrio::sync(std::optional<PesoTrioSource> source)
{
    if (m_sincronizando)
        return false;
    const std::optional<double> n = servicio_peso::parsePesoKgField(m_peso.text());
    const std::optional<double> g = servicio_peso::parsePesoKgField(m_bruto.text());
    const std::optional<double> t = servicio_peso::parsePesoKgField(m_tara.text());
    const auto last = [this](PesoTrioSource s) { return m_fuente == s; };
    using S = PesoTrioSource;
    // These three read the optionals directly, so both weights must be checked before each call.
    const auto gross = [&] { return setIfChanged(S::bruto, *n + *t); };
    const auto tare = [&] { return setIfChanged(S::tara, *g - *n); };
    const auto net = [&] { return setIfChanged(S::peso, *g - *t); };

    // With no source the net weight comes first: gross 30 and tare 10 give net 20, even over a net
    // already there.
    if (!source) {
        if (g && t)
            return net();
        if (n && t)
            return gross();
        if (g && n)
            return tare();
        return false;
    }
    // The field calculated last is adjusted again if its two inputs are present. With net 20 and
    // tare 10 giving gross 30, typing net 22 makes the gross 32. Otherwise a fixed preference per
    // field decides, and the edited field itself is never the one written.
    switch (*source) {
    case S::peso:
        if (last(S::bruto) && n && t)
            return gross();
        if (last(S::tara) && g && n)
            return tare();
        if (n && t)
            return gross();
        if (g && n)
            return tare();
        return false;
    case S::bruto:
        if (last(S::tara) && n && g)
            return tare();
        if (last(S::peso) && g && t)
            return net();
        if (g && t)
            return net();
        if (g && n)
            return tare();
        return false;
    case S::tara:
        if (last(S::bruto) && n && t)
            return gross();
        if (last(S::peso) && g && t)
            return net();
        if (g && t)
            return net();
        if (n && t)
            return gross();
        return false;
    }
    return false;
}

bool ServicioPesoTrio::onFieldChanged(const std::function<void()> &notify, std::optional<PesoTrioSource> source)
{
    if (notify)
        notify();
    // A calculated field that the user now edits is input again, so it is no longer remembered as
    // the result.
    if (!m_sincronizando && source && m_fuente == source)
        m_fuente.reset();
    const bool changed = sync(source);
    // The first notification is for the edit itself, this second one for the field that was
    // calculated from it.
    if (changed && notify)
        notify();
    return changed;
}
