#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The text sections of an issued guide's detail, top to bottom, as rows
// without widgets: which show, their lines and their order. The sheet draws
// them and places its files panel and the correction block where these say.

struct GuiaDetalleFila
{
    QString label;
    QString valor;
    bool enfasis = false;
    bool multilinea = false;
    // A line dividing this line from the ones before (the goods).
    bool divisorAntes = false;
    friend bool operator==(const GuiaDetalleFila &, const GuiaDetalleFila &) = default;
};

struct GuiaDetalleSeccion
{
    QString titulo;
    QString icono;
    QList<GuiaDetalleFila> filas;
};

struct GuiaDetalleVista
{
    // "Comprobante" first, when the guide has a PDF or an XML.
    bool comprobante = false;
    QList<GuiaDetalleSeccion> secciones;
    // "Corrección SUNAT" last, while the guide may be corrected.
    bool correccion = false;
};

// `fechaDe` turns a service date into its display text.
GuiaDetalleVista guiaDetalleVista(const QJsonObject &guia, QString (*fechaDe)(const QString &));
// The title: `numero_completo`, else the guide type's name.
QString guiaDetalleTitulo(const QJsonObject &guia);
// The name of the guide's files: `numero_completo`, else "guia-" and the id.
QString guiaArchivoNombre(const QJsonObject &guia, qint64 id);
