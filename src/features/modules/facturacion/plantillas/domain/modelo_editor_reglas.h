#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/clientes/models/cliente.h"
#include "features/modules/facturacion/plantillas/models/modelo_facturacion.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class ModeloFacturacionDraft;

// What the billing template screens decide, apart from how they draw it.

// The three panels of the template editor, in order.
enum class ModeloEditorPanel
{
    general,
    detalle,
    complementos,
};
inline constexpr int kModeloEditorPaneles = 3;
QString tituloModeloEditorPanel(ModeloEditorPanel panel);

// The less common options of the last panel, in their order.
enum class ModeloComplementoOpcion
{
    credito,
    documentos,
    detraccion,
    observaciones,
    direccionEntrega,
};

namespace modelo_complemento {

const QList<ModeloComplementoOpcion> &todas();
// The options bar tile's label and icon.
QString etiqueta(ModeloComplementoOpcion opcion);
QString icono(ModeloComplementoOpcion opcion);
// The section card's title and icon.
QString tituloSeccion(ModeloComplementoOpcion opcion);
QString iconoSeccion(ModeloComplementoOpcion opcion);

bool isActive(const ModeloFacturacionDraft &draft, ModeloComplementoOpcion opcion);
void activate(ModeloFacturacionDraft &draft, ModeloComplementoOpcion opcion);
// Switching "observaciones" off also drops the fixed observation and the
// accounts text: the caller empties their fields.
void deactivate(ModeloFacturacionDraft &draft, ModeloComplementoOpcion opcion);

// A tap on an option's tile: the selected option switched off (selection
// cleared), an inactive one switched on and selected, an active one only
// selected. Returns the new selection.
std::optional<ModeloComplementoOpcion> tap(ModeloFacturacionDraft &draft, ModeloComplementoOpcion opcion,
                                           std::optional<ModeloComplementoOpcion> seleccionada);

} // namespace modelo_complemento

// The flags that decide which preview sections exist.
struct ModeloPreviewFlags
{
    bool direccionEntrega = false;
    bool observaciones = false;
    bool documentos = false;
    bool detraccion = false;
    bool credito = false;
    friend bool operator==(const ModeloPreviewFlags &, const ModeloPreviewFlags &) = default;
};
ModeloPreviewFlags modeloPreviewFlags(const ModeloFacturacionDraft &draft);

// The panel and its preview flags: a change closes any open preview.
struct ModeloPanelLayoutKey
{
    ModeloEditorPanel panel = ModeloEditorPanel::general;
    ModeloPreviewFlags flags;
    friend bool operator==(const ModeloPanelLayoutKey &, const ModeloPanelLayoutKey &) = default;
};

// The preview section a card pairs with: the one of the same title; the
// delivery card's two names pair with each other. -1 when none.
int indicePreviewPara(const QStringList &titulosPreview, const QString &tituloCard);

// A field's selection; -1 ends for none.
struct ModeloSeleccion
{
    int start = -1;
    int end = -1;
    bool valida() const { return start >= 0 && end >= 0; }
};

// Where a variable's token goes: the current selection, else the one
// remembered when the field lost focus, else the end of the text.
struct ModeloInsercion
{
    QString texto;
    int cursor = 0;
};
ModeloInsercion insertarTokenModelo(const QString &texto, ModeloSeleccion actual, ModeloSeleccion recordada,
                                    const QString &token);

// The text of a failed save: the duplicate-name sentence, else the failure's
// text without "Exception:" and a leading bracketed status.
QString mensajeErrorGuardarModelo(const QString &textoFallo);

// The editor's fields written into the draft before a save.
void sincronizarDraftDesdeCampos(ModeloFacturacionDraft &draft, const QString &nombre, const QString &glosa,
                                 const QString &observacion, const QString &cuentas);
// What typing in the glosa and in the fixed observation stores.
void aplicarGlosaModelo(ModeloFacturacionDraft &draft, const QString &glosa);
void aplicarObservacionFijaModelo(ModeloFacturacionDraft &draft, const QString &observacion);
// A related-document switch: the documents flag follows the switches.
void aplicarGuiaRelacionada(ModeloFacturacionDraft &draft, bool remitente, bool valor);

// Detraction: a code sets its percentage and, without a route, takes the
// route from the shipper's guide with the custom one cleared.
void aplicarCodigoDetraccionModelo(ModeloFacturacionDraft &draft, const QString &codigo);
void limpiarUbigeosPersonalizadosModelo(ModeloFacturacionDraft &draft);
// A typed percentage read by the one amount reader, 0 to 100; none is ignored.
std::optional<Decimal> leerPorcentajeDetraccionModelo(const QString &texto);
// A percentage for its field: no decimals when whole, else its own digits.
QString textoPorcentajeModelo(Decimal porcentaje);

// The templates grouped by client, each group by name lower-cased.
QHash<qint64, QList<ModeloFacturacion>> agruparModelosPorCliente(const QList<ModeloFacturacion> &modelos);
// "1 modelo", "2 modelos"; "Sin modelos" for none.
QString textoConteoModelos(int cantidad);

// What a template's tile shows of its stored configuration.
struct ModeloTileDatos
{
    QString unidad;
    bool detraccion = false;
    bool credito = false;
};
ModeloTileDatos modeloTileDatos(const QJsonObject &configuracion);

// Active clients matching a search by lower-cased name or RUC (accents must
// match), sorted by lower-cased display name. The clone pickers read the
// whole active list, never a screen's search.
QList<Cliente> clientesActivosParaClonar(const QList<Cliente> &clientes, const QString &busqueda = QString());

// Texts of the editor by its mode.
QString tituloEditorModelo(bool esClon, bool esNuevo);
QString textoGuardarModelo(bool esClon, bool esNuevo);
// The editor's identity: client, template or "new", and the clone mode.
QString claveEditorModelo(qint64 idCliente, std::optional<qint64> idModelo, bool conDraft);
// The templates screen's toast after a save.
QString textoModeloGuardado(bool conDraft, bool conModelo);
