/*
 * Turns one wallet record into a BilleteraDigital, strict about its ids and lenient about its
 * texts and active flag.
 */
#include "features/finance/models/billetera_digital.h"

#include "features/finance/models/empresa_json_readers.h"

BilleteraDigital BilleteraDigital::fromJson(const QJsonObject &o)
{
    using namespace empresa_json;
    BilleteraDigital b;
    b.idBilletera = requiredWhole(o, QStringLiteral("id_billetera"));
    b.idCuentaBancaria = requiredWhole(o, QStringLiteral("id_cuenta_bancaria"));
    // Called only for its exception: the struct does not keep the organisation, but a record
    // without one is refused.
    requiredWhole(o, QStringLiteral("id_organizacion"));
    b.plataforma = textOr(o, QStringLiteral("plataforma"), QString());
    b.alias = text(o, QStringLiteral("alias"));
    b.esActivo = trueOnlyWhenTrue(o, QStringLiteral("es_activo"));
    b.cuentaAlias = text(o, QStringLiteral("cuenta_alias"));
    b.cuentaBanco = text(o, QStringLiteral("cuenta_banco"));
    return b;
}
