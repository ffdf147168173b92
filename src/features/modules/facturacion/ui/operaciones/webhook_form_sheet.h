#pragma once

#include "features/modules/facturacion/forms/webhook_form.h"
#include "features/registers/ui/register_sheet_frame.h"

#include <QList>
#include <QSet>
#include <qcoro/qcorotask.h>

#include <optional>

class OperacionesRepository;
class QCheckBox;
class QLabel;
class QLineEdit;

// Creates or edits a billing webhook: name, https target, the active switch
// and the events. Saving runs from the first await (the sheet cannot be
// closed nor pressed again); a creation whose outcome is unknown keeps
// "Crear webhook" closed until a reload of the list tells.
class WebhookFormSheet : public RegisterSheetFrame
{
    Q_OBJECT
public:
    // `conocidos`: the ids of the webhooks listed when the sheet opened;
    // none when no list was loaded (a creation then reads it first).
    WebhookFormSheet(OperacionesRepository &repository, std::optional<FacturacionWebhook> existente,
                     std::optional<QSet<qint64>> conocidos, QWidget *parent = nullptr);

    const WebhookForm &form() const { return m_form; }
    QLineEdit *nombreField() const { return m_nombre; }
    QLineEdit *urlField() const { return m_url; }
    QCheckBox *activoSwitch() const { return m_activo; }
    QCheckBox *eventoCheck(const QString &clave) const;
    // A creation whose answer was lost and could not be placed yet.
    bool altaIncierta() const { return m_incierta; }
    QLabel *avisoIncierto() const { return m_aviso; }

    QCoro::Task<void> guardar();

signals:
    void guardado();
    void cancelado();

private:
    QCoro::Task<void> comprobarAlta();
    void marcarIncierta(bool incierta);

    OperacionesRepository &m_repository;
    WebhookForm m_form;
    std::optional<QSet<qint64>> m_conocidos;
    bool m_incierta = false;
    QLineEdit *m_nombre;
    QLineEdit *m_url;
    QCheckBox *m_activo;
    QList<QCheckBox *> m_eventos;
    QLabel *m_aviso;
};

// Opens the sheet over `context`; true once a save went through, none when
// it was closed otherwise.
QCoro::Task<std::optional<bool>> abrirWebhookFormSheet(QWidget *context, OperacionesRepository &repository,
                                                       std::optional<FacturacionWebhook> existente,
                                                       std::optional<QSet<qint64>> conocidos);
