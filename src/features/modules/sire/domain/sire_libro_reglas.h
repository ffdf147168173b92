#pragma once

#include "features/modules/contabilidad/api/contabilidad_modelos.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The rules of the SIRE book screen that need no state: periods, the
// download cooldown's text, the summary's filters and the row texts.

// "YYYYMM" of a year and month, the month padded to two digits.
QString sirePeriodo(int anio, int mes);
// "Marzo 2025"; the bare period when the month is not 1 to 12.
QString sirePeriodoEtiqueta(int anio, int mes);
// A "YYYY-MM" text as year and month; none unless both read and the month is 1 to 12.
std::optional<std::pair<int, int>> sireLeerMesYyyyMm(const QString &texto);

// The period a SUNAT file name carries: the YYYYMM after the 11-digit RUC of
// an "LE" name, else the first run of exactly six digits that reads as a
// year 20xx and a month 01–12. Digits inside a longer run (a RUC) never count.
std::optional<QString> sireInferirPeriodoDesdeNombreArchivo(const QString &nombre);

// "45s" below a minute, else "1:05".
QString sireFormatoCooldown(int segundos);
inline constexpr int kSireCooldownSegundos = 60;
inline constexpr int kSireCooldownLimiteSegundos = 90;

// Marks every processed row with `en_libro`: true when it has a `row_crc`
// that is not among the new rows', false otherwise.
void sireAnotarEnLibro(SireProcesarResult &resultado);

enum class SireFiltroResumen { todos, nuevos, enBd, errores, advertencias };

QString sireFiltroSubtitulo(SireFiltroResumen filtro);
QString sireFiltroTextoVacio(SireFiltroResumen filtro);
// The rows the summary lists under a filter.
QList<QJsonObject> sireFilasResumenFiltradas(const SireProcesarResult &resultado, SireFiltroResumen filtro);
// A chip tapped: its filter, or back to `todos` when it was the chosen one.
SireFiltroResumen sireAlternarFiltro(SireFiltroResumen actual, SireFiltroResumen tocado);

// Texts of one register row.
QString sireTextoDe(const QJsonValue &valor);
bool sireFilaAnulada(const QJsonObject &fila);
// The search's narrower test: `anulado` true or 1.
bool sireFilaAnuladaEstricta(const QJsonObject &fila);
QString sireTipoSerieNumero(const QJsonObject &fila);
QString sireMontoTexto(const QJsonValue &valor);
QString sireMoneda(const QJsonObject &fila);
enum class SireEstadoFila { vigente, anulado, error };
SireEstadoFila sireEstadoFila(const QJsonObject &fila);
QString sireEstadoTexto(SireEstadoFila estado);
// The origin cell: in the book (always for the saved book), billed.
bool sireEnLibro(const QJsonObject &fila, bool libroGuardado);
bool sireEnFacturacion(const QJsonObject &fila);
QString sireOrigenTooltip(const QJsonObject &fila, bool libroGuardado);
QString sireDocumento(const QJsonObject &fila, bool compras);
QString sireRazonSocial(const QJsonObject &fila, bool compras);

// The summary card's note and save button.
QString sireNotaGuardar(const SireProcesarResult &resultado);
QString sireEtiquetaGuardar(const SireProcesarResult &resultado);
bool sireHayParaGuardar(const SireProcesarResult &resultado);
// The rows `_guardarEnBd` sends: every processed row, else the new ones.
QList<QJsonObject> sireFilasParaGuardar(const SireProcesarResult &resultado);
