/*
 * Takes a voucher file from the user's device to a service in two independent halves. The pickers
 * return bytes and a name, toasting their own problems and giving none. The senders work in two
 * calls: the upload stores the file and answers with JSON from which the file's id is read, then
 * the repository attaches that id to the service. Senders report failure by throwing, so their
 * caller must catch.
 */
#include "features/modules/facturacion/ui/facturar/registro_externo_subidas.h"

#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "core/async/worker.h"
#include "core/io/local_document.h"
#include "core/io/sunat_xml.h"
#include "core/time/clock.h"
#include "core/ui/local_document_picker.h"
#include "core/ui/mireth_feedback.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/modules/comprobantes/api/comprobantes_api.h"
#include "features/modules/facturacion/comprobantes/forms/vincular_comprobante_form.h"
#include "features/modules/facturacion/comprobantes/repositories/facturacion_repository.h"
#include "features/modules/navigation/providers/modules_providers.h"

#include <QDateTime>
#include <QPointer>

namespace {

// A name of only blanks counts as missing: "  " gives `porDefecto`, while " f.xml " gives "f.xml".
QString nombreSubidaO(const QString &nombre, const QString &porDefecto)
{
    const QString t = nombre.trimmed();
    return t.isEmpty() ? porDefecto : t;
}

// A pick's failure is toasted only while the sheet that asked is there.
std::function<void(const QString &)> avisoMientrasViva(QWidget *owner)
{
    // The QPointer turns null when the widget is destroyed, so the returned function can outlive
    // `owner` and then does nothing.
    const QPointer<QWidget> vivo(owner);
    return [vivo](const QString &texto) {
        if (vivo)
            MirethFeedback::error(texto);
    };
}

} // namespace

QString textoPropioFallo(const std::exception_ptr &error)
{
    // Rethrowing is the way to learn the type held by an exception_ptr. AppException is tried
    // first so that its message() is used; what is not a std::exception falls through to
    // describeException.
    try {
        std::rethrow_exception(error);
    } catch (const AppException &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return describeException(error);
}

QCoro::Task<void> subirPdfAlServicio(FacturacionSheetScopeBag bag, qint64 idServicio, QByteArray bytes, QString nombre)
{
    // The login's objects may go while a picture is converted: ask before each use.
    const AliveGuard login(bag.providers.data());
    QString nombreSubida = nombreSubidaO(nombre, QStringLiteral("comprobante.pdf"));
    // Either sign is enough, content or name. A picture named "scan.pdf" is converted too and
    // keeps its name, while "foto.jpg" gets a generated one.
    if (isImageBytes(bytes) || isImageFilename(nombreSubida)) {
        bytes = co_await imageToA4Pdf(bytes);
        if (!login)
            throw CancelledException();
        if (!nombreSubida.toLower().endsWith(QLatin1String(".pdf")))
            nombreSubida = QStringLiteral("comprobante_") + QString::number(appClock().nowUtc().toMSecsSinceEpoch())
                           + QStringLiteral(".pdf");
    }
    const QJsonObject subida = co_await bag.comprobantesApi.uploadAdjunto(bytes, nombreSubida,
                                                                          QStringLiteral("application/pdf"));
    // The upload suspended this coroutine, so the login is asked again before the bag's repository
    // is used.
    if (!login)
        throw CancelledException();
    const qint64 idArchivo = idArchivoDeSubida(subida);
    co_await bag.facturacionRepository.adjuntarPdfServicio(idServicio, idArchivo);
}

QCoro::Task<void> subirXmlAlServicio(FacturacionSheetScopeBag bag, qint64 idServicio, QByteArray bytes, QString nombre)
{
    const AliveGuard login(bag.providers.data());
    const QJsonObject subida =
        co_await bag.comprobantesApi.uploadXmlFiscal(bytes, nombreSubidaO(nombre, QStringLiteral("comprobante.xml")));
    if (!login)
        throw CancelledException();
    const qint64 idArchivo = idArchivoDeSubida(subida);
    co_await bag.facturacionRepository.adjuntarXmlServicio(idServicio, idArchivo);
}

QCoro::Task<std::optional<ComprobanteArchivoElegido>> elegirPdfComprobante(QWidget *parent)
{
    // Built before the first suspension, while `parent` is known to be there.
    const std::function<void(const QString &)> onError = avisoMientrasViva(parent);
    const std::optional<LocalPickedFile> elegido = co_await pickLocalDocument(true, true, onError, parent);
    if (!elegido)
        co_return std::nullopt;
    ComprobanteArchivoElegido archivo{elegido->bytes, elegido->name};
    co_return archivo;
}

QCoro::Task<std::optional<ComprobanteArchivoElegido>> elegirXmlComprobante(QWidget *parent)
{
    const std::function<void(const QString &)> onError = avisoMientrasViva(parent);
    const std::optional<PlatformFile> elegido =
        chooseLocalFile(parent, QStringLiteral("XML o ZIP (*.xml *.XML *.zip *.ZIP)"));
    if (!elegido)
        co_return std::nullopt;
    const std::optional<QByteArray> leidos = co_await readPlatformFileBytes(*elegido);
    // An empty file is treated like one that could not be read.
    if (!leidos || leidos->isEmpty()) {
        onError(QStringLiteral("No se pudo leer el archivo."));
        co_return std::nullopt;
    }
    ComprobanteArchivoElegido archivo{*leidos, nombreSubidaO(elegido->name, QStringLiteral("comprobante.xml"))};
    // The name decides, not the content. A file without a name was given "comprobante.xml" above,
    // so it takes the XML branch.
    if (archivo.nombre.toLower().endsWith(QLatin1String(".zip"))) {
        // The extraction gets its own copies, so it shares nothing with `archivo`, which is
        // overwritten afterwards.
        const QByteArray zip = archivo.bytes;
        const QString zipNombre = archivo.nombre;
        auto extraer = [zip, zipNombre] { return extractSunatXmlFromZipBytes(zip, zipNombre); };
        const std::optional<SunatXmlExtraido> xml = co_await worker::run(extraer);
        if (!xml) {
            onError(QStringLiteral("El ZIP no contiene XML de comprobante."));
            co_return std::nullopt;
        }
        // From here on the name is the one the extraction gives, not the ZIP's.
        archivo = {xml->bytes, xml->fileName};
    } else if (!looksLikeXmlBytes(archivo.bytes)) {
        onError(QStringLiteral("El archivo no parece un XML válido."));
        co_return std::nullopt;
    }
    co_return archivo;
}
