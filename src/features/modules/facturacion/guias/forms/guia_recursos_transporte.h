#pragma once

#include "features/modules/facturacion/base/domain/guia_post_frame_queue.h"

#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>

// What only a guide form's transport step needs: the vehicle, driver and
// executing-unit registers and the cargo-description catalogue. Each is asked
// once per form, after the frame in which the step is first reached (or at
// once when the form asks), and only while the form is open.
class GuiaRecursosTransporte
{
public:
    struct Enlaces
    {
        std::function<QCoro::Task<void>()> refrescarCatalogos;
        std::function<QCoro::Task<QStringList>()> descripciones;
        std::function<bool()> abierto;
        // After the registers were refreshed without a failure.
        std::function<void()> catalogosListos;
        // The catalogue, empty after a failure.
        std::function<void(QStringList)> descripcionesListas;
    };

    // The two request marks are the form's own fields.
    GuiaRecursosTransporte(const QObject *form, GuiaPostFrameQueue &postFrame, bool &catalogosSolicitados,
                           bool &descripcionesSolicitadas, Enlaces enlaces);

    // The shell's step: reaching the transport step asks for both.
    void setStep(int step);
    int step() const { return m_step; }
    void scheduleRecursosPasoTransporte();
    void ensureLogisticaCatalogos();
    // The registers once more, as after a failed load.
    void reintentarLogisticaCatalogos();
    void ensureDescripcionesCarga();

private:
    const QObject *m_form;
    GuiaPostFrameQueue &m_postFrame;
    bool &m_catalogosSolicitados;
    bool &m_descripcionesSolicitadas;
    Enlaces m_enlaces;
    int m_step = 0;
};
