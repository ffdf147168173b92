#pragma once

#include "features/modules/facturacion/operaciones/forms/webhook_form.h"
#include "features/registers/ui/register_sheet_frame.h"

#include <QList>
#include <functional>
#include <qcoro/qcorotask.h>

#include <optional>

class OperacionesRepository;
class QCheckBox;
class QLabel;
class QLineEdit;

// Creates or edits a billing webhook: name, https target, the active switch
// and the events. Saving runs from the first await (the sheet cannot be
// closed nor pressed again); a creation whose outcome is unknown keeps
// "Crear webhook" closed: "Comprobar de nuevo" looks at the list again.
class WebhookFormSheet : public RegisterSheetFrame
{
    Q_OBJECT
public:
    WebhookFormSheet(OperacionesRepository &repository, std::optional<FacturacionWebhook> existente,
                     QWidget *parent = nullptr);

    const WebhookForm &form() const { return m_form; }
    QLineEdit *nombreField() const { return m_nombre; }
    QLineEdit *urlField() const { return m_url; }
    QCheckBox *activoSwitch() const { return m_activo; }
    QCheckBox *eventoCheck(const QString &clave) const;
    // A creation whose answer was lost and could not be placed yet.
    bool altaIncierta() const { return static_cast<bool>(m_comprobar); }
    QLabel *avisoIncierto() const { return m_aviso; }
    // The webhook a create made (its answer's, or the one the look-up found).
    const std::optional<FacturacionWebhook> &creado() const { return m_creado; }

    QCoro::Task<void> guardar();

signals:
    void guardado();
    void cancelado();

private:
    QCoro::Task<void> comprobarAlta();
    QCoro::Task<void> tomarAlta(std::function<QCoro::Task<IssueResult<FacturacionWebhook>>()> trabajo);
    void mostrarAviso(const QString &texto);

    OperacionesRepository &m_repository;
    WebhookForm m_form;
    // Set while the last create is unknown: one more look-up.
    std::function<QCoro::Task<IssueResult<FacturacionWebhook>>(const QObject *)> m_comprobar;
    std::optional<FacturacionWebhook> m_creado;
    QLineEdit *m_nombre;
    QLineEdit *m_url;
    QCheckBox *m_activo;
    QList<QCheckBox *> m_eventos;
    QLabel *m_aviso;
};

// Opens the sheet over `context`; true once a save went through, none when
// it was closed otherwise.
QCoro::Task<std::optional<bool>> abrirWebhookFormSheet(QWidget *context, OperacionesRepository &repository,
                                                       std::optional<FacturacionWebhook> existente);
