#pragma once

#include <QAbstractButton>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class ModalPanelRoute;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// What the treasury screens' selection-band panels share (the payments and
// the vouchers panel): the glass card rounded on the left and square where it
// meets the screen's right edge, its place beside the band's button, the
// modal route it opens on, its rows and its "Aplicar excepción" button.
namespace finanzas_fab_menu {

inline constexpr int kEsquina = 28;
inline constexpr int kAltoMaxFilas = 280;

// The card's bottom-right corner 16 right of and 10 above the button's
// top-right corner (window coordinates, both past the last pixel), kept
// inside the window.
QRect colocacion(QPoint esquinaBoton, const QSize &panel, const QSize &ventana);
// The card over the whole of `panel` (from its paintEvent).
void pintarTarjeta(QWidget *panel);
// The card's soft shadow beneath `panel`.
void sombra(QWidget *panel);
// The modal route the panel opens on: a faint tint, the backdrop blurred
// behind the card, in from the right by a quarter of its width in 220 ms,
// placed again whenever `ancla` moves. Deleted when it closes.
ModalPanelRoute *ruta(QWidget *ancla, QWidget *panel, std::function<QPoint()> esquinaBoton, const QString &nombre);
// A compact outlined full-width "Aplicar excepción" with its flag in the
// pending colour.
QPushButton *botonExcepcion(QWidget *parent, const QString &nombre);
// The panel's rows (added by `llenar` to the list it is given) in a list that
// scrolls only past `kAltoMaxFilas`.
QScrollArea *listaFilas(QWidget *panel, const QString &nombre,
                        const std::function<void(QWidget *lista, QVBoxLayout *filas)> &llenar);

} // namespace finanzas_fab_menu

// One row of such a panel: a state icon (blue to edit a draft, green when
// confirmed), its title, a line under it, an optional third line, a chevron.
class FinanzasFabMenuFila : public QAbstractButton
{
    Q_OBJECT
public:
    FinanzasFabMenuFila(QString titulo, QString subtitulo, std::optional<QString> descripcion, bool borrador,
                        int pesoTitulo, QWidget *parent = nullptr);

    QString titulo() const { return m_titulo; }
    QString subtitulo() const { return m_subtitulo; }
    std::optional<QString> descripcion() const { return m_descripcion; }
    bool esBorrador() const { return m_borrador; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_titulo;
    QString m_subtitulo;
    std::optional<QString> m_descripcion;
    bool m_borrador = false;
    int m_pesoTitulo;
    bool m_hover = false;
};
