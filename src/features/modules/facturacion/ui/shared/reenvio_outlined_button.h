#pragma once

#include "features/modules/facturacion/services/fact_document_type.h"

#include <QPushButton>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class CircularProgressIndicator;
class EmpresaRepository;
class ReenvioService;

// "¿Reenviar <número> a SUNAT?": true for "Reenviar", false for "Cancelar",
// none when dismissed outside (which counts as no).
QCoro::Task<std::optional<bool>> showReenvioConfirmDialog(QWidget *context, QString numeroCompleto);

// The full-width "Reenviar a SUNAT" of an issued document. It is disabled from
// the press until the outcome is known. After a time-out or a lost answer the
// document may have been sent, so it stays disabled until its holder has read
// the document again and says so (documentoReleido); it never offers a second
// resend on a guess. A 2xx answer whose "ok" is false is a failure.
class ReenvioOutlinedButton : public QPushButton
{
    Q_OBJECT
public:
    ReenvioOutlinedButton(ReenvioService &service, FactDocumentType tipo, qint64 id, QString numeroCompleto,
                          std::function<void()> onSuccess, std::function<void(std::exception_ptr)> onError,
                          EmpresaRepository *empresa = nullptr, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    // The last resend ended without a known outcome.
    bool esperaLectura() const { return m_esperaLectura; }
    // The holder read the document again: the button may be offered again.
    void documentoReleido();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> ejecutar();
    QCoro::Task<void> leerTooltip();
    void setBusy(bool busy);
    void actualizar();

    ReenvioService &m_service;
    FactDocumentType m_tipo;
    qint64 m_id;
    QString m_numero;
    std::function<void()> m_onSuccess;
    std::function<void(std::exception_ptr)> m_onError;
    EmpresaRepository *m_empresa;
    bool m_busy = false;
    bool m_pulsado = false; // from the press to the outcome
    bool m_esperaLectura = false;
    bool m_tooltipPedido = false;
    CircularProgressIndicator *m_spinner = nullptr;
};
