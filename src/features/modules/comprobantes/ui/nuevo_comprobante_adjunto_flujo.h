#pragma once

#include "features/general/media/ui/adjunto_image_crop_dialog.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>

class NuevoComprobanteSheetState;
class QWidget;

// The voucher's crop step, in step 1 and step 3 alike.
inline AdjuntoCropOpciones opcionesRecorteComprobante()
{
    AdjuntoCropOpciones o;
    o.tamano = QSize(600, 650);
    o.sinRecortar = QStringLiteral("Usar sin recortar");
    return o;
}

// Step 3's pick of the voucher's file: a PDF is sent as it is; an image,
// once read within the picture ceiling, always goes through the crop dialog
// and is sent as a one-page A4 PDF. One pick at a time: a second one while a
// pick or an upload runs does nothing.
class NuevoComprobanteAdjuntoFlujo : public QObject
{
    Q_OBJECT
public:
    using Suspender = std::function<QCoro::Task<void>(std::function<QCoro::Task<void>()>)>;

    // `contexto` parents the dialogs.
    NuevoComprobanteAdjuntoFlujo(NuevoComprobanteSheetState &state, QWidget *contexto);

    // The file dialog runs inside it (the sheet's size handling suspended).
    void setSuspender(Suspender suspender) { m_suspender = std::move(suspender); }
    QCoro::Task<void> pickFile();
    bool ocupado() const { return m_ocupado; }

signals:
    void changed();

private:
    QCoro::Task<void> elegir();
    void setOcupado(bool on);

    NuevoComprobanteSheetState &m_state;
    QWidget *m_contexto;
    Suspender m_suspender;
    bool m_ocupado = false;
};
