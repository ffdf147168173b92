#pragma once

#include "features/modules/servicios/models/servicio_adjunto.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class ServiciosController;

// The merged attachments' file name: the code trimmed ("servicio_<id>" when
// blank), every run of characters outside letters, digits, "_", "-" and "."
// made one "_", then "_adjuntos.pdf".
QString nombrePdfAdjuntosUnidos(const std::optional<QString> &codigo, qint64 idServicio);

// The attachments, in the given order, as one PDF of A4 pages: each page of a
// PDF rasterised at 300 dpi (longer side at most 8192 px), each picture one
// page. A download that fails, a file that does not open or decode and a page
// that cannot be drawn are left out; none when no page was added. Downloads go
// through the controller's memo; the work runs on a worker, one page at a time.
QCoro::Task<std::optional<QByteArray>> mergeAdjuntosOrderedPdf(ServiciosController &servicios, qint64 idServicio,
                                                               QList<ServicioAdjunto> adjuntos);

// The weights-and-measures certificate's proposal as the flow reads it.
struct ConstanciaPesosMedidasPropuesta
{
    std::optional<double> pbTransportadoTn;
    QString fuentePb;
    bool requierePbUsuario = false;
    std::optional<qint64> idCliente;
    bool tieneFirma = false;

    static ConstanciaPesosMedidasPropuesta fromJson(const QJsonObject &json);
    // The weight with two decimals ("32.50"), empty without one.
    QString pesoTextoInicial() const;
};

// Where the proposed weight comes from, in words.
QString fuentePesoBrutoLabel(const QString &fuente);
// A typed weight ("31,5" reads 31.5); none unless a number above zero.
std::optional<double> pesoBrutoTransportadoDe(const QString &texto);
// The text after "No se pudo subir la firma: " for a failure's text.
QString firmaUploadError(const QString &failureText);
