#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The dossier records as the service sends them. Texts that may be missing
// are trimmed when read; a typed key holding a value of another JSON kind
// (also one read only to be checked) fails the whole answer with a
// DecodeException naming the key.

struct EconomicoRutaExpediente
{
    std::optional<QString> grupo;      // grupo
    std::optional<QString> generica;   // generica
    std::optional<QString> especifica; // especifica

    static EconomicoRutaExpediente fromJson(const QJsonObject &o);
    bool operator==(const EconomicoRutaExpediente &) const = default;
};

struct ConteoBloquesExpediente
{
    qint64 adjuntos = 0;           // adjuntos
    qint64 cpeVenta = 0;           // cpe_venta
    qint64 cobros = 0;             // cobros
    qint64 pagos = 0;              // pagos
    qint64 comprobantesCompra = 0; // comprobantes_compra
    qint64 detracciones = 0;       // detracciones

    static ConteoBloquesExpediente fromJson(const QJsonObject &o);
    bool operator==(const ConteoBloquesExpediente &) const = default;
};

struct DocumentoExpediente
{
    QString bloque;                            // bloque (any value's text, not trimmed)
    QString tipoDoc;                           // tipo_doc
    QString titulo;                            // titulo
    std::optional<QString> nombre;             // nombre (the file name)
    std::optional<qint64> idArchivo;           // id_archivo
    std::optional<QString> fileId;             // file_id
    QString origen;                            // origen
    std::optional<qint64> idRef;               // id_ref
    QString downloadKind = QStringLiteral("archivo"); // download_kind
    std::optional<QString> economicoGrupo;     // economico_grupo
    std::optional<QString> economicoGenerica;  // economico_generica
    std::optional<QString> economicoEspecifica; // economico_especifica

    static DocumentoExpediente fromJson(const QJsonObject &o);
    bool operator==(const DocumentoExpediente &) const = default;
};

struct ExpedienteServicioResumen
{
    qint64 idServicio = 0;                       // id_servicio (required)
    std::optional<QString> codigo;               // codigo
    std::optional<QString> fechaServicio;        // fecha_servicio
    std::optional<QString> ejecutoraNombre;      // ejecutora_nombre
    std::optional<QString> clienteNombre;        // cliente_nombre
    QStringList economicoGrupos;                 // economico_grupos
    QStringList economicoGenericas;              // economico_genericas
    QStringList economicoEspecificas;            // economico_especificas
    QList<EconomicoRutaExpediente> economicoRutas; // economico_rutas
    ConteoBloquesExpediente conteos;             // conteos

    static ExpedienteServicioResumen fromJson(const QJsonObject &o);
};

struct ExpedienteServicioDetalle : ExpedienteServicioResumen
{
    QList<DocumentoExpediente> documentos; // documentos, in the service's order

    static ExpedienteServicioDetalle fromJson(const QJsonObject &o);
};

struct ExpedientesListResponse
{
    QList<ExpedienteServicioResumen> items; // items

    static ExpedientesListResponse fromJson(const QJsonObject &o);
};

struct DocumentosServiciosPrefs
{
    QStringList bloquesActivos; // bloques_activos, each element as its text

    static DocumentosServiciosPrefs fromJson(const QJsonObject &o);
};

namespace expediente_lectura {
// Not an array: empty. Each element's text trimmed (null as ""), blanks
// skipped, a text met before in any letter case skipped (its first form stays).
QStringList listaDeTextos(const QJsonValue &v);
// Not an array: empty. Object elements only.
QList<EconomicoRutaExpediente> listaDeRutas(const QJsonValue &v);
} // namespace expediente_lectura
