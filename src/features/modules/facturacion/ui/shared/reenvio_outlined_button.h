#pragma once

#include "core/api/issue_once.h"
#include "features/modules/facturacion/base/models/fact_document_type.h"
#include "features/modules/facturacion/base/domain/reenvio_documento.h"

#include <QPushButton>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CircularProgressIndicator;
class EmpresaRepository;

// "¿Reenviar <número> a SUNAT?": true for "Reenviar", false for "Cancelar",
// none when dismissed outside (which counts as no).
QCoro::Task<std::optional<bool>> showReenvioConfirmDialog(QWidget *context, QString numeroCompleto);

// The full-width "Reenviar a SUNAT" of an issued document. It is disabled from
// the press until the outcome is known (the service resends once and, after a
// lost answer, reads the document back). When nobody can tell whether the
// resend took, it never offers a second one: it becomes "Comprobar de nuevo",
// which reads the document once more. The holder is told the texts to show.
class ReenvioOutlinedButton : public QPushButton
{
    Q_OBJECT
public:
    // `onAviso(texto, error)`: a text the holder shows (the look-up under way,
    // a refusal, not resent, unknown).
    ReenvioOutlinedButton(ReenvioUnDocumento &service, FactDocumentType tipo, qint64 id, QString numeroCompleto,
                          std::function<void()> onSuccess, std::function<void(const QString &, bool)> onAviso,
                          EmpresaRepository *empresa = nullptr, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    // The last resend ended without a known outcome: the button checks again.
    bool desenlaceDesconocido() const { return bool(m_comprobarDeNuevo); }
    // The last text the holder was told.
    QString ultimoAviso() const { return m_ultimoAviso; }
    // "Comprobar de nuevo": one more read of the document (what a press does then).
    void comprobarDeNuevo();

protected:
    void showEvent(QShowEvent *event) override;

private:
    using Reenvio = IssueResult<ReenvioHecho>;

    QCoro::Task<void> ejecutar();
    QCoro::Task<void> seguir(std::function<QCoro::Task<Reenvio>()> work);
    void avisar(const QString &texto, bool error);
    QCoro::Task<void> leerTooltip();
    void setBusy(bool busy);
    void actualizar();

    ReenvioUnDocumento &m_service;
    FactDocumentType m_tipo;
    qint64 m_id;
    QString m_numero;
    std::function<void()> m_onSuccess;
    std::function<void(const QString &, bool)> m_onAviso;
    EmpresaRepository *m_empresa;
    bool m_busy = false;
    bool m_pulsado = false; // from the press to the outcome
    std::function<QCoro::Task<Reenvio>(const QObject *)> m_comprobarDeNuevo;
    QString m_ultimoAviso;
    bool m_tooltipPedido = false;
    CircularProgressIndicator *m_spinner = nullptr;
};
