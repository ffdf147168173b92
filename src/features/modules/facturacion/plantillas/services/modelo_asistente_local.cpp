/*
 * Fills a new template draft with one of two fixed profiles, chosen by looking for certain words
 * in the client's name. sugerirInicial makes the draft, perfilRecomendado picks the profile, and
 * its `aplicar` function overwrites the draft's fields. No service is asked.
 */
#include "features/modules/facturacion/plantillas/services/modelo_asistente_local.h"

#include "features/modules/clientes/models/cliente.h"

namespace {

// Turns the detraction off in both places, the draft's flag and its component. The detraction code
// and percentage are not touched and keep what the draft had.
void perfilGuiaAsistente(ModeloFacturacionDraft &d)
{
    d.plantilla_descripcion = ModeloFacturacionDraft::glosaDefecto();
    d.sujeta_detraccion = false;
    d.tipo_item = QStringLiteral("servicio");
    d.unidad_medida = QStringLiteral("ZZ");
    d.mostrar_flag_direccion_entrega = false;
    d.componentes.descripcion_glosa = true;
    d.componentes.item_catalogo = true;
    d.componentes.observaciones_texto = false;
    d.componentes.ruta_en_observaciones = false;
    d.componentes.detraccion = false;
    d.componentes.adelanto_observaciones = false;
}

void perfilMineralAsistente(ModeloFacturacionDraft &d)
{
    // The names in braces are markers to be filled in later, so they must stay spelled as the
    // template variables are. ModeloPlantillaEngine::render leaves a name without a value as
    // written.
    d.plantilla_descripcion = QStringLiteral(
        "POR EL SERVICIO DE TRANSPORTE DE CARGA DE {descripcion_carga} DESDE {origen} CON DESTINO A {destino} "
        "CON PLACA {placas} FECHA DE CARGUIO {fecha}");
    // The flag, the code, the percentage and the component further down belong together; change
    // them as a group.
    d.sujeta_detraccion = true;
    d.codigo_detraccion = QStringLiteral("027");
    d.porcentaje_detraccion = Decimal::fromInteger(4);
    d.tipo_item = QStringLiteral("bien");
    d.unidad_medida = QStringLiteral("TNE");
    d.mostrar_flag_direccion_entrega = true;
    d.componentes.descripcion_glosa = true;
    d.componentes.item_catalogo = true;
    d.componentes.observaciones_texto = false;
    d.componentes.ruta_en_observaciones = false;
    d.componentes.detraccion = true;
    d.componentes.adelanto_observaciones = false;
}

} // namespace

const QList<ModeloPerfil> &ModeloAsistenteLocal::perfiles()
{
    // Built on the first call and kept until the program ends, so references to its entries stay
    // valid. perfilRecomendado picks by position, so a new profile belongs at the end.
    static const QList<ModeloPerfil> lista{{&perfilGuiaAsistente}, {&perfilMineralAsistente}};
    return lista;
}

const ModeloPerfil &ModeloAsistenteLocal::perfilRecomendado(const Cliente &cliente)
{
    const QString nombre = cliente.displayName().toLower();
    // These must be in lower case, since the name is lowered before the search. They match inside
    // longer words too: "MINERALES DEL SUR" contains "minera" and gets the mineral profile.
    for (const char *palabra : {"minera", "mining", "hierro"}) {
        if (nombre.contains(QLatin1String(palabra)))
            return perfiles().at(1);
    }
    // A name with none of the words, or an empty one, gets the guide profile.
    return perfiles().at(0);
}

ModeloFacturacionDraft ModeloAsistenteLocal::sugerirInicial(const Cliente &cliente)
{
    ModeloFacturacionDraft d = ModeloFacturacionDraft::nuevo(cliente);
    // Must follow nuevo(), so that the profile's values replace the draft's defaults. Fields the
    // profile leaves alone keep what nuevo() set.
    perfilRecomendado(cliente).aplicar(d);
    return d;
}
