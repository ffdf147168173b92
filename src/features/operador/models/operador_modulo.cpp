/*
 * Holds the fixed table of operator modules and the lookups over it. The work bar is a slice of
 * that table and both lookups search it, so an id is known to the app exactly when it is listed
 * here.
 */
#include "features/operador/models/operador_modulo.h"

const QList<OperadorModulo> &operadorModulos()
{
    static const QList<OperadorModulo> modulos{
        {QStringLiteral("inicio"), QStringLiteral("Inicio"), QStringLiteral("home_outlined"), QStringLiteral("home")},
        {QStringLiteral("oper_ticket"), QStringLiteral("Servicios"), QStringLiteral("local_shipping_outlined"),
         QStringLiteral("local_shipping")},
        {QStringLiteral("oper_gasto"), QStringLiteral("Gastos"), QStringLiteral("payments_outlined"),
         QStringLiteral("payments")},
        {QStringLiteral("oper_comprobantes"), QStringLiteral("Comprobantes"), QStringLiteral("receipt_long_outlined"),
         QStringLiteral("receipt_long")},
        {QStringLiteral("configuracion"), QStringLiteral("Ajustes"), QStringLiteral("settings_outlined"),
         QStringLiteral("settings")},
    };
    return modulos;
}

const QList<OperadorModulo> &operadorModulosBarraTrabajo()
{
    // Takes the entries at positions 1 to 3, so moving or inserting modules in the table changes
    // the bar. The copy is made once, on first use.
    static const QList<OperadorModulo> barra = operadorModulos().mid(1, 3);
    return barra;
}

bool esModuloOperador(const QString &id)
{
    return operadorModuloPorId(id).has_value();
}

std::optional<OperadorModulo> operadorModuloPorId(const QString &id)
{
    for (const OperadorModulo &m : operadorModulos()) {
        if (m.id == id)
            return m;
    }
    return std::nullopt;
}
