#pragma once

#include "features/modules/finanzas/forms/registrar_cobro_sheet_control.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

class DetraccionResolucionPanel;
class QLabel;
class QPushButton;

enum class CobroDetraccionSectionMode { pasoInicial, inline_ };

// The detraction part of the register-collection sheet: the decision itself
// (first step), or one line with the decision taken (inline).
class CobroDetraccionSection : public QWidget
{
    Q_OBJECT
public:
    using Decision = RegistrarCobroSheetControl::Decision;
    struct Params
    {
        ServicioPendiente servicio;
        std::function<void(const ServicioPendiente &)> onServicioActualizado;
        std::function<void()> onPendienteRecalculado;
        CobroDetraccionSectionMode mode = CobroDetraccionSectionMode::pasoInicial;
        // First step only: replaces the two callbacks above.
        std::function<QCoro::Task<void>(QString modo, DetraccionResolverResult, ServicioPendiente)> onEleccionCompleta;
        // Sends the decision once; the look-up of a lost answer.
        std::function<QCoro::Task<Decision>(QString modo)> resolver;
        std::function<QCoro::Task<Decision>()> comprobar;
    };

    explicit CobroDetraccionSection(Params params, QWidget *parent = nullptr);

    // The inline line for a decided service; empty when none was taken.
    static QString textoInline(const ServicioPendiente &s);

    DetraccionResolucionPanel *panel() const { return m_panel; }
    QLabel *lineaInline() const { return m_inline; }
    QLabel *duda() const { return m_duda; }
    QPushButton *comprobarButton() const { return m_comprobar; }
    bool resolviendo() const { return m_resolviendo; }

private:
    QCoro::Task<void> resolver(QString modo);
    QCoro::Task<void> comprobarDeNuevo();
    QCoro::Task<void> aplicar(Decision d, QString modo);
    void refrescar();

    Params m_p;
    bool m_resolviendo = false;
    bool m_enDuda = false;
    QString m_modoEnDuda;
    DetraccionResolucionPanel *m_panel = nullptr;
    QLabel *m_inline = nullptr;
    QLabel *m_duda = nullptr;
    QPushButton *m_comprobar = nullptr;
};
