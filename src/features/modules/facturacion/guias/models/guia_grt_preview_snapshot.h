#pragma once

#include "features/modules/facturacion/base/models/comprobante_emision_preview.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct GuiaGrtPreviewParticipante
{
    // "6" for a RUC, "1" otherwise.
    QString tipoDoc;
    QString numDoc;
    QString razonSocial;
    friend bool operator==(const GuiaGrtPreviewParticipante &, const GuiaGrtPreviewParticipante &) = default;
};

struct GuiaGrtPreviewRutaPunto
{
    QString titulo;
    std::optional<QString> ubigeo;
    std::optional<QString> direccion;

    bool tieneDatos() const
    {
        return !ubigeo.value_or(QString()).trimmed().isEmpty() || !direccion.value_or(QString()).trimmed().isEmpty();
    }
    friend bool operator==(const GuiaGrtPreviewRutaPunto &, const GuiaGrtPreviewRutaPunto &) = default;
};

struct GuiaGrtPreviewVehiculoSlot
{
    QString etiqueta;
    QString placa;
    // Circulation card (TUCE) or certificate number.
    std::optional<QString> constancia;
    std::optional<QString> codEmisor;
    friend bool operator==(const GuiaGrtPreviewVehiculoSlot &, const GuiaGrtPreviewVehiculoSlot &) = default;
};

struct GuiaGrtPreviewConductorSlot
{
    QString etiqueta;
    QString rol;
    QString tipoDoc;
    QString numDoc;
    // "—" stands for a missing value.
    QString nombres;
    QString apellidos;
    QString licencia;
    friend bool operator==(const GuiaGrtPreviewConductorSlot &, const GuiaGrtPreviewConductorSlot &) = default;
};

// A carrier guide about to be issued, read once from the sheet's flat data
// map (whose keys come in several spellings) into what its preview shows.
struct GuiaGrtPreviewSnapshot
{
    ComprobanteEmisionPreviewData comprobante;
    std::optional<QString> docRelacionadoTipo;
    std::optional<QString> docRelacionadoNumero;
    std::optional<QString> docRelacionadoRuc;
    std::optional<QString> docRelacionadoDescripcion;
    std::optional<GuiaGrtPreviewParticipante> remitente;
    std::optional<GuiaGrtPreviewParticipante> destinatario;
    std::optional<QString> descripcionCarga;
    std::optional<double> pesoTotal;
    // "TNE" or "KGM".
    QString unidadPeso;
    std::optional<QString> fechaTraslado;
    GuiaGrtPreviewRutaPunto puntoPartida;
    GuiaGrtPreviewRutaPunto puntoLlegada;
    QList<GuiaGrtPreviewVehiculoSlot> vehiculos;
    QList<GuiaGrtPreviewConductorSlot> conductores;

    // A given, non-blank series is the carrier guide's; else the map's "serie".
    static GuiaGrtPreviewSnapshot fromDatos(const QJsonObject &datos, const std::optional<QString> &serie = std::nullopt);

    bool tieneRuta() const { return puntoPartida.tieneDatos() || puntoLlegada.tieneDatos(); }
    bool tieneDocRelacionado() const { return !docRelacionadoNumero.value_or(QString()).trimmed().isEmpty(); }
    bool tieneDocumentos() const
    {
        return comprobante.incluyeGuiaRemitenteEnPreview() || comprobante.incluyeGuiaTransportistaEnPreview();
    }

    friend bool operator==(const GuiaGrtPreviewSnapshot &, const GuiaGrtPreviewSnapshot &) = default;
};
