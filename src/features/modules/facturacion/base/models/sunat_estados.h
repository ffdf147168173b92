#pragma once

#include <QString>

#include <optional>

// How the client reads the SUNAT state texts the service sends in many
// spellings (ACEPTADO, en_proceso, no-enviado): one normal form, one key for
// filters and counts, the in-transit and final sets, and the short texts
// shown for SUNAT's observations.

// Trimmed, lower case, "_" and "-" as blanks, runs of white space as one
// blank (no second trim: " - x" keeps its leading blank).
QString normalizarEstadoSunat(const QString &estado);
// The filter and counting key: "no_enviado", "pendiente", "aceptado",
// "rechazado", or the normal form with "_" for each blank.
QString claveEstadoSunat(const QString &estado);
// Still waiting for SUNAT: "pendiente", "en proceso", "enviado", "observado".
bool estadoSunatEsEnTransito(const QString &estado);
// Where a wait for a document ends: "aceptado", "rechazado", "anulado", "baja".
bool estadoSunatEsFinal(const QString &estado);

// The process phase the issued-documents list shows: 0 not sent ("no
// enviado", "borrador", "sin estado"), 2 final, 1 in transit and any other
// text, the empty one included.
int faseProcesoSunat(const QString &estado);

// The observation summary of a document: its description summarised when it
// has one, "Con observación" for an observed state without one, else none.
std::optional<QString> textoObservacionSunatDocumento(const std::optional<QString> &descripcion, const QString &estado);
// SUNAT's answer text cut to a short label, prefixed "SUNAT <code>" when it
// carries a four-digit code.
QString resumenObservacionSunat(const QString &texto);
bool documentoTieneObservacionSunat(const std::optional<QString> &descripcion, const QString &estado);
