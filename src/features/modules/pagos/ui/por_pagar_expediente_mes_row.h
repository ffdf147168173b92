#pragma once

#include "features/general/periodo_filtro_utils.h"
#include "features/general/ui/periodo_boton.h"
#include "features/finance/models/gasto_pendiente.h"
#include "widgets/anchored_option_list.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class CircularProgressIndicator;
class PagosController;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QToolButton;
class QVariantAnimation;
class ToolbarVistaModoIcon;

// The value of the dossier filter's "all dossiers" entry.
inline const QString kPagosMenuExpedienteTodos = QStringLiteral("__menu_expediente_todos__");

// One entry of the dossier filter: its value and label.
struct PagosExpedienteEntrada
{
    QString valor;
    QString etiqueta;
    bool operator==(const PagosExpedienteEntrada &) const = default;
};

// "Todos los expedientes", "Sin expediente" when some expense has none, then
// every dossier of the period's expenses in dossier order.
QList<PagosExpedienteEntrada> entradasFiltroExpediente(const QList<GastoPendiente> &gastos);
// The entries whose label holds the typed text, ignoring case.
QList<PagosExpedienteEntrada> filtrarEntradasExpediente(const QList<PagosExpedienteEntrada> &entradas,
                                                        const QString &texto);
// The drop-down's height: 38 % of the screen within 220 and 400 px.
int alturaMenuExpediente(int altoPantalla);

// The payables filter bar's row of the dossier filter and the month button.
// The field takes half the row beside the month button and, while in use,
// widens over it; only its clear button narrows it again.
class PorPagarNarrowExpedienteMesRow : public QWidget
{
    Q_OBJECT
public:
    struct Enlaces
    {
        // The screen's dossier filter (none: all dossiers) and its setter, which rebuilds.
        std::function<std::optional<QString>()> filtro;
        std::function<void(const std::optional<QString> &)> setFiltro;
    };

    static constexpr int kAnimacionMs = 220;

    PorPagarNarrowExpedienteMesRow(PagosController *controller, Enlaces enlaces, int altura, int separacion,
                                   bool angosto, QWidget *parent = nullptr);
    ~PorPagarNarrowExpedienteMesRow() override;

    bool expandido() const { return m_expandido; }
    QLineEdit *campo() const { return m_campo; }
    // The field's text as drawn: at rest a label longer than its room ends in an ellipsis.
    QString campoTextoVisible() const;
    PeriodoBoton *botonMes() const { return m_mes; }
    QToolButton *botonVista() const { return m_vista; }
    QToolButton *botonSufijo() const { return m_sufijo; }
    AnchoredOptionList *menu() const { return m_menu; }
    const QList<PagosExpedienteEntrada> &entradas() const { return m_entradas; }
    QSize sizeHint() const override;

    void expand();
    void collapse();
    // Again from the controller: loading state, months, entries.
    void refrescar();
    // Height and gap follow the window: 52 and 10 when narrow, 48 and 8 otherwise.
    void setAngosto(bool angosto);
    int separacion() const { return m_separacion; }
    // refrescar() plus the field's label from the screen's dossier filter while it is not in use.
    void sincronizar();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void acomodar();
    void animarAncho(bool expandir);
    void abrirMenu();
    void elegir(const QString &valor);
    void sincronizarEtiqueta(const QString &valor);
    void quitarFiltro();
    void actualizarSufijo();
    void llenarMenu();

    QPointer<PagosController> m_controller;
    Enlaces m_enlaces;
    int m_altura;
    int m_separacion;
    bool m_angosto;
    bool m_expandido = false;
    bool m_colapsando = false;
    double m_fraccion = 0; // 0: half the row, 1: the whole row
    QLineEdit *m_campo;
    QToolButton *m_vista;
    ToolbarVistaModoIcon *m_vistaIcono;
    QToolButton *m_sufijo;
    QWidget *m_tapa;
    PeriodoBoton *m_mes;
    CircularProgressIndicator *m_anillo;
    QVariantAnimation *m_anim;
    QStandardItemModel *m_modelo;
    QPointer<AnchoredOptionList> m_menu;
    QList<PagosExpedienteEntrada> m_entradas;
    QList<PagosExpedienteEntrada> m_mostradas;
};
