#pragma once

#include "features/general/form_state.h"
#include "features/modules/facturacion/base/models/factura_preensamblada.h"
#include "features/modules/facturacion/comprobantes/models/factura_servicio_parametros.h"
#include "features/modules/facturacion/comprobantes/services/comprobante_emision_control.h"
#include "features/modules/facturacion/base/models/fact_document_type.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

// The preview and issue of one service's voucher apart from its widgets:
// what the user adjusts, the preparations under a generation (only the
// newest answer counts), the required data check and the readers of the
// local record the service answers with.
class PrevisualizarFacturaForm
{
public:
    explicit PrevisualizarFacturaForm(qint64 idServicio) : m_idServicio(idServicio) {}

    qint64 idServicio() const { return m_idServicio; }

    // ---- Adjustments, as typed or chosen
    QString tipoMineral;
    std::optional<qint64> idModelo;
    std::optional<int> numeroCuotas;
    QString adelantoTexto;
    QString cuota1MontoTexto;
    QString cuota1FechaTexto;
    QString cuota2FechaTexto;

    // The seven parameters as they stand; amounts through the one amount
    // reader ("1,5" is 1.5, "1,250" is 1250, anything it refuses is none).
    FacturaServicioParametros parametros() const;
    // The parameters of the voucher on screen: the emission sends these.
    const FacturaServicioParametros &parametrosMostrados() const { return m_parametrosMostrados; }

    // ---- Preparations
    // Starts one and returns its generation; a visible one shows the spinner
    // (first load) and clears the error.
    int iniciarPreparacion(bool silent);
    // Applies the answer of `generacion` unless a newer one started: false
    // when it was dropped. `adelantoConFoco` keeps the typed advance.
    bool aplicarPreparacion(int generacion, const FacturaPreensamblada &factura, bool silent, bool adelantoConFoco);
    // The failure of `generacion`: none when dropped; else the text for a
    // silent one's toast (a visible one sets error()).
    std::optional<QString> fallarPreparacion(int generacion, const QString &mensaje, bool silent);
    bool preparando() const { return m_enCurso > 0; }
    bool cargando() const { return m_busy.loading(); }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<FacturaPreensamblada> &factura() const { return m_factura; }
    // The emit button acts only now.
    bool puedeEmitir() const { return m_factura && !m_error && !preparando() && !emitiendo() && !emisionCompletada(); }

    // What the voucher on screen carries for the look-up after a lost
    // answer: its type, series when given, `fecha`, the client and its total.
    ComprobanteEnviado comprobanteEnviado(const QString &numDocCliente, const QString &fecha) const;

    // "Completa: " + the label of the first required datum missing.
    std::optional<QString> faltaRequerido() const;

    // ---- Emission
    bool emitiendo() const { return m_busy.saving(); }
    void setEmitiendo(bool on) { m_busy.setSaving(on); }
    const FormBusy &busy() const { return m_busy; }
    bool cerrando = false;
    // The send's outcome is unknown: emitting stays closed.
    bool incierto = false;
    QString mensajeProgreso = QStringLiteral("Enviando a SUNAT…");
    std::optional<QJsonObject> resultado;
    std::optional<QString> estadoSunat;
    std::optional<QString> numeroCompleto;
    bool emisionCompletada() const { return resultado || (estadoSunat && !estadoSunat->trimmed().isEmpty()); }

    // ---- Readers of the service's answers
    static QString humanizarErrorApi(const QString &texto);
    static QJsonObject asStringKeyedMap(const QJsonValue &value);
    // The local record of an emission answer, with its id and number filled
    // in from "data" or the answer when it lacks them.
    static QJsonObject registroLocal(const QJsonObject &respuesta);
    // The record's number, or "serie"-"numero"; none when nothing is left.
    static std::optional<QString> numeroDeRegistro(const QJsonObject &registro);
    static std::optional<FactDocumentType> tipoDesdeRegistro(const QJsonValue &registro, const QString &codigoPreparado);
    static std::optional<qint64> externalIdDesdeRegistro(const QJsonValue &registro);
    static std::optional<QString> estadoDesdeRegistro(const QJsonValue &registro);

private:
    void syncCamposDinamicos(const FacturaPreensamblada &factura);

    qint64 m_idServicio;
    FormBusy m_busy{FormStage::loading};
    int m_generacion = 0;
    int m_enCurso = 0;
    std::optional<QString> m_error;
    std::optional<FacturaPreensamblada> m_factura;
    FacturaServicioParametros m_parametrosEnviados;
    FacturaServicioParametros m_parametrosMostrados;
};
