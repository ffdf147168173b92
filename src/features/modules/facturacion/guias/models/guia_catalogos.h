#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// A code and its label, as the dispatch-guide catalogues give them.
struct GuiaCatalogoOpcion
{
    QString codigo;
    QString nombre;

    // "code"/"codigo"/"id" and "name"/"nombre"/"descripcion", trimmed; a
    // code of one or two digits is padded to two.
    static GuiaCatalogoOpcion fromJson(const QJsonObject &o);
    // One or two digits padded to two; anything else as it is (not trimmed).
    static QString normalizeCodigoCatalogo(const QString &codigo);

    friend bool operator==(const GuiaCatalogoOpcion &, const GuiaCatalogoOpcion &) = default;
};

// The transfer motives of sender guides.
class GuiaRemisionCatalogo
{
public:
    GuiaRemisionCatalogo() = delete;

    // The fourteen built-in motives, in SUNAT's order.
    static const QList<GuiaCatalogoOpcion> &motivosTraslado();

    // "—" for a blank code; a code not of one or two digits as typed (trimmed);
    // else the motive's label, or the padded code when none is listed.
    static QString motivoTrasladoLabel(const QString &codigo);
    // A code (padded) or the code of a label written exactly; "—" when blank;
    // otherwise the text itself, trimmed.
    static QString motivoTrasladoCodigo(const QString &codigoOEtiqueta);
    static QString motivoTrasladoPalabraCorta(const QString &codigoOEtiqueta);
    // Only motive "03" (sale delivered to third parties) lets a buyer be given apart.
    static bool permiteCompradorDistinto(const QString &codigo);
    static std::optional<QString> hintCompradorDistinto(const QString &codigo);
};

// The documents a carrier guide may relate to, and their numbers.
class GuiaGrtCatalogo
{
public:
    GuiaGrtCatalogo() = delete;

    // "01", "03", "09", "12", "50" with their labels.
    static const QList<GuiaCatalogoOpcion> &tiposDocRelacionado();

    static bool esCodigoDocRelacionadoPermitido(const QString &codigo);
    // One of the five codes, "01" for anything else.
    static QString normalizarCodigoDocRelacionado(const QString &codigo);
    static QString descripcionDocRelacionado(const QString &codigo);
    static QString hintNumeroDocRelacionado(const QString &codigo);
    static bool docRelTipoRequiereRucEmisor(const QString &codigo);
    // "01" for an F series, "03" for a B series; none otherwise.
    static std::optional<QString> inferirTipoDesdeNumero(const QString &numero);
    // An invoice or boleta takes the type its series says.
    static QString tipoDocRelacionadoEfectivo(const QString &codigo, const QString &numero);
    // None when the cleaned number has the effective type's format; else the message.
    static std::optional<QString> validarFormatoNumeroDocRelacionado(const QString &codigo, const QString &numero);
    // The cleaned number when valid, else a repaired one (the dash put back)
    // when that is valid; none otherwise.
    static std::optional<QString> normNumeroDocRelacionado(const QString &codigo, const QString &numero);
};
