#pragma once

#include "features/modules/facturacion/base/domain/facturacion_detalle_catalogo.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class ModeloFacturacionDraft;

// How a template's invoice line is counted: each mode fixes the item type
// and offers a short list of units for it.
struct FacturacionModo
{
    QString id;
    QString etiqueta;
    QString icono; // Material icon name, outlined
    std::optional<QString> tipoItem;
    std::optional<QString> unidadDefault;
    QStringList unidades;
    bool tipoItemElegible = false;
    QString pistaCantidad;
    QString tooltip;
    QString tituloInfo;
    QString textoInfo;

    bool guiado() const { return tipoItem && unidadDefault; }
};

// The mode table and the rules that link mode, item type and unit. Every
// change a user makes in the emission section goes through these, so the
// widgets only draw.
class FacturacionModos
{
public:
    static const QList<FacturacionModo> &modos();
    static const FacturacionModo *porId(const QString &id);
    static std::optional<QString> tooltipPara(const QString &id);

    static QStringList unidadesPermitidas(const FacturacionModo &modo);
    static QStringList unidadesSugeridasPara(const FacturacionModo &modo);
    static bool combinaCon(const FacturacionModo &modo, const QString &tipoItem, const QString &unidad);
    // The first mode that accepts the pair; "otro" when none does.
    static QString resolver(const QString &tipoItem, const QString &unidad);
    static void aplicarEnDraft(ModeloFacturacionDraft &draft, const FacturacionModo &modo);
    static QList<FacturacionUnidadOpcion> opcionesUnidadPara(const FacturacionModo &modo, const QString &tipoItem);

    // The mode the section shows as chosen.
    static QString modoUiId(const ModeloFacturacionDraft &draft);
    static bool mostrarEmisionManual(const ModeloFacturacionDraft &draft);

    // An item-type chip of the guided block of `modoId`.
    static void aplicarTipoEnModo(ModeloFacturacionDraft &draft, const QString &modoId, const QString &tipo);
    // A unit chip of the guided block of `modoId`.
    static void aplicarUnidadEnModo(ModeloFacturacionDraft &draft, const QString &modoId, const QString &codigo);
    // The item-type chips and the unit selector of the manual block.
    static void aplicarTipoManual(ModeloFacturacionDraft &draft, const QString &tipo);
    static void aplicarUnidadManual(ModeloFacturacionDraft &draft, const QString &codigo);
};
