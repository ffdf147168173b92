#pragma once

#include "features/modules/contabilidad/forms/renta_genericas_casilla_form.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class ContabilidadRepository;
class ModalPanelRoute;
class QLabel;
class QPushButton;
class QVBoxLayout;
class CircularProgressIndicator;

// The generic-to-box dialog: a glass panel over the window that a tap
// outside never closes (nor Escape while saving). It binds to
// RentaGenericasCasillaForm and sends nothing itself.
class RentaGenericasCasillaModal : public QWidget
{
    Q_OBJECT
public:
    // True after a successful save; none when closed any other way.
    static QCoro::Task<std::optional<bool>> show(QWidget *context, QList<RentaGenericaCasillaItem> items,
                                                 ContabilidadRepository &repo);
    static QString subtituloCasilla(const QString &casilla) { return RentaGenericasCasillaForm::subtituloCasilla(casilla); }

    RentaGenericasCasillaModal(QList<RentaGenericaCasillaItem> items, ContabilidadRepository &repo, QWidget *parent = nullptr);

    RentaGenericasCasillaForm &form() const { return *m_form; }
    QPushButton *cerrarButton() const { return m_cerrar; }
    QPushButton *cancelarButton() const { return m_cancelar; }
    QPushButton *guardarButton() const { return m_guardar; }
    // The route the modal stands on (none until shown by show()).
    ModalPanelRoute *route() const { return m_route; }
    void setRoute(ModalPanelRoute *route) { m_route = route; }

signals:
    // The save finished: close with the result true.
    void guardado();
    void cerrado();

private:
    void reflejar();
    void confirmar();
    QWidget *tileGenerica(const RentaGenericaCasillaItem &item, bool compacto, QWidget *parent);

    RentaGenericasCasillaForm *m_form;
    QPointer<ModalPanelRoute> m_route;
    QPushButton *m_cerrar = nullptr;
    QPushButton *m_cancelar = nullptr;
    QPushButton *m_guardar = nullptr;
    CircularProgressIndicator *m_anillo = nullptr;
    QLabel *m_pista = nullptr;
    QWidget *m_todasAsignadas = nullptr;
    QVBoxLayout *m_pendientes = nullptr;
    QVBoxLayout *m_casillas = nullptr;
};
