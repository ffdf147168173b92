/*
 * Maps a purchase line's voucher state to one of three fixed actions. Each action is a
 * function-local static built on first use and returned by reference, so of() hands out the same
 * object every time and copies nothing.
 */
#include "features/modules/reportes/domain/reportes_accion_rendicion.h"

const ReportesAccionRendicion &ReportesAccionRendicion::sinRendir()
{
    static const ReportesAccionRendicion a{QStringLiteral("sin_rendir"), QStringLiteral("Sin rendir"), 0xFFE65100u,
                                           QStringLiteral("pending_actions")};
    return a;
}

const ReportesAccionRendicion &ReportesAccionRendicion::faltaConfirmar()
{
    static const ReportesAccionRendicion a{QStringLiteral("falta_confirmar"), QStringLiteral("Falta confirmar"),
                                           0xFFF59E0Bu, QStringLiteral("rate_review")};
    return a;
}

const ReportesAccionRendicion &ReportesAccionRendicion::listo()
{
    static const ReportesAccionRendicion a{QStringLiteral("listo"), QStringLiteral("Completo"), 0xFF00B050u,
                                           QStringLiteral("check_circle")};
    return a;
}

const ReportesAccionRendicion &ReportesAccionRendicion::of(const SubsidioDieselLinea &linea)
{
    const QString e = linea.estadoRendicion();
    // The match is exact, with no trimming or case folding: "Rendido" or an empty state falls
    // through to sinRendir().
    if (e == QLatin1String("borrador"))
        return faltaConfirmar();
    if (e == QLatin1String("rendido"))
        return listo();
    return sinRendir();
}
