#pragma once

#include "features/modules/documentos_servicios/domain/documentos_servicios_filename_template.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

// What the configuration dialog answers with "Guardar".
struct DocumentosServiciosConfigResult
{
    QStringList bloquesActivos;
    bool pdfConCabecera = false;
    bool pdfConNombreDocumento = false;
    QString plantillaNombre;
};

// One level of a dossier as the dialog offers it.
struct DocumentosNivelConfig
{
    QString clave;
    QString titulo;
    QList<QPair<QString, QString>> campos; // field key, label
    bool fijo = false;                     // cannot be deactivated
    QString textoActivar;                  // the activation tile's text, when not the title
    QString tituloActivar() const { return textoActivar.isEmpty() ? titulo : textoActivar; }
};

// The state of the dossier configuration dialog, without widgets: the
// ordered active keys, the two coupled header switches, the file-name
// template with its selection and the preview values. The view binds to it
// and follows `changed()`; nothing is stored until the caller takes the result.
class DocumentosServiciosConfigForm : public QObject
{
    Q_OBJECT
public:
    enum class Segmento { documentos, pdf };

    DocumentosServiciosConfigForm(bool pdfConCabecera, bool pdfConNombreDocumento, const QString &plantillaNombre,
                                  DocumentosServiciosFilenameTemplate::Contexto contextoPreview,
                                  const QStringList &bloquesActivos, QObject *parent = nullptr);

    static const QList<DocumentosNivelConfig> &niveles();
    static const DocumentosNivelConfig *nivelDe(const QString &clave);
    static QString grupoDe(const QString &clave);

    const QStringList &seleccion() const { return m_seleccion; }
    QStringList gruposOrdenados() const;
    QList<QPair<QString, QString>> camposActivosOrdenados(const QString &grupo) const;
    bool campoActivo(const QString &clave) const { return m_seleccion.contains(clave); }
    bool grupoActivo(const QString &grupo) const;

    void activarCampo(const QString &campo, const QString &grupo);
    void activarTodoNivel(const QString &clave);
    void desactivarCampo(const QString &campo, const QString &grupo);
    void desactivarTodoNivel(const QString &clave);
    void quitarGrupo(const QString &grupo);
    // `nuevo` is the final place, already corrected for the removed item.
    void reordenarGrupos(int viejo, int nuevo);
    void reordenarCampo(const QString &grupo, int viejo, int nuevo);

    bool pdfConCabecera() const { return m_pdfConCabecera; }
    bool pdfConNombreDocumento() const { return m_pdfConNombreDocumento; }
    void setPdfConCabecera(bool on);
    void setPdfConNombreDocumento(bool on);

    const QString &plantilla() const { return m_plantilla; }
    // The editor's selection; -1 for no caret.
    int selInicio() const { return m_selInicio; }
    int selFin() const { return m_selFin; }
    void setPlantilla(const QString &texto, int selInicio, int selFin);
    void setSeleccionTexto(int selInicio, int selFin);
    void insertarToken(const QString &token);
    QString preview() const;

    Segmento segmento() const { return m_segmento; }
    void setSegmento(Segmento s);

    const DocumentosServiciosFilenameTemplate::Contexto &contextoPreview() const { return m_contexto; }
    void setEmpresaPreview(const QString &nombre);

    DocumentosServiciosConfigResult resultado() const;

signals:
    void changed();

private:
    void aplicarOrdenGrupos(const QStringList &grupos, const QString &grupoMovido = {},
                            const QStringList &camposMovidos = {});
    QStringList camposDe(const QString &grupo) const;

    QStringList m_seleccion;
    bool m_pdfConCabecera = false;
    bool m_pdfConNombreDocumento = false;
    QString m_plantilla;
    int m_selInicio = -1;
    int m_selFin = -1;
    Segmento m_segmento = Segmento::documentos;
    DocumentosServiciosFilenameTemplate::Contexto m_contexto;
};
