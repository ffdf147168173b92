#pragma once

#include "core/formatting/decimal.h"
#include "features/modules/facturacion/comprobantes/models/nota_documento.h"

#include <QList>
#include <QString>

#include <optional>

// The built-in motive catalogue of credit (09) and debit (10) notes and the
// look-up of a motive's name.
class NotaDocumentoCatalogo
{
public:
    static QList<NotaMotivoCatalogo> motivos(bool credito);
    // The built-in description of the trimmed code, none when that note kind
    // has no such motive.
    static std::optional<QString> descripcionMotivo(const QString &codigo, bool credito);
};

// How a note's lines are formed from the source document's.
enum class NotaDetalleModo {
    documentoCompleto,
    soloDescripcion,
    devolucionPorItem,
    montoPorItem,
    montoGlobal,
};

// What a motive asks of the note sheet.
struct NotaDetalleRegla
{
    NotaDetalleModo modo = NotaDetalleModo::documentoCompleto;
    bool muestraRucCorrecto = false;
    bool muestraCheckbox = false;
    bool muestraCantidad = false;
    bool muestraMontoLinea = false;
    bool muestraMontoGlobal = false;
    bool muestraDescripcionEditable = false;
    bool muestraConcepto = false;
    bool conceptoObligatorio = false;
    QString etiquetaMonto;
    QString etiquetaConcepto;

    friend bool operator==(const NotaDetalleRegla &, const NotaDetalleRegla &) = default;
};

// The per-motive rules of credit and debit notes; pure functions.
class NotaDetalleReglas
{
public:
    // The motive's row; a code outside the table gives the note kind's default
    // row. Codes compare as trimmed two-digit texts ("7" is not "07").
    static NotaDetalleRegla regla(const QString &codigo, bool credito);

    static NotaDetalleModo modo(const QString &codigo, bool credito) { return regla(codigo, credito).modo; }
    static QString etiquetaMonto(const QString &codigo, bool credito) { return regla(codigo, credito).etiquetaMonto; }
    static bool muestraCantidad(const QString &codigo, bool credito) { return regla(codigo, credito).muestraCantidad; }
    static bool muestraCheckbox(const QString &codigo, bool credito) { return regla(codigo, credito).muestraCheckbox; }
    static bool muestraMontoLinea(const QString &codigo, bool credito)
    {
        return regla(codigo, credito).muestraMontoLinea;
    }
    static bool muestraDescripcionEditable(const QString &codigo, bool credito)
    {
        return regla(codigo, credito).muestraDescripcionEditable;
    }
    static bool muestraRucCorrecto(const QString &codigo, bool credito)
    {
        return regla(codigo, credito).muestraRucCorrecto;
    }

    // The lines the note carries: the same list totals the preview and is sent.
    static QList<NotaItemDraft> itemsParaEmitir(const QString &codigo, bool credito, const QString &motivoTexto,
                                                const QString &conceptoTexto, const QList<NotaItemDraft> &lineas,
                                                Decimal montoGlobal);

    // The first problem, in the order the sheet reports them; none when the
    // note may be issued.
    static std::optional<QString> validarParaEmitir(const QString &codigo, bool credito, const QString &motivoTexto,
                                                    const QString &conceptoTexto, const QList<NotaItemDraft> &lineas,
                                                    const QString &rucCorrecto, Decimal montoGlobal);

    // The note's observation: "RUC correcto: " and the digits of the typed
    // RUC for the motives that ask for it; none for the others.
    static std::optional<QString> observacionParaEmitir(const QString &codigo, bool credito,
                                                        const QString &rucCorrecto);

    // 3 → "3", 2.5 → "2.5", 0.125 → "0.125"; four decimals at most, always ".".
    static QString formatearCantidad(Decimal cantidad);
    static QString formatearCantidad(double cantidad);
};

// The note's totals as the sheet shows them: gross amounts carry IGV on taxed
// lines, so the base is the gross over 1.18 there.
struct NotaTotalesPreview
{
    Decimal subtotal;
    Decimal igv;
    Decimal total;

    static NotaTotalesPreview fromItems(const QList<NotaItemDraft> &items);
};
