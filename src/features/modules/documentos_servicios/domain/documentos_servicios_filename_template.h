#pragma once

#include "features/modules/documentos_servicios/models/expediente_documental.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

struct DocumentosServiciosFilenameVariable
{
    QString token;
    QString label;
    QString sample; // shown by the preview only
};

// The file-name template of the dossier PDFs: tokens "{name}" (word
// characters) replaced by the dossier's and the document's values. Pure
// functions.
class DocumentosServiciosFilenameTemplate
{
public:
    using Contexto = QHash<QString, QString>;
    static inline const QString kPorDefecto = QStringLiteral("{codigo}");

    static const QList<DocumentosServiciosFilenameVariable> &variables();

    static QString normalizarPlantilla(const QString &plantilla);
    static Contexto contexto(const DocumentoExpediente &documento, const std::optional<QString> &empresa,
                             const ExpedienteServicioResumen &expediente);
    // Every token replaced by its value; one the map lacks becomes empty.
    static QString render(const QString &plantilla, const Contexto &contexto);
    static QString sinExtension(const QString &nombre);
    static QString sanitizarStem(const QString &texto);
    static QString buildFilename(const DocumentoExpediente &documento, const std::optional<QString> &empresa,
                                 const QString &nombreBase, const ExpedienteServicioResumen &expediente,
                                 const QString &plantilla);
    static QString extraerNumeroFactura(const DocumentoExpediente &documento);
    static QString extraerNumeroFacturaDeDocs(const QList<DocumentoExpediente> &documentos);
    static std::optional<DocumentoExpediente> docPreferidoParaPreview(const QList<DocumentoExpediente> &documentos);
    static Contexto previewContexto(const std::optional<DocumentoExpediente> &documento,
                                    const QList<DocumentoExpediente> &documentos, const std::optional<QString> &empresa,
                                    const std::optional<ExpedienteServicioResumen> &expediente);
    // Tokens with a value take it, variables without one their sample, and
    // a token that is no variable stays as written, so the user sees it.
    static QString renderPreview(const QString &plantilla, const Contexto &contexto);
    static QString previewFilename(const QString &plantilla, const Contexto &contexto);
};
