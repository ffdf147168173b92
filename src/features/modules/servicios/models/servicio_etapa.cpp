/*
 * Maps stage states between free text and enum values, and decides which state changes are
 * permitted. Reading normalises the text only to find its value and keeps the original, which is
 * what gets sent back when the value is unknown.
 */
#include "features/modules/servicios/models/servicio_etapa.h"

namespace {

QString textoDe(ServicioEtapaEstado::Valor valor)
{
    switch (valor) {
    case ServicioEtapaEstado::pendiente: return QStringLiteral("pendiente");
    case ServicioEtapaEstado::completo: return QStringLiteral("completo");
    case ServicioEtapaEstado::observado: return QStringLiteral("observado");
    case ServicioEtapaEstado::noAplica: return QStringLiteral("no_aplica");
    case ServicioEtapaEstado::enProceso: return QStringLiteral("en_proceso");
    case ServicioEtapaEstado::incompleto: return QStringLiteral("incompleto");
    case ServicioEtapaEstado::error: return QStringLiteral("error");
    case ServicioEtapaEstado::otro: break;
    }
    return QString();
}

// Expects text already trimmed and lower-cased. A new state needs an entry in the loop's list as
// well as in textoDe, or its text reads as `otro`.
ServicioEtapaEstado::Valor valorDe(const QString &normalizado)
{
    using E = ServicioEtapaEstado;
    if (normalizado == QLatin1String("en proceso"))
        return E::enProceso;
    for (const E::Valor v : {E::pendiente, E::completo, E::observado, E::noAplica, E::enProceso, E::incompleto,
                             E::error})
        if (normalizado == textoDe(v))
            return v;
    return E::otro;
}

} // namespace

ServicioEtapaEstado::ServicioEtapaEstado(Valor valor)
    : m_valor(valor)
    , m_texto(textoDe(valor))
{
}

ServicioEtapaEstado ServicioEtapaEstado::desdeWire(const QString &texto)
{
    ServicioEtapaEstado e;
    e.m_texto = texto;
    // The text must be assigned first, since normalizado() reads it. " Completo " gives
    // `completo`, keeps its spaces in texto(), and is sent as "completo".
    e.m_valor = valorDe(e.normalizado());
    return e;
}

QString ServicioEtapaEstado::wire() const
{
    return m_valor == otro ? m_texto : textoDe(m_valor);
}

bool servicioEtapaPuedePasar(ServicioEtapa etapa, const ServicioEtapaEstado &desde, const ServicioEtapaEstado &hacia)
{
    using E = ServicioEtapaEstado;
    const E::Valor de = desde.valor();
    switch (hacia.valor()) {
    case E::pendiente:
        // A blank state parses as `otro`, so it has to be admitted explicitly.
        return de == E::pendiente || desde.vacio();
    case E::completo:
        // A virtual shipper's guide generated marks its pending stage.
        if (etapa == ServicioEtapa::remitente)
            return de == E::pendiente || desde.vacio();
        // The ticket stage always gets false here. For the carrier, blank, "observado" and unknown
        // states may all close.
        return etapa == ServicioEtapa::transportista && de != E::completo && de != E::noAplica;
    case E::noAplica:
        // This client writes no other stage's state.
        return etapa == ServicioEtapa::transportista && de != E::completo && de != E::noAplica;
    default:
        return false;
    }
}
