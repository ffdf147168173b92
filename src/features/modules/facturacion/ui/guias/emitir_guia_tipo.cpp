/*
 * Chooses the form type for an already issued guide; anything not recognised as a carrier's guide
 * counts as a shipper's.
 */
#include "features/modules/facturacion/ui/guias/emitir_guia_tipo.h"

#include "features/modules/facturacion/guias/domain/guia_emitida_lectura.h"

EmitirGuiaTipo emitirGuiaTipoDesdeGuiaEmitida(const QJsonObject &guia)
{
    return guiaEmitidaEsTransportista(guia) ? EmitirGuiaTipo::transportista : EmitirGuiaTipo::remitente;
}
