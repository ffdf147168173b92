#pragma once

#include "core/formatting/decimal.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Rules of the SIRE steps of the monthly declaration, over the service's
// decoded answers. A book is a flag: true the purchase register, false the
// sales register.

// SUNAT's progress words, in order: propuesta, aceptada_en_proceso,
// aceptada, preliminar, generado; any other word ranks as the first.
int rangoFaseSire(const QString &fase);
// The more advanced of the two; a phase never moves back, an unknown word never wins.
QString sireFaseMasAvanzada(const QString &actual, const QString &nueva);
std::optional<QJsonObject> faseSireDesdeRespuesta(const QJsonValue &respuesta);
bool sireFaseYaPresentada(const QString &fase);
bool sireFlujoTerminado(const QString &fase);
bool sireEsperaGenerado(const QString &fase);
QString sireTextoEsperaGenerado(const std::optional<QString> &descripcionSunat);

struct SirePasoFlujo
{
    QString etiqueta;
    bool hecho = false;
};
QList<SirePasoFlujo> sirePasosFlujo(const QString &fase);
// "compras" or "ventas".
QString etiquetaLibroSire(bool compras);

// A counter of the reconciliation summary: a JSON number with its fraction
// dropped, or a text that reads as a whole number ("4" counts 4, "4.0" and
// "4.5" count 0); anything else 0.
qint64 contadorConciliacion(const QJsonValue &valor);
bool sireLibroConciliado(const std::optional<QJsonObject> &resumen);
std::optional<QString> sireMotivoPendienteConciliacion(const std::optional<QJsonObject> &resumen);
bool conciliacionPuedeReemplazar(const std::optional<QJsonObject> &resumen);
// `resumen_json` as an object (given as one or as its JSON text); else empty.
QJsonObject jsonResumenConciliacion(const std::optional<QJsonObject> &resumen);
std::optional<QJsonObject> contrasteTotalesDe(const std::optional<QJsonObject> &resumen);

bool sirePuedeCompletarFlujo(bool cerrado, const QString &fase, bool puedeAceptar, bool puedeReemplazar,
                             bool soloLectura);
bool sireTicketTerminado(const std::optional<QString> &estado);
// The last operation's ticket, else the summary's; empty when neither.
QString ticketDisponible(const std::optional<QJsonObject> &ultimaOperacion, const std::optional<QJsonObject> &resumen);

// A service amount: a number as it is, else its text with every "," removed,
// read in the C locale; none for null or what does not read.
std::optional<Decimal> montoSireDesdeValor(const QJsonValue &valor);
// Whole soles, halves away from zero; none counts 0.
qint64 enteroSunat(const std::optional<Decimal> &monto);

// The local book against SUNAT's figures for the book's form-621 boxes.
struct SireTotalesLibro
{
    std::optional<Decimal> libroBase;
    std::optional<Decimal> libroIgv;
    std::optional<Decimal> sunatBase;
    std::optional<Decimal> sunatIgv;
    bool tieneSunatBase = false;
    bool tieneSunatIgv = false;

    // Both pairs agree in whole soles (a missing figure counts 0); false
    // without any SUNAT figure.
    bool cuadra() const;
    bool hayDiferencia() const;
};
SireTotalesLibro sireTotalesLibro(const QJsonArray &casillas, bool compras, const QJsonObject &contraste,
                                  const QJsonObject &resumen, const QJsonObject &resumenIgv);
