#pragma once

#include "features/modules/facturacion/guias/models/guia_grt_preview_snapshot.h"

#include <QFrame>
#include <QJsonObject>
#include <QPointer>

// A compact section: the small section header, then its content at full width.
class EmisionPreviewSeccionCompacta : public QWidget
{
    Q_OBJECT
public:
    EmisionPreviewSeccionCompacta(const QString &icon, const QString &title, QWidget *child, QWidget *parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};

// A carrier guide about to be issued, read-only: a header band, one section
// per group of data present, then the caller's footer. The boxes carry the
// request body's field names ("placa", "num_doc", ...).
class GuiaTransportistaEmisionPreview : public QFrame
{
    Q_OBJECT
public:
    GuiaTransportistaEmisionPreview(const GuiaGrtPreviewSnapshot &snapshot, QWidget *pie, QWidget *parent = nullptr);

private:
    void restyle();
};

struct GuiaEmisionVistaPreviaData
{
    GuiaGrtPreviewSnapshot snapshot;
    static GuiaEmisionVistaPreviaData fromDatosExtraccion(const QJsonObject &datos,
                                                          const std::optional<QString> &serie = std::nullopt)
    {
        return {GuiaGrtPreviewSnapshot::fromDatos(datos, serie)};
    }
};

// What the carrier-guide sheet places in its quick-issue view.
class GuiaEmisionVistaPrevia
{
public:
    static GuiaTransportistaEmisionPreview *build(const GuiaEmisionVistaPreviaData &data, QWidget *pie,
                                                  QWidget *parent = nullptr)
    {
        return new GuiaTransportistaEmisionPreview(data.snapshot, pie, parent);
    }
};
