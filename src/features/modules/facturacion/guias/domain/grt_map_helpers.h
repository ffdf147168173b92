#pragma once

#include "core/api/ordered_json.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

// Flat guide data: one guide's fields as loosely typed JSON values under
// snake-case keys (with camel-case and older aliases), carried between a
// trip, an issued guide, the carrier-guide case and its form.
namespace guia_datos {

// The value's text: strings as they are, numbers in their shortest form,
// booleans as "true"/"false"; none for a missing key or null. Qt decodes 12.0
// as 12, so a whole number sent with a fraction reads "12".
std::optional<QString> texto(const QJsonValue &v);
// texto() trimmed, the empty text for none.
QString textoLimpio(const QJsonValue &v);
// The value under the first key, else under the next: a key falls through
// only when it is missing or null, never because its text is empty.
QJsonValue valorBajo(const QJsonObject &m, std::initializer_list<const char *> claves);

} // namespace guia_datos

// Flat guide data that remembers the order its keys were first written, so
// the body built from it keeps that order (QJsonObject sorts its keys).
class GuiaDatosPlanos
{
public:
    QJsonValue value(const QString &clave) const { return m_mapa.value(clave); }
    bool contains(const QString &clave) const { return m_mapa.contains(clave); }
    // A new key goes last; an existing one keeps its place.
    void insert(const QString &clave, const QJsonValue &valor);
    void remove(const QString &clave);

    const QJsonObject &mapa() const { return m_mapa; }
    const QStringList &claves() const { return m_claves; }
    OrderedJsonObject toOrderedJson() const;

    friend bool operator==(const GuiaDatosPlanos &, const GuiaDatosPlanos &) = default;

private:
    QStringList m_claves;
    QJsonObject m_mapa;
};

class GrtMapHelpers
{
public:
    GrtMapHelpers() = delete;

    // The first key whose value's text, trimmed, is not empty: that text trimmed.
    static std::optional<QString> str(const QJsonObject &m, std::initializer_list<const char *> claves);
    static std::optional<QString> destinatarioDoc(const QJsonObject &m);
    static std::optional<QString> destinatarioRazon(const QJsonObject &m);
    // "DNI" for 8 digits, "RUC" for 11, else "Documento"; other characters are not counted.
    static QString etiquetaDocDestinatario(const QString &documento);
    // Puts the consignee's document and name under `destinatario_ruc` and
    // `destinatario_razon_social`, from a `destinatario` map (which wins), a
    // `destinatario_detalle` map (only where the key is missing or null) and
    // then the first non-blank alias of each.
    static void normalizarDestinatarioEn(QJsonObject &m);
    static void normalizarDestinatarioEn(GuiaDatosPlanos &m);
    // When `registro` is a shipper's-guide evidence record, writes its
    // extracted and then its applied payload over `destino` and says so.
    static bool volcarEvidenciaGuiaRemitente(const QJsonObject &registro, QJsonObject &destino);
    // The shipper's-guide payload of a trip's evidences: the first such
    // evidence's extracted payload under its applied one, the consignee
    // normalised; empty without one.
    static QJsonObject payloadGuiaRemitente(const QList<QJsonObject> &evidencias);
};
