/*
 * Carries a picked file to the confirmation panel of its stage. The auto... methods send it for
 * extraction, check the answer, fill the form and cache the file; the adjuntar... methods cache it
 * with an empty GuiaExtracted. Both routes end in setupInlineConfirm, which stores the
 * m_inlineConfirm... state and rebuilds, and placeInlineConfirmPanel turns that state into the one
 * panel the stages share. clearInlineConfirm empties the state and the caches of that stage. The
 * carrier's and ticket flows start only once the shipper's guide is complete, and the carrier's
 * also needs a rate.
 */
#include "features/modules/servicios/ui/servicio_sheet.h"

#include "core/api/operation.h"
#include "core/async/alive_guard.h"
#include "core/errors/app_exception.h"
#include "core/io/local_document.h"
#include "core/ui/mireth_feedback.h"
#include "features/modules/fletes/controllers/fletes_controller.h"
#include "features/modules/servicios/controllers/servicios_controller.h"
#include "features/modules/servicios/ui/servicio_sheet_autofill.h"
#include "features/modules/servicios/ui/servicio_sheet_confirm_forms.h"
#include "features/modules/servicios/ui/servicio_sheet_documentos.h"
#include "features/modules/servicios/ui/servicio_sheet_extraction_summary.h"
#include "features/modules/servicios/ui/servicio_sheet_inline_confirm.h"
#include "features/modules/servicios/ui/servicio_sheet_text_controller.h"
#include "features/general/media/ui/ticket_image_a4_pdf.h"
#include "features/general/text_normalizers.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QLocale>

#include <stdexcept>

// The document flows behind the stage tabs' upload buttons: send a guide or a
// ticket for extraction and check what came back, or attach it without
// extraction; then the inline confirmation of the stage opens. Each stage's
// cache is written only after every check passed, so a refused document
// leaves the previous one as it was.

namespace {

// Used for both flow and mode, with or without extraction; the m_...SoloAdjunto flags tell the two
// apart.
const QString kAutomatico = QStringLiteral("automatico");

// Reads loosely typed answers, where a number may come as text or as a JSON number. Null, absent,
// object and array values all give an empty string, so callers test only for that.
QString wfTextoDe(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    // Fixed notation with the fewest digits that keep the value: 12.50 gives "12.5" and 1e7 gives
    // "10000000", never an exponent that a weight field would show.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}

// Only a JSON boolean true counts; the text "true" or the number 1 does not.
bool wfEsTrue(const QJsonObject &map, const char *key)
{
    return map.value(QLatin1String(key)).toBool(false) && map.value(QLatin1String(key)).isBool();
}

// For comparing fixed words: " transportista " becomes "TRANSPORTISTA", and a missing key becomes
// empty.
QString wfUpper(const QJsonObject &map, const char *key)
{
    return wfTextoDe(map.value(QLatin1String(key))).trimmed().toUpper();
}

// Document numbers and tax ids are compared in this folded form, not as typed. Callers must skip
// an empty key, or two missing numbers would count as equal.
QString wfFold(const std::optional<QString> &text)
{
    return TextNormalizers::foldKey(text);
}

// "codigo", else "ID <id_servicio>".
QString wfCodigoServicio(const Servicio &s)
{
    if (s.codigo && !s.codigo->trimmed().isEmpty())
        return *s.codigo;
    return QStringLiteral("ID ") + QString::number(s.idServicio);
}

// The shipper's-guide refusal of a proposal, or none when it was not refused.
std::optional<QString> wfRechazoRemitente(const QJsonObject &answer)
{
    // Only an explicit false is a refusal. An answer without "ok", or with one of another type,
    // goes on to the document checks.
    const QJsonValue ok = answer.value(QLatin1String("ok"));
    if (!ok.isBool() || ok.toBool())
        return std::nullopt;
    // Tested before the service's own error text, so a guide of the wrong kind gets the message
    // that names the right tab.
    if (wfEsTrue(answer, "es_guia_transportista") || wfUpper(answer, "tipo_guia") == QLatin1String("TRANSPORTISTA"))
        return QStringLiteral("El documento subido es una guía de TRANSPORTISTA, no de REMITENTE (EG07). Sube la guía "
                              "remitente correcta en la pestaña Remitente.");
    const QString error = wfTextoDe(answer.value(QLatin1String("error")));
    return error.isEmpty() ? QStringLiteral("El documento no es una Guía de Remisión REMITENTE (EG07).") : error;
}

// The mirror of wfRechazoRemitente: here the shipper's guide is the wrong kind.
std::optional<QString> wfRechazoTransportista(const QJsonObject &answer)
{
    const QJsonValue ok = answer.value(QLatin1String("ok"));
    if (!ok.isBool() || ok.toBool())
        return std::nullopt;
    if (wfEsTrue(answer, "es_guia_remitente") || wfUpper(answer, "tipo_guia") == QLatin1String("REMITENTE"))
        return QStringLiteral("El documento subido es una guía de REMITENTE (EG07), no de TRANSPORTISTA. Sube la guía "
                              "transportista correcta en la pestaña Transportista.");
    const QString error = wfTextoDe(answer.value(QLatin1String("error")));
    return error.isEmpty() ? QStringLiteral("El documento no es una Guía de Remisión TRANSPORTISTA.") : error;
}

// What the document checks of a shipper's guide say: warnings shown on the
// way, and the error that stops the flow, if any.
struct WfRevision
{
    QStringList avisos;
    std::optional<QString> error;
};

// The checks run from kind to number, series and duplicates, and the first error ends them.
// Warnings gathered before that error stay in the result, so the caller can show both.
WfRevision wfRevisarRemitente(const QJsonObject &map, const GuiaExtracted &guia, const QList<Servicio> &cargados,
                              std::optional<qint64> idEditado)
{
    const QString noCorresponde = QStringLiteral(
        "El documento no corresponde a una guía de remitente. Sube la guía correcta en la pestaña Remitente.");
    WfRevision r;
    // The number comes from the parsed guide, then from "numero_guia_remision", then from
    // "numero_guia_remitente"; the first one that is not blank is used for the format checks.
    QString numero = guia.numeroGuiaRemision.value_or(QString());
    if (numero.trimmed().isEmpty())
        numero = wfTextoDe(map.value(QLatin1String("numero_guia_remision")));
    if (numero.trimmed().isEmpty())
        numero = wfTextoDe(map.value(QLatin1String("numero_guia_remitente")));
    numero = numero.trimmed().toUpper();
    const QString serie = wfUpper(map, "serie_eg");
    const QJsonValue serieOk = map.value(QLatin1String("serie_ok"));

    if (wfEsTrue(map, "es_guia_transportista") || wfUpper(map, "tipo_guia") == QLatin1String("TRANSPORTISTA")) {
        r.error = QStringLiteral("El documento subido es una guía de transportista, no de remitente. Sube la guía "
                                 "correcta en la pestaña Remitente.");
        return r;
    }
    // "EG07-123" passes and "T001-5" is refused. An empty number is left to the next check.
    if (!numero.isEmpty() && !numero.startsWith(QLatin1String("EG07"))) {
        r.error = noCorresponde;
        return r;
    }
    if (numero.isEmpty()) {
        // Without a number all three signs must agree: the guide flag, the series exactly "EG07",
        // and "serie_ok" true. Then the user gets a warning and not an error.
        if (!(wfEsTrue(map, "es_guia_remision") && serie == QLatin1String("EG07") && wfEsTrue(map, "serie_ok"))) {
            r.error = noCorresponde;
            return r;
        }
        r.avisos.append(QStringLiteral("No se pudo extraer el número de guía explícitamente, pero el documento parece "
                                       "ser una guía de remisión válida (EG07)."));
    }
    // Reached with a false "serie_ok" only when a number starting with "EG07" was found, because
    // the branch above already demands true when there is none.
    if (serieOk.isBool() && !serieOk.toBool())
        r.avisos.append(QStringLiteral("El documento puede tener inconsistencias en la serie detectada, pero el número "
                                       "de guía es válido (EG07)."));
    // A readable series that contradicts the number still stops the flow: "EG07-123" with series
    // "T001" is refused, while a blank series passes.
    if (!serie.isEmpty() && serie != QLatin1String("EG07")) {
        r.error = noCorresponde;
        return r;
    }
    // Only the extracted number counts here: a fallback number may be another field's.
    const QString clave = wfFold(guia.numeroGuiaRemision);
    // With no extracted number there is nothing to compare, so the search for duplicates is
    // skipped. It covers just the services in `cargados`.
    if (!clave.isEmpty()) {
        const QString ruc = wfFold(guia.remitenteRuc);
        for (const Servicio &s : cargados) {
            // The service being edited may already hold this number and would be reported as a
            // duplicate of itself.
            if (idEditado && s.idServicio == *idEditado)
                continue;
            if (wfFold(s.numeroGuiaRemision) != clave)
                continue;
            const QString doc = wfFold(s.clienteNroDoc);
            // Equal numbers clash only within one shipper: when both tax ids are known and differ,
            // the other service is passed over. If either is missing, the number alone decides.
            if (!ruc.isEmpty() && !doc.isEmpty() && ruc != doc)
                continue;
            const QString cliente = s.clienteNombre.value_or(QString()).trimmed();
            r.error = cliente.isEmpty()
                          ? QStringLiteral("Esta guía de remisión ya está registrada en el servicio ")
                                + wfCodigoServicio(s) + QLatin1Char('.')
                          : QStringLiteral("Esta guía de remisión ya está registrada para ") + cliente
                                + QStringLiteral(" en el servicio ") + wfCodigoServicio(s) + QLatin1Char('.');
            return r;
        }
    }
    return r;
}

// Returns the first reason to refuse, or none. The sheet's shipper's number takes part, because a
// carrier's guide can name the shipper's guide it belongs to.
std::optional<QString> wfRevisarTransportista(const QJsonObject &map, const GuiaExtracted &guia,
                                              const QString &numeroRemitenteSheet, const QList<Servicio> &cargados,
                                              std::optional<qint64> idEditado)
{
    const QString numero = guia.numeroGuiaTransportista.value_or(QString()).trimmed().toUpper();
    const QString referencia = guia.numeroGuiaRemisionRelacionado.value_or(QString()).trimmed();
    // Any one of the three signs is enough to accept the kind, as the answer need not carry all of
    // them.
    const bool esTransportista = wfEsTrue(map, "es_guia_transportista") || wfEsTrue(map, "tipo_ok")
                                 || wfUpper(map, "tipo_guia") == QLatin1String("TRANSPORTISTA");
    // Comes before the kind test so that a shipper's guide gets its own message, even if the
    // answer flags it as a carrier's.
    if (numero.startsWith(QLatin1String("EG07")))
        return QStringLiteral("El documento subido es una guía de remitente, no de transportista. Sube la guía "
                              "correcta en la pestaña Transportista.");
    // Besides the kind, the guide needs its own number or a reference to a shipper's guide; with
    // neither, nothing ties it to a service.
    if (!esTransportista || (numero.isEmpty() && referencia.isEmpty()))
        return QStringLiteral("El documento no corresponde a una guía de transportista. Sube la guía correcta en la "
                              "pestaña Transportista.");
    const QString sheetNumero = numeroRemitenteSheet.trimmed();
    // Compared only when both sides have a number: "EG07-1" on the sheet against a reference to
    // "EG07-2" is refused, while a guide without a reference passes.
    if (!referencia.isEmpty() && !sheetNumero.isEmpty()) {
        const QString a = wfFold(referencia);
        const QString b = wfFold(sheetNumero);
        if (!a.isEmpty() && !b.isEmpty() && a != b)
            return QStringLiteral("La guía de transportista referencia una guía de remisión diferente (") + referencia
                   + QStringLiteral(") a la registrada en este servicio (") + sheetNumero
                   + QStringLiteral("). No se puede cargar una guía que no corresponde al mismo servicio.");
    }
    const QString clave = wfFold(guia.numeroGuiaTransportista);
    // Here the number alone makes a duplicate; no tax id is compared, unlike in the shipper's
    // check.
    if (!clave.isEmpty())
        for (const Servicio &s : cargados) {
            if (idEditado && s.idServicio == *idEditado)
                continue;
            if (wfFold(s.numeroGuiaTransportista) == clave)
                return QStringLiteral("Esta guía de transportista ya está registrada en el servicio ")
                       + wfCodigoServicio(s) + QLatin1Char('.');
        }
    return std::nullopt;
}

// Either sign is enough: a name such as "guia.PDF", or contents that begin with the PDF signature
// under any name.
bool wfEsPdfAdjunto(const QString &nombre, const QByteArray &bytes)
{
    return nombre.toLower().endsWith(QLatin1String(".pdf")) || bytes.startsWith("%PDF");
}

// The A4 PDF's name for a picked image: its stem, or the stage's default
// when the name was only an extension (the picker turns ".png" into ".png.png").
QString wfNombrePdfDeImagen(const QString &nombre, const QString &porDefecto)
{
    // Cuts at the last dot only: "foto.jpg" gives "foto.pdf" and "a.b.jpg" gives "a.b.pdf". From
    // ".png.png" the stem left is ".png", which is on the list below, so the default name is used.
    QString stem = nombre;
    const qsizetype punto = stem.lastIndexOf(QLatin1Char('.'));
    if (punto >= 0)
        stem = stem.left(punto);
    static const QStringList soloExtension = {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                              QStringLiteral(".webp"), QStringLiteral(".pdf")};
    if (stem.trimmed().isEmpty() || soloExtension.contains(stem.toLower()))
        stem = porDefecto;
    return stem + QStringLiteral(".pdf");
}

// An attached guide as the PDF its stage keeps: a PDF as picked (its path kept
// for the preview), an image as one A4 page named after it.
struct WfGuiaAdjunta
{
    QByteArray bytes;
    QString nombre;
    std::optional<QString> path;
};

// A failed conversion throws the text the flows show, as describeException words it.
QCoro::Task<WfGuiaAdjunta> wfGuiaComoPdf(LocalPickedFile picked, QString porDefecto)
{
    const QString nombre = picked.name.trimmed();
    if (wfEsPdfAdjunto(nombre, picked.bytes)) {
        // An empty path counts as no path, so the preview does not try to open one.
        const std::optional<QString> path =
            picked.path && !picked.path->isEmpty() ? picked.path : std::optional<QString>();
        co_return WfGuiaAdjunta{picked.bytes, nombre.isEmpty() ? porDefecto + QStringLiteral(".pdf") : nombre, path};
    }
    QByteArray pdf;
    try {
        // The picked file and the default name are taken by value, so they stay in this
        // coroutine's frame while the conversion runs.
        QCoro::Task<QByteArray> converting = imageToA4Pdf(picked.bytes);
        pdf = co_await std::move(converting);
    } catch (...) {
        const QString fallo = describeException(std::current_exception());
        throw std::runtime_error((QStringLiteral("No se pudo convertir la imagen a PDF: ") + fallo).toStdString());
    }
    // The path is dropped because it leads to the picked image, not to the PDF made from it; the
    // preview then has to use the bytes.
    co_return WfGuiaAdjunta{pdf, wfNombrePdfDeImagen(nombre, porDefecto), std::nullopt};
}

bool wfMismoPreview(const std::optional<InlineFilePreview> &a, const std::optional<InlineFilePreview> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    // The sharing test comes first because it is cheap: copies of one QByteArray usually point at
    // the same data, which spares comparing a whole file at each rebuild.
    return a->fileName == b->fileName && a->path == b->path
           && (a->bytes.isSharedWith(b->bytes) || a->bytes == b->bytes);
}

// QJsonObject keeps its keys sorted, so equal objects give equal bytes whatever order they were
// filled in. The panel and summary keys depend on that.
QByteArray wfJson(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The panel's "after confirm": the floating preview goes, then the confirmation closes.
QCoro::Task<void> wfInlineConfirmado(QPointer<ServicioSheet> sheet)
{
    InlineConfirmPanel::dismissTicketFloatOverlay();
    if (sheet)
        sheet->clearInlineConfirm();
    co_return;
}

} // namespace

// ---- Picking ----

QCoro::Task<std::optional<ServicioSheet::TicketArchivoElegido>> ServicioSheet::pickTicketArchivoBytes()
{
    // Gives none when the user cancels, when picking fails and when the sheet goes away meanwhile;
    // callers treat these cases alike.
    const AliveGuard alive(this);
    const QPointer<ServicioSheet> self(this);
    auto onError = [self](const QString &m) {
        if (self)
            self->setError(m);
    };
    std::optional<LocalPickedFile> picked = co_await pickServicioDocumento(this, onError, false);
    if (!alive || !picked)
        co_return std::nullopt;
    std::optional<QString> path = picked->path;
    // From here on a path is either usable text or none, never an empty string.
    if (path && path->isEmpty())
        path.reset();
    co_return TicketArchivoElegido{picked->bytes, picked->name, path};
}

// ---- Shipper's guide ----

QCoro::Task<void> ServicioSheet::autoRemitente()
{
    // Picks a shipper's guide and starts its extraction. This part touches only flow flags and the
    // error; form fields and caches wait for proponerRemitente.
    if (m_form->guardando())
        co_return;
    const AliveGuard alive(this);
    const QPointer<ServicioSheet> self(this);
    auto onError = [self](const QString &m) {
        if (self)
            self->setError(m);
    };
    const std::optional<LocalPickedFile> picked = co_await pickServicioDocumento(this, onError, true);
    if (!alive)
        co_return;
    InlineConfirmPanel::dismissTicketFloatOverlay();
    // The busy mark is tested again because another operation may have started while the picker
    // was open.
    if (!picked || m_form->guardando())
        co_return;
    const QByteArray bytes = picked->bytes;
    const QString nombre = picked->name;
    const std::optional<QString> path = picked->path && !picked->path->isEmpty() ? picked->path : std::nullopt;

    // Set only once there is a file, so cancelling the picker leaves the stage in its former flow.
    m_remitenteFlujo = kAutomatico;
    m_modoRemitente = kAutomatico;
    m_remitenteSoloAdjunto = false;
    m_error.reset();
    const OperationOptions options = opcionesFlujo([this](const QString &text) {
        qDebug().noquote() << "[preview_remitente] error:" << text;
        m_error = text;
    });
    // The callable owns copies of the file data, since the operation runs across waits.
    std::function<QCoro::Task<void>()> work = [this, bytes, nombre, path] {
        return proponerRemitente(bytes, nombre, path);
    };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// The service id may be none here: a shipper's guide can be read before the service exists, so
// none is created for it.
QCoro::Task<void> ServicioSheet::proponerRemitente(QByteArray bytes, QString nombre, std::optional<QString> path)
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> proposing = m_servicios.autoProposeRemitente(bytes, nombre, m_form->idServicio());
    const QJsonObject answer = co_await std::move(proposing);
    if (!alive)
        co_return;
    qDebug().noquote() << "[preview_remitente] propuesta recibida para" << nombre;
    // The answer's own refusal comes first, and the checks below run only without one. The
    // extracted map is parsed either way; toObject gives an empty object when the key is missing.
    std::optional<QString> error = wfRechazoRemitente(answer);
    const QJsonObject map = answer.value(QLatin1String("extracted_remitente")).toObject();
    const GuiaExtracted guia = GuiaExtracted::fromJson(map);
    if (!error) {
        const WfRevision revision = wfRevisarRemitente(map, guia, m_servicios.items(), m_form->idServicio());
        // Shown before the error is looked at, so the user sees the warnings even for a refused
        // guide.
        for (const QString &aviso : revision.avisos)
            MirethFeedback::warning(aviso);
        error = revision.error;
    }
    // The check against the service's client runs last, on a guide already known to be of the
    // right kind and not registered elsewhere.
    if (!error)
        error = errorGuiaRemitenteClienteServicio(map, guia);
    // A refusal is not a failure of the operation: it shows its message and returns normally, so
    // the failure callback does not run.
    if (error) {
        MirethFeedback::error(*error);
        co_return;
    }
    const QJsonValue idAnswer = answer.value(QLatin1String("id_servicio"));
    // First write to the stage's cache. These three members are filled together because
    // useCachedGuiaRemitente needs all of them.
    m_remitenteExtraido = guia;
    m_remitenteArchivoBytes = bytes;
    m_remitenteArchivoNombre = nombre;
    applyAutofillFromGuia(true, false, guia);
    // The answer's id is adopted only when the form has none, so a service already open is not
    // swapped for another. JSON carries numbers as doubles, hence the cast.
    if (idAnswer.isDouble() && !m_form->idServicio())
        m_form->setIdServicio(qint64(idAnswer.toDouble()));
    rebuild();
    // Awaited before the panel opens, so the rates that go with this proposal have been asked for
    // by then; the guard is tested again after it.
    co_await ensureFletesForGuiaProposal(answer);
    if (!alive)
        co_return;
    setupInlineConfirm(ServicioSheetAutofill::mapExtraidosFromGuia(guia), InlineFilePreview{nombre, bytes, path}, guia,
                       InlineConfirmMode::remitente);
}

// Attaches a shipper's guide without reading it. Only the conversion to PDF runs as an operation;
// the cache and the panel follow once it has succeeded.
QCoro::Task<void> ServicioSheet::adjuntarGuiaRemitenteSinOcr()
{
    if (m_form->guardando())
        co_return;
    const AliveGuard alive(this);
    const QPointer<ServicioSheet> self(this);
    auto onError = [self](const QString &m) {
        if (self)
            self->setError(m);
    };
    const std::optional<LocalPickedFile> picked = co_await pickServicioDocumento(this, onError, false);
    if (!alive)
        co_return;
    InlineConfirmPanel::dismissTicketFloatOverlay();
    if (!picked || m_form->guardando())
        co_return;
    m_remitenteFlujo = kAutomatico;
    m_modoRemitente = kAutomatico;
    // Raised before the conversion and lowered by the failure callback, so a picture that cannot
    // be converted does not leave the stage marked as attached only.
    m_remitenteSoloAdjunto = true;
    m_error.reset();
    OperationOptions options = opcionesFlujo([this](const QString &text) {
        m_remitenteSoloAdjunto = false;
        m_error = text;
    });
    // Busy only while an image becomes a PDF.
    if (wfEsPdfAdjunto(picked->name.trimmed(), picked->bytes))
        options.busy = {};
    // The file is copied into the callable because the conversion outlasts this statement.
    std::function<QCoro::Task<WfGuiaAdjunta>()> work = [file = *picked] {
        return wfGuiaComoPdf(file, QStringLiteral("guia_remitente"));
    };
    QCoro::Task<OperationOutcome<WfGuiaAdjunta>> converting = runOperation<WfGuiaAdjunta>(alive, options, work);
    const OperationOutcome<WfGuiaAdjunta> adjunta = co_await std::move(converting);
    // Without a converted file the cache stays as it was and no panel opens.
    if (!adjunta.done())
        co_return;
    const auto &[bytes, kept, path] = *adjunta.value;
    // An empty guide and not none: the confirmation needs a guide to open, and here the user types
    // the data.
    m_remitenteExtraido = GuiaExtracted();
    m_remitenteArchivoBytes = bytes;
    m_remitenteArchivoNombre = kept;
    rebuild();
    // The client's rates are loaded ahead of the panel when a client is chosen. A failure here
    // does not stop the attachment.
    if (FletesController *fletes = m_deps.fletes; m_form->idCliente() && fletes) {
        try {
            co_await fletes->ensureForCliente(*m_form->idCliente());
        } catch (...) {
            // The rates register swallows its own errors; a cancelled wait ends here.
        }
        if (!alive)
            co_return;
    }
    setupInlineConfirm(QJsonObject(), InlineFilePreview{kept, bytes, path}, GuiaExtracted(),
                       InlineConfirmMode::remitente);
}

QCoro::Task<void> ServicioSheet::useCachedGuiaRemitente()
{
    // Reopens the confirmation from the cache without picking or extracting again. It needs the
    // guide, the bytes and the name together, and does nothing if one is missing.
    if (!m_remitenteExtraido || !m_remitenteArchivoBytes || !m_remitenteArchivoNombre)
        co_return;
    m_remitenteSoloAdjunto = false;
    const GuiaExtracted guia = *m_remitenteExtraido;
    // The cache keeps no path, so the preview works from the bytes alone.
    setupInlineConfirm(ServicioSheetAutofill::mapExtraidosFromGuia(guia),
                       InlineFilePreview{*m_remitenteArchivoNombre, QByteArray(*m_remitenteArchivoBytes), std::nullopt},
                       guia, InlineConfirmMode::remitente);
}

// ---- Carrier's guide ----

namespace {

// Complete means a shipper's number that is not blank and a state that reads "completo" in any
// letter case. The result is the message to show, or none when the flow may go on.
std::optional<QString> wfPrerrequisitoRemitente(const ServicioSheet &s)
{
    if (s.numeroGuiaRemisionCtrl().text().trimmed().isEmpty()
        || s.estadoRemitente().trimmed().toLower() != QLatin1String("completo"))
        return QStringLiteral("Completa Guía Remitente (Documento/Virtual) primero.");
    return std::nullopt;
}

// The shipper's guide is tested before the rate, so the user hears first about the earlier stage.
std::optional<QString> wfPrerrequisitosTransportista(const ServicioSheet &s)
{
    if (std::optional<QString> m = wfPrerrequisitoRemitente(s))
        return m;
    if (!s.idFlete())
        return QStringLiteral("Selecciona Flete antes de continuar con Transportista.");
    return std::nullopt;
}

} // namespace

QCoro::Task<void> ServicioSheet::autoTransportista()
{
    if (m_form->guardando())
        co_return;
    // Tested before the picker opens, so nobody chooses a file that would then be turned down.
    if (const std::optional<QString> m = wfPrerrequisitosTransportista(*this)) {
        MirethFeedback::error(*m);
        co_return;
    }
    const AliveGuard alive(this);
    const QPointer<ServicioSheet> self(this);
    auto onError = [self](const QString &m) {
        if (self)
            self->setError(m);
    };
    const std::optional<LocalPickedFile> picked = co_await pickServicioDocumento(this, onError, true);
    // One test after the picker covers a closed sheet, a cancelled choice and an operation begun
    // meanwhile; the flow and mode are still unchanged at that point.
    if (!alive || !picked || m_form->guardando())
        co_return;
    const QByteArray bytes = picked->bytes;
    const QString nombre = picked->name;
    const std::optional<QString> path = picked->path && !picked->path->isEmpty() ? picked->path : std::nullopt;
    m_transportistaFlujo = kAutomatico;
    m_modoTransportista = kAutomatico;
    m_transportistaSoloAdjunto = false;
    m_error.reset();
    const OperationOptions options = opcionesFlujo([this](const QString &text) {
        qDebug().noquote() << "[preview_transportista] error:" << text;
        m_error = text;
    });
    std::function<QCoro::Task<void>()> work = [this, bytes, nombre, path] {
        return proponerTransportista(bytes, nombre, path);
    };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// Runs as the operation's work: creation of the service, extraction, checks, cache and panel, in
// that order. Unlike the shipper's flow, it does not send the file without a service.
QCoro::Task<void> ServicioSheet::proponerTransportista(QByteArray bytes, QString nombre, std::optional<QString> path)
{
    const AliveGuard alive(this);
    // Inside the operation: busy while the service is created, so a second press cannot create a second one.
    if (!m_form->idServicio()) {
        QCoro::Task<qint64> creating = ensureServiceExists();
        // The returned id is not needed: the next request reads it from the form.
        co_await std::move(creating);
        if (!alive)
            co_return;
    }
    QCoro::Task<QJsonObject> proposing = m_servicios.autoProposeTransportista(bytes, nombre, m_form->idServicio());
    const QJsonObject answer = co_await std::move(proposing);
    if (!alive)
        co_return;
    qDebug().noquote() << "[preview_transportista] propuesta recibida para" << nombre;
    const QJsonObject map = answer.value(QLatin1String("extracted_transportista")).toObject();
    const GuiaExtracted guia = GuiaExtracted::fromJson(map);
    // As with the shipper's guide, the answer's own refusal wins and the document checks run only
    // without one.
    std::optional<QString> error = wfRechazoTransportista(answer);
    // The shipper's number is read from the form now, after the waits, so the reference is
    // compared with what the sheet currently holds.
    if (!error)
        error = wfRevisarTransportista(map, guia, m_form->numeroGuiaRemision().text(), m_servicios.items(), m_form->idServicio());
    if (error) {
        MirethFeedback::error(*error);
        co_return;
    }
    // Past all checks. A refused guide returned above, so the previous file and guide of this
    // stage are replaced only by an accepted one.
    m_transportistaExtraido = guia;
    m_transportistaArchivoBytes = bytes;
    m_transportistaArchivoNombre = nombre;
    // The two flags are the reverse of the shipper's call: this guide fills the carrier's side.
    applyAutofillFromGuia(false, true, guia);
    rebuild();
    co_await ensureFletesForGuiaProposal(answer);
    if (!alive)
        co_return;
    // The panel gets the extracted map as it came, whereas the shipper's panel gets one rebuilt
    // from the parsed guide.
    setupInlineConfirm(map, InlineFilePreview{nombre, bytes, path}, guia, InlineConfirmMode::transportista);
}

// Attaches a carrier's guide without extraction. Unlike the shipper's version, the whole of
// adjuntarTransportista runs inside the operation, because it may also create the service.
QCoro::Task<void> ServicioSheet::adjuntarGuiaTransportistaSinOcr()
{
    if (m_form->guardando())
        co_return;
    if (const std::optional<QString> m = wfPrerrequisitosTransportista(*this)) {
        MirethFeedback::error(*m);
        co_return;
    }
    const AliveGuard alive(this);
    const QPointer<ServicioSheet> self(this);
    auto onError = [self](const QString &m) {
        if (self)
            self->setError(m);
    };
    const std::optional<LocalPickedFile> picked = co_await pickServicioDocumento(this, onError, false);
    if (!alive || !picked || m_form->guardando())
        co_return;
    m_transportistaFlujo = kAutomatico;
    m_modoTransportista = kAutomatico;
    m_transportistaSoloAdjunto = true;
    m_error.reset();
    const OperationOptions options = opcionesFlujo([this](const QString &text) {
        // Undoes the flag raised above when the conversion or the creation of the service fails.
        m_transportistaSoloAdjunto = false;
        m_error = text;
    });
    std::function<QCoro::Task<void>()> work = [this, file = *picked] { return adjuntarTransportista(file); };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

QCoro::Task<void> ServicioSheet::adjuntarTransportista(LocalPickedFile picked)
{
    const AliveGuard alive(this);
    // The conversion comes before the creation of the service, so an unreadable picture does not
    // leave a new service behind.
    QCoro::Task<WfGuiaAdjunta> converting = wfGuiaComoPdf(std::move(picked), QStringLiteral("guia_transportista"));
    const WfGuiaAdjunta adjunta = co_await std::move(converting);
    if (!alive)
        co_return;
    const auto &[bytes, kept, path] = adjunta;
    // A failed creation ends the flow here with its message, never half done.
    if (!m_form->idServicio()) {
        QCoro::Task<qint64> creating = ensureServiceExists();
        co_await std::move(creating);
        if (!alive)
            co_return;
    }
    // Written only after both steps that can fail, so an earlier guide in the cache survives a
    // failed attempt.
    m_transportistaExtraido = GuiaExtracted();
    m_transportistaArchivoBytes = bytes;
    m_transportistaArchivoNombre = kept;
    // Lowered before the panel opens: the operation's end then has nothing left to do.
    setGuardando(false);
    setupInlineConfirm(QJsonObject(), InlineFilePreview{kept, bytes, path}, GuiaExtracted(),
                       InlineConfirmMode::transportista);
}

// ---- Weight ticket ----

QCoro::Task<std::optional<ServicioSheet::TicketElegidoPreparado>> ServicioSheet::elegirTicketPreparado()
{
    // The common start of both ticket flows: checks, picker and preparation. None means stop, and
    // any message has been given by then, so callers just return.
    if (m_form->guardando())
        co_return std::nullopt;
    // Only the shipper's guide is required; a rate is not asked for here, unlike in the carrier's
    // flows.
    if (const std::optional<QString> m = wfPrerrequisitoRemitente(*this)) {
        MirethFeedback::error(*m);
        co_return std::nullopt;
    }
    const AliveGuard alive(this);
    std::optional<TicketArchivoElegido> elegido = co_await pickTicketArchivoBytes();
    if (!alive || !elegido)
        co_return std::nullopt;
    QCoro::Task<std::optional<TicketDocumentoPreparado>> preparing =
        prepararTicketDocumentoPostSeleccion(elegido->bytes, elegido->filename, elegido->path);
    const std::optional<TicketDocumentoPreparado> preparado = co_await std::move(preparing);
    // A prepared document without bytes counts as no document, since there would be nothing to
    // preview or save.
    if (!alive || !preparado || preparado->bytes.isEmpty() || m_form->guardando())
        co_return std::nullopt;
    // Both the picked file and the prepared one are returned, because autoTicketAdjunto may have
    // to upload the first while the sheet keeps the second.
    co_return TicketElegidoPreparado{std::move(*elegido), *preparado};
}

QCoro::Task<void> ServicioSheet::autoTicketAdjunto()
{
    QCoro::Task<std::optional<TicketElegidoPreparado>> choosing = elegirTicketPreparado();
    const std::optional<TicketElegidoPreparado> ticket = co_await std::move(choosing);
    if (!ticket)
        co_return;
    const auto &[elegido, preparado] = *ticket;
    QByteArray subida;
    QString subidaNombre;
    // Chooses what is sent for reading, which can differ from what the stage keeps. Bytes prepared
    // for extraction win and go under the picked name. Otherwise a file that is not an image goes
    // as prepared, and an image goes as picked, under the prepared name.
    if (preparado.ocrBytes) {
        subida = *preparado.ocrBytes;
        subidaNombre = elegido.filename;
    } else if (classifyLocalDocument(elegido.bytes, elegido.filename) != LocalDocumentKind::image) {
        subida = preparado.bytes;
        subidaNombre = preparado.filename;
    } else {
        subida = elegido.bytes;
        subidaNombre = preparado.filename;
    }
    co_await proponerTicket(preparado, subida, subidaNombre);
}

// Receives the document to keep and the bytes to upload apart; the manual fallback needs only the
// first.
QCoro::Task<void> ServicioSheet::proponerTicket(TicketDocumentoPreparado preparado, QByteArray subida,
                                                QString subidaNombre)
{
    const AliveGuard alive(this);
    m_ticketFlujo = kAutomatico;
    m_modoTicket = kAutomatico;
    m_ticketSoloAdjunto = false;
    m_error.reset();
    // A failed or late extraction is no error: the user types the ticket's data in the same panel.
    const OperationOptions options = opcionesFlujo([this, preparado](const QString &text) {
        qDebug().noquote() << "[preview_ticket] error:" << text;
        // Opens the panel on the kept document, so a ticket that could not be read needs no second
        // pick.
        abrirTicketManual(preparado);
    });
    std::function<QCoro::Task<void>()> work = [this, preparado, subida, subidaNombre] {
        return leerPropuestaTicket(preparado, subida, subidaNombre);
    };
    QCoro::Task<OperationOutcome<void>> running = runOperation<void>(alive, options, work);
    co_await std::move(running);
}

// Brings the answer into one normal form in `n`, fills the form from it and opens the panel with
// the same `n`, so form and panel start from the same values.
QCoro::Task<void> ServicioSheet::leerPropuestaTicket(TicketDocumentoPreparado preparado, QByteArray subida,
                                                     QString subidaNombre)
{
    const AliveGuard alive(this);
    QCoro::Task<QJsonObject> proposing = m_servicios.autoProposeTicketPeso(subida, subidaNombre, m_form->idServicio());
    const QJsonObject answer = co_await std::move(proposing);
    if (!alive)
        co_return;
    qDebug().noquote() << "[preview_ticket] propuesta recibida para" << subidaNombre;
    QJsonObject n = answer.value(QLatin1String("extracted_ticket")).toObject();
    const QJsonValue rawValue = answer.value(QLatin1String("extracted_ticket_raw"));
    // The raw reading is optional and serves only to fill gaps in `n`; a value that is not an
    // object counts as none.
    const std::optional<QJsonObject> raw = rawValue.isObject() ? std::optional(rawValue.toObject()) : std::nullopt;
    const QJsonValue unidadValue = n.value(QLatin1String("unidad_ticket"));
    // A missing or null unit means "TN", but one that is present and blank gives an empty `u`, and
    // then the form keeps its own unit.
    const QString u = unidadValue.isNull() || unidadValue.isUndefined() ? QStringLiteral("TN")
                                                                        : wfTextoDe(unidadValue).trimmed().toUpper();
    // Gross and tare come in kilograms, under the extraction's `_kg` keys or
    // as the raw entry and exit weights; the panel and the form hold them
    // in the form's unit, the one the ticket has once this is applied.
    const QString unidadForm = u.isEmpty() ? m_form->unidadTicket() : u;
    const std::pair<const char *, const char *> pesos[] = {{"peso_ingreso_kg", "peso_bruto_kg"},
                                                           {"peso_salida_kg", "peso_tara_kg"}};
    // Goes through gross and tare in turn. A normalised key is preferred, and the raw entry or
    // exit weight is used only when that key is absent: raw "peso_ingreso_kg" then ends up under
    // "peso_bruto_kg".
    for (const auto &[desde, hacia] : pesos) {
        const QString key = QLatin1String(hacia);
        if (n.contains(key)) {
            // An unreadable value stays as it came, for the user to see and mend.
            const QString enForm = servicio_peso::ticketOcrKgForForm(n.value(key), unidadForm);
            if (!enForm.isEmpty())
                n.insert(key, enForm);
        } else if (raw && raw->contains(QLatin1String(desde))) {
            n.insert(key, servicio_peso::ticketOcrKgForForm(raw->value(QLatin1String(desde)), unidadForm));
        }
    }
    // The ticket number also falls back to the raw reading, and is written into `n` so the panel
    // shows it as well.
    QString numero = wfTextoDe(n.value(QLatin1String("numero_ticket_peso"))).trimmed();
    if (numero.isEmpty() && raw) {
        numero = wfTextoDe(raw->value(QLatin1String("numero"))).trimmed();
        if (!numero.isEmpty())
            n.insert(QLatin1String("numero_ticket_peso"), numero);
    }
    // The guide is parsed from a small object with four keys, so nothing else of the answer gets
    // into it. A missing number goes in as null, not as an empty text.
    QJsonObject doc;
    doc.insert(QLatin1String("numero_ticket_peso"), numero.isEmpty() ? QJsonValue() : QJsonValue(numero));
    for (const char *key : {"peso_ticket", "unidad_ticket", "fecha_ticket_peso"})
        doc.insert(QLatin1String(key), n.value(QLatin1String(key)));
    const GuiaExtracted guia = GuiaExtracted::fromJson(doc);

    m_ticketExtraido = guia;
    m_ticketArchivoBytes = preparado.bytes;
    m_ticketArchivoNombre = preparado.filename;
    // An empty raw object is stored as none, so later code need only test for presence.
    m_ticketExtraidoRaw = raw && !raw->isEmpty() ? raw : std::nullopt;
    // Extraction fills blank fields only: a number the user has typed stays. The weights below
    // follow the same rule.
    if (!numero.isEmpty() && m_form->numeroTicket().text().trimmed().isEmpty())
        m_form->numeroTicket().setText(numero);
    const QString peso = wfTextoDe(n.value(QLatin1String("peso_ticket"))).trimmed();
    if (!peso.isEmpty() && m_form->pesoTicket().text().trimmed().isEmpty())
        m_form->pesoTicket().setText(peso);
    // The unit is overwritten, unlike the texts, because the gross and tare above have just been
    // converted to it.
    if (!u.isEmpty())
        m_form->setUnidadTicket(u);
    // Expects day, month and year split by slashes: "05/03/2024" becomes 5 March 2024.
    // "2024-03-05" gives a single part and is ignored.
    const QStringList partes = wfTextoDe(n.value(QLatin1String("fecha_ticket_peso"))).trimmed().split(QLatin1Char('/'));
    if (partes.size() == 3) {
        bool okD = false, okM = false, okY = false;
        const QDate fecha(partes[2].trimmed().toInt(&okY), partes[1].trimmed().toInt(&okM),
                          partes[0].trimmed().toInt(&okD));
        // Both tests are needed: the flags catch parts that are not numbers, and isValid catches
        // days that do not exist, such as "31/02/2024". The form's date then stays as it was.
        if (okD && okM && okY && fecha.isValid())
            setFechaTicket(fecha);
    }
    const std::pair<const char *, ServicioTextController *> trio[] = {{"peso_bruto_kg", &m_form->pesoBruto()},
                                                                      {"peso_tara_kg", &m_form->pesoTara()}};
    for (const auto &[key, ctrl] : trio) {
        const QString v = wfTextoDe(n.value(QLatin1String(key))).trimmed();
        if (!v.isEmpty() && ctrl->text().trimmed().isEmpty())
            ctrl->setText(v);
    }
    m_modoTicket = kAutomatico;
    // Without a complete set of weights in the extraction, the handler for the three weights runs
    // with no field named as the edited one. It must come after the fields are filled.
    if (!servicio_peso::ticketExtraTienePesoOcrCompleto(n))
        onPesoTrioFieldChanged(std::nullopt);
    setupInlineConfirm(n, InlineFilePreview{preparado.filename, preparado.bytes, preparado.path}, guia,
                       InlineConfirmMode::ticket);
}

// The way out when extraction fails: the same panel and the same cached document, with nothing
// filled in.
void ServicioSheet::abrirTicketManual(const TicketDocumentoPreparado &preparado)
{
    // Builds the guide from nulls and a default unit, so the only value it starts with is "TN".
    QJsonObject vacio;
    vacio.insert(QLatin1String("numero_ticket_peso"), QJsonValue());
    vacio.insert(QLatin1String("peso_ticket"), QJsonValue());
    vacio.insert(QLatin1String("unidad_ticket"), QStringLiteral("TN"));
    vacio.insert(QLatin1String("fecha_ticket_peso"), QJsonValue());
    const GuiaExtracted guia = GuiaExtracted::fromJson(vacio);
    // The failure text is cleared because the warning at the end tells the user what to do
    // instead.
    m_error.reset();
    m_ticketExtraido = guia;
    m_ticketArchivoBytes = preparado.bytes;
    m_ticketArchivoNombre = preparado.filename;
    m_modoTicket = kAutomatico;
    setupInlineConfirm(QJsonObject(), InlineFilePreview{preparado.filename, preparado.bytes, preparado.path}, guia,
                       InlineConfirmMode::ticket);
    MirethFeedback::warning(QStringLiteral("No se pudieron extraer datos del archivo. Ingresa los datos manualmente."));
}

// Keeps a ticket without reading it. The preparation has finished by the time anything is written,
// so no operation is needed here.
QCoro::Task<void> ServicioSheet::adjuntarTicketSinOcr()
{
    QCoro::Task<std::optional<TicketElegidoPreparado>> choosing = elegirTicketPreparado();
    const std::optional<TicketElegidoPreparado> ticket = co_await std::move(choosing);
    if (!ticket)
        co_return;
    const TicketDocumentoPreparado &preparado = ticket->second;
    m_ticketFlujo = kAutomatico;
    m_modoTicket = kAutomatico;
    m_ticketSoloAdjunto = true;
    m_error.reset();
    // The fields are emptied so that data typed or read for an earlier ticket is not confirmed
    // together with this file. The extraction flow does the opposite and keeps typed values.
    for (ServicioTextController *c : {&m_form->numeroTicket(), &m_form->pesoTicket(), &m_form->cantidadBolsas(), &m_form->pesoBruto(),
                                      &m_form->pesoTara()})
        c->setText(QString());
    m_form->setUnidadTicket(QStringLiteral("TN"));
    setFechaTicket(std::nullopt);
    m_ticketExtraido = GuiaExtracted();
    m_ticketArchivoBytes = preparado.bytes;
    m_ticketArchivoNombre = preparado.filename;
    // The raw reading belongs to the former document and must not go along with this one.
    m_ticketExtraidoRaw.reset();
    setupInlineConfirm(QJsonObject(), InlineFilePreview{preparado.filename, preparado.bytes, preparado.path},
                       GuiaExtracted(), InlineConfirmMode::ticket);
}

// ---- Inline confirmation ----

void ServicioSheet::setupInlineConfirm(std::optional<QJsonObject> extra, std::optional<InlineFilePreview> preview,
                                       GuiaExtracted guia, InlineConfirmMode mode)
{
    // A single set of members serves the three stages, so opening one confirmation replaces
    // whichever was open. All of them are set before the rebuild, which is when the panel is built
    // from them.
    m_inlineConfirmMode = mode;
    m_inlineConfirmGuia = std::move(guia);
    m_inlineConfirmExtra = std::move(extra);
    m_inlineConfirmPreview = std::move(preview);
    m_inlineConfirmActivo = true;
    // The preliminary view of the shipper's guide gives way to its confirmation.
    if (mode == InlineConfirmMode::remitente)
        m_mostrarGuiaPreliminarRemitente = false;
    rebuild();
}

// Used for cancelling and after confirming alike: both close the panel and forget the file, so
// confirmed data must have been saved before this runs.
void ServicioSheet::clearInlineConfirm()
{
    InlineConfirmPanel::dismissTicketFloatOverlay();
    popInlinePreviewDialogIfOpen();
    // Copied before the reset, since it decides below which stage's cache is dropped. The caches
    // of the other two stages stay.
    const std::optional<InlineConfirmMode> mode = m_inlineConfirmMode;
    m_inlineConfirmMode.reset();
    m_inlineConfirmGuia.reset();
    m_inlineConfirmExtra.reset();
    m_inlineConfirmPreview.reset();
    m_inlineConfirmActivo = false;
    if (mode == InlineConfirmMode::remitente) {
        m_remitenteExtraido.reset();
        m_remitenteArchivoBytes.reset();
        m_remitenteArchivoNombre.reset();
        m_remitenteSoloAdjunto = false;
    } else if (mode == InlineConfirmMode::transportista) {
        m_transportistaExtraido.reset();
        m_transportistaArchivoBytes.reset();
        m_transportistaArchivoNombre.reset();
        m_transportistaSoloAdjunto = false;
    } else if (mode == InlineConfirmMode::ticket) {
        m_ticketExtraido.reset();
        m_ticketArchivoBytes.reset();
        m_ticketArchivoNombre.reset();
        m_ticketExtraidoRaw.reset();
        m_ticketSoloAdjunto = false;
    }
    // Comes last so that the redraw finds the confirmation and the cache already empty.
    terminarFlujo();
}

InlineConfirmPanel *ServicioSheet::buildInlineRemitentePanel(QWidget *host)
{
    return placeInlineConfirmPanel(host, InlineConfirmMode::remitente);
}

InlineConfirmPanel *ServicioSheet::buildInlineTransportistaPanel(QWidget *host)
{
    return placeInlineConfirmPanel(host, InlineConfirmMode::transportista);
}

InlineConfirmPanel *ServicioSheet::buildInlineTicketPanel(QWidget *host)
{
    return placeInlineConfirmPanel(host, InlineConfirmMode::ticket);
}

// Brings the panel of one host in line with the confirmation state: removes it, refreshes it or
// builds it. Returns the panel in place, or null when this stage has none open, so it can be
// called at each rebuild.
InlineConfirmPanel *ServicioSheet::placeInlineConfirmPanel(QWidget *host, InlineConfirmMode mode)
{
    if (!host)
        return nullptr;
    // The stage must match too: the other hosts see the same state and must not show this panel.
    const bool abierto = m_inlineConfirmActivo && m_inlineConfirmMode == mode && m_inlineConfirmGuia;
    // Only a panel that already sits in this host counts. One in another host is neither refreshed
    // nor removed by a host whose stage is closed.
    InlineConfirmPanel *actual = m_inlinePanel && m_inlinePanel->parentWidget() == host ? m_inlinePanel.data() : nullptr;
    if (!abierto) {
        if (actual) {
            // Later, not now: the panel may be inside its own button's click.
            actual->hide();
            actual->deleteLater();
            m_inlinePanel.clear();
        }
        return nullptr;
    }
    // A host outside the sheet (a tab still being made) gets its panel on the next rebuild.
    bool dentro = false;
    // Walks up the parents, since the host may be nested at any depth; the loop ends at the sheet
    // or at a widget without a parent.
    for (QWidget *w = host; w; w = w->parentWidget())
        if (w == this) {
            dentro = true;
            break;
        }
    if (!dentro)
        return nullptr;

    // Without a map of its own, a guide's panel falls back to the values of its parsed guide. The
    // ticket's stays empty.
    QJsonObject extra;
    if (m_inlineConfirmExtra)
        extra = *m_inlineConfirmExtra;
    else if (mode != InlineConfirmMode::ticket)
        extra = ServicioSheetAutofill::mapExtraidosFromGuia(*m_inlineConfirmGuia);
    // Says what the panel was built from: stage, map and guide. The preview is left out, because a
    // changed file is put into the existing panel below and does not cost the user a new one with
    // lost edits.
    const QByteArray key = QByteArray::number(int(mode)) + '|' + wfJson(extra) + '|'
                           + wfJson(ServicioSheetAutofill::mapExtraidosFromGuia(*m_inlineConfirmGuia));
    if (actual && m_inlinePanelKey == key) {
        // The panel reads the sheet's state (selections, ticket date, bags) as a
        // child does on its parent's rebuild; its form must not rebuild the sheet in turn.
        if (!m_inlinePanelRefrescando) {
            m_inlinePanelRefrescando = true;
            if (!wfMismoPreview(actual->filePreview(), m_inlineConfirmPreview))
                actual->setFilePreview(m_inlineConfirmPreview);
            else
                actual->rebuild();
            m_inlinePanelRefrescando = false;
        }
        return actual;
    }
    // The contents or the host changed, so the old panel goes wherever it was. At most one panel
    // is live at a time.
    if (m_inlinePanel) {
        m_inlinePanel->hide();
        m_inlinePanel->deleteLater();
        m_inlinePanel.clear();
    }
    // The panel's callbacks may run after the sheet is gone, so they hold a pointer that turns
    // null and not `this`.
    const QPointer<ServicioSheet> self(this);
    auto onCancel = [self] {
        if (self)
            self->clearInlineConfirm();
    };
    auto onConfirmed = [self] { return wfInlineConfirmado(self); };
    auto *panel = new InlineConfirmPanel(mode, *m_inlineConfirmGuia, extra, m_inlineConfirmPreview, onCancel,
                                         onConfirmed, host);
    if (host->layout())
        host->layout()->addWidget(panel);
    // Comes after the panel is in the host's layout and before it is shown, so it first appears
    // with its form in place.
    installInlineConfirmForm(*panel);
    panel->show();
    m_inlinePanel = panel;
    // Stored together with the panel: a key without its panel would make the next rebuild compare
    // against the wrong contents.
    m_inlinePanelKey = key;
    qDebug().noquote() << "[InlineConfirmPanel] abierto" << inlineConfirmModeText(mode);
    return panel;
}

// The shared base for operations on this sheet. Callers may replace single callbacks afterwards,
// but one that replaces `busy` must call setGuardando itself or the sheet will not show as busy.
OperationOptions ServicioSheet::opcionesFlujo(std::function<void(const QString &)> mostrar)
{
    OperationOptions options;
    // setGuardando rebuilds, so the banner then shows what `mostrar` left in m_error.
    options.busy = [this](bool on) { setGuardando(on); };
    options.words = [](const std::exception_ptr &error) { return describeException(error); };
    options.showFailure = std::move(mostrar);
    return options;
}

// For actions whose failure goes to a notice and not to the sheet's error; m_error stays as it
// was. The prefix says which action failed.
OperationOptions ServicioSheet::opcionesAviso(QString prefijo)
{
    OperationOptions options = opcionesFlujo([](const QString &text) { MirethFeedback::error(text); });
    options.words = [prefijo](const std::exception_ptr &error) { return prefijo + describeException(error); };
    return options;
}

void ServicioSheet::terminarFlujo()
{
    // Lowering the busy mark already rebuilds, so the plain rebuild is for the idle case and the
    // sheet is drawn just once either way.
    if (m_form->guardando())
        setGuardando(false);
    else
        rebuild();
}

// Null when no panel is open or when Qt has already destroyed it.
InlineConfirmPanel *ServicioSheet::inlineConfirmPanel() const
{
    return m_inlinePanel.data();
}

// Keeps one summary of the extracted data in the host. It works like the confirmation panel: a key
// tells whether the widget still matches, and only a change builds a new one.
void ServicioSheet::placeExtractionSummary(QWidget *host, const QString &title, const std::optional<QString> &fileName,
                                           const std::optional<GuiaExtracted> &guia)
{
    if (!host)
        return;
    // Direct children only, so a summary nested in another widget inside the host is not mistaken
    // for this one.
    InlineExtractionSummary *actual = host->findChild<InlineExtractionSummary *>(QString(), Qt::FindDirectChildrenOnly);
    if (!fileName || !guia) {
        if (actual) {
            actual->hide();
            actual->deleteLater();
        }
        // The key goes together with the widget, leaving no trace of contents that are no longer
        // shown.
        host->setProperty("extraccionKey", QVariant());
        return;
    }
    const QJsonObject map = ServicioSheetAutofill::mapExtraidosFromGuia(*guia);
    const QByteArray key = fileName->toUtf8() + '|' + wfJson(map);
    // Both tests are needed: an equal key without a widget must still build one, and an old widget
    // with another key must be replaced.
    if (actual && host->property("extraccionKey").toByteArray() == key)
        return;
    if (actual) {
        actual->hide();
        actual->deleteLater();
    }
    auto *summary = new InlineExtractionSummary(title, *fileName, map, host);
    if (host->layout())
        host->layout()->addWidget(summary);
    // Stored on the host and not on the sheet, so each host remembers its own contents.
    host->setProperty("extraccionKey", key);
}
