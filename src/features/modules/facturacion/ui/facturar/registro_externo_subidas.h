#pragma once

#include "features/modules/facturacion/ui/shared/facturacion_sheet_scope.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class QWidget;

// A failure's own message as raised (an AppException's text without its
// "Exception: "): what the voucher sheets toast.
QString textoPropioFallo(const std::exception_ptr &error);

// A voucher file the user chose, before it is sent.
struct ComprobanteArchivoElegido
{
    QByteArray bytes;
    QString nombre;
};

// Stores a service voucher's PDF and attaches it: a picture becomes a
// one-page A4 PDF first (named "comprobante_<ms>.pdf" unless the name ends
// with ".pdf"). Fails with the failure's text; a logout meanwhile stops it
// with CancelledException before anything more is sent.
QCoro::Task<void> subirPdfAlServicio(FacturacionSheetScopeBag bag, qint64 idServicio, QByteArray bytes, QString nombre);
// Stores the XML as given and attaches it to the service's voucher.
QCoro::Task<void> subirXmlAlServicio(FacturacionSheetScopeBag bag, qint64 idServicio, QByteArray bytes, QString nombre);

// Lets the user pick the voucher's PDF or a picture of it. None when
// cancelled, or when the file is unreadable or of another kind (the message
// is toasted while `parent` lives). The bytes and name are as picked.
QCoro::Task<std::optional<ComprobanteArchivoElegido>> elegirPdfComprobante(QWidget *parent);
// Lets the user pick an XML, or a ZIP holding the voucher's XML. None when
// cancelled, or when the file is unreadable, not XML, or a ZIP without the
// voucher (the message is toasted while `parent` lives). The bytes are as picked.
QCoro::Task<std::optional<ComprobanteArchivoElegido>> elegirXmlComprobante(QWidget *parent);
