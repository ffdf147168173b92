#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Readers of an issued dispatch guide as the billing service sends it (a
// row of the guides list, one guide, or its state). None changes the row
// or throws: a missing or ill-typed value counts as absent. Display texts
// give "—" when there is nothing to show. They read the raw keys as well as
// the ones the list normaliser derives, so a row of any origin reads alike.

std::optional<qint64> guiaEmitidaId(const QJsonObject &row);
// "31" (carrier's guide) or "09" (shipper's guide).
QString guiaEmitidaTipoCodigo(const QJsonObject &row);
bool guiaEmitidaEsTransportista(const QJsonObject &row);
bool guiaEmitidaEsRemitente(const QJsonObject &row);
// Every guide shows a carrier column.
bool guiaEmitidaMuestraColumnaTransportista(const QJsonObject &row);

std::optional<QString> guiaSunatCodigo(const QJsonObject &row);
std::optional<QString> guiaSunatDescripcion(const QJsonObject &row);
bool guiaEmitidaEstaRechazada(const QJsonObject &row);
// A rejected carrier's guide that SUNAT refused because the shipper's guide
// already covers the transport.
bool guiaSunatRechazoGrtNoNecesaria(const QJsonObject &row);
// SUNAT's description of a rejected guide; none otherwise.
std::optional<QString> guiaSunatDetalleRechazo(const QJsonObject &row);
// Rejected, pending or never sent (in process, sent and drafts included).
bool guiaEmitidaPuedeEditar(const QJsonObject &row);
// `tipo` is "pdf" or "xml".
bool guiaEmitidaTieneArchivo(const QJsonObject &row, const QString &tipo);

QString guiaEmitidaPlacas(const QJsonObject &row);
QString guiaEmitidaConductores(const QJsonObject &row);
QString guiaEmitidaModalidadLabel(const QJsonObject &row);
QString guiaEmitidaMotivoTrasladoLabel(const QJsonObject &row);
// The motive's catalogue code (`cod_traslado`, else the motive's text read as one); none without one.
std::optional<QString> guiaEmitidaMotivoCodigo(const QJsonObject &row);
// "12 KGM", "12.5 TNE": at most three decimals.
QString guiaEmitidaPesoTexto(const QJsonObject &row);
std::optional<QString> guiaEmitidaFechaTrasladoRaw(const QJsonObject &row);

QString guiaEmitidaRemitenteLabel(const QJsonObject &row);
QString guiaEmitidaRemitenteDoc(const QJsonObject &row);
QString guiaEmitidaDestinatarioDoc(const QJsonObject &row);
QString guiaEmitidaTransportista(const QJsonObject &row);
QString guiaEmitidaEmisorGrtLabel(const QJsonObject &row);
QString guiaEmitidaPagadorFleteResumen(const QJsonObject &row);
QString guiaEmitidaSubcontratadorLabel(const QJsonObject &row);
bool guiaEmitidaTieneSubcontratacion(const QJsonObject &row);
QString guiaEmitidaIndicadoresResumen(const QJsonObject &row);
QString guiaEmitidaDocRelacionado(const QJsonObject &row);
