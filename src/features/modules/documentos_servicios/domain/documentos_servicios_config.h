#pragma once

#include "features/modules/documentos_servicios/models/expediente_documental.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The document rules every view of the dossiers applies, so the screen, the
// cards, the detail view and the bulk PDF show the same documents in the
// same order. Pure functions.
class DocumentosServiciosConfig
{
public:
    struct Bloque
    {
        QString clave;
        QString etiqueta;
        QList<QPair<QString, QString>> hijos; // child key, label
    };
    using EcoKey = std::optional<QString>;

    // A block or type the selection does not hold.
    static constexpr int kRangoAusente = 999;

    static const QList<Bloque> &bloques();
    // The eleven keys of the default selection, in order.
    static const QStringList &seleccionPorDefecto();
    // The six block keys and the five child keys.
    static bool claveValida(const QString &clave);

    static QString docKey(const DocumentoExpediente &d);
    static QList<DocumentoExpediente> filtrarDocumentos(const QList<DocumentoExpediente> &documentos,
                                                        const QSet<QString> &activos);
    static QList<DocumentoExpediente> ordenarPorConfig(const QList<DocumentoExpediente> &documentos,
                                                       const QStringList &activos);
    static bool docPasaFiltroEcoKpi(const DocumentoExpediente &d, const EcoKey &especifica, const EcoKey &generica,
                                    const EcoKey &grupo);
    static QList<DocumentoExpediente> docsVisiblesEnPantalla(const QList<DocumentoExpediente> &documentos,
                                                             const QStringList &activos, const EcoKey &especifica,
                                                             const EcoKey &generica, const EcoKey &grupo);
    static qint64 conteoVisible(const ConteoBloquesExpediente &conteos, const QSet<QString> &activos);
    static ConteoBloquesExpediente conteosDesdeDocumentos(const QList<DocumentoExpediente> &documentos);
    static bool bloqueVisible(const QString &clave, const QSet<QString> &activos);
    static QStringList gruposOrdenados(const QStringList &claves);
    // One identity per file: the same voucher paying several expenses, or
    // attached to several services, has one. Documents without any id are
    // told apart by service as well as by name (`idServicio`), so two
    // services' files that only share a name stay two.
    static QString archivoIdentidad(const DocumentoExpediente &d, std::optional<qint64> idServicio = std::nullopt);
    static QList<DocumentoExpediente> deduplicarPorArchivo(const QList<DocumentoExpediente> &documentos,
                                                           std::optional<qint64> idServicio = std::nullopt);
    // The same over the documents of several dossiers, each with its service.
    static QList<QPair<qint64, DocumentoExpediente>>
    deduplicarPorArchivo(const QList<QPair<qint64, DocumentoExpediente>> &documentos);
    static QStringList normalizarSeleccion(const QStringList &claves);
    static QStringList listDistinct(const QStringList &textos);
};
