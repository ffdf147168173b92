#pragma once

#include "features/modules/facturacion/base/models/sunat_documento.h"

#include <QString>

#include <optional>

// What the issued document's detail shows, read from the effective document
// (the listed row merged with the fetched detail).

// The SUNAT description worth showing: none when blank, when the document is
// accepted, when a pending document's text only says it is in transit, or
// when the text merely repeats that it was accepted.
std::optional<QString> emitidoSunatObservacionUtil(const SunatDocumento &doc);

// "Descripción" row: the first non-blank line description, only for a
// document of at most one line.
std::optional<QString> emitidoDescripcionDocumento(const SunatDocumento &doc);

// The lines section: shown while loading a document listed without lines;
// hidden without lines, and for a single line the "Descripción" row shows.
bool emitidoMostrarSeccionLineas(const SunatDocumento &doc, bool cargando);

// A note's motive: its own description, else the catalogue's for its code,
// else "Motivo <code>"; empty for other documents or without a code.
QString emitidoMotivoNotaTexto(const SunatDocumento &doc);

// "18% · S/ 21.24": the percentage without decimals and the amount, each
// only when > 0; empty when neither is.
QString emitidoDetraccionResumen(const SunatDocumento &doc);

// The "SUNAT" section (resend) applies: typed and not accepted.
bool emitidoMuestraReenvio(const SunatDocumento &doc);
// The "Emitir nota" section applies: facturas and boletas.
bool emitidoAdmiteNotas(const SunatDocumento &doc);
