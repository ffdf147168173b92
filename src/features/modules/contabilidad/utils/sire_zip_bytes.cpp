/*
 * Judges downloaded bytes by their signature, their end record and their size, and turns a
 * rejection into a message that fits what arrived. The checks run from cheap to costly, so the
 * backward scan happens only after "PK" is seen. A rejected answer is sorted as empty, as a ticket
 * number or as something else, in that order.
 */
#include "features/modules/contabilidad/utils/sire_zip_bytes.h"

#include <algorithm>

namespace {

// The largest end record: 22 bytes plus a comment of up to 65,535 bytes.
constexpr qsizetype kVentanaRegistroFinal = 65557;
constexpr qsizetype kRegistroFinalMinimo = 22;
constexpr qsizetype kBytesMiradosEnTicket = 240;
constexpr qsizetype kDigitosTicketMostrados = 24;

bool registroFinalEnVentana(const QByteArray &bytes)
{
    // The scan starts at the last place where a 22-byte record fits, so i + 3 stays inside the
    // data. With 100 bytes it runs from 78 down to 0, with 70,000 from 69,978 down to 4,443.
    const qsizetype n = bytes.size();
    const qsizetype desde = n - kRegistroFinalMinimo;
    const qsizetype hasta = std::max<qsizetype>(0, n - kVentanaRegistroFinal);
    const char *d = bytes.constData();
    for (qsizetype i = desde; i >= hasta; --i) {
        if (d[i] == 0x50 && d[i + 1] == 0x4B && d[i + 2] == 0x05 && d[i + 3] == 0x06)
            return true;
    }
    return false;
}

// The printable ASCII of the first bytes without any blank: a ticket when
// it is eight digits or more.
QString digitosDeTicket(const QByteArray &bytes)
{
    QString visto;
    const qsizetype n = std::min(bytes.size(), kBytesMiradosEnTicket);
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes.at(i));
        if (c >= 32 && c <= 126 && c != ' ')
            visto += QChar(c);
    }
    if (visto.size() < 8)
        return {};
    // One character that is not a digit rules the ticket out; "1234 5678" has lost its blank by
    // now and passes as "12345678".
    for (const QChar c : visto)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
    return visto;
}

} // namespace

bool isValidSireZipBytes(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    if (n < 4)
        return false;
    if (bytes.at(0) != 0x50 || bytes.at(1) != 0x4B)
        return false;
    if (n >= kRegistroFinalMinimo && registroFinalEnVentana(bytes))
        return true;
    return n > 30;
}

void assertValidSireZipBytes(const QByteArray &bytes, const QString &label)
{
    if (isValidSireZipBytes(bytes))
        return;
    if (bytes.isEmpty())
        throw SireZipBytesException(label + QStringLiteral(": archivo vacío."));
    QString ticket = digitosDeTicket(bytes);
    if (!ticket.isEmpty()) {
        // A ticket of up to 24 digits is shown whole; a longer one is cut there and marked with an
        // ellipsis.
        if (ticket.size() > kDigitosTicketMostrados)
            ticket = ticket.left(kDigitosTicketMostrados) + QStringLiteral("…");
        throw SireZipBytesException(label + QStringLiteral(": SUNAT aún no entregó el ZIP (respuesta parece ticket ")
                                    + ticket + QStringLiteral("). Espera 1–2 minutos y vuelve a descargar."));
    }
    throw SireZipBytesException(label + QStringLiteral(": el archivo descargado no es un ZIP válido (")
                                + QString::number(bytes.size()) + QStringLiteral(" bytes)."));
}
