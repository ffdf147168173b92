#pragma once

#include "features/modules/facturacion/base/models/fact_document_type.h"

#include "theme/korvan_text_style.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class GuiaEstadoAvisoBanner;
class QFrame;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The shared frame and rows of the detail sheets of a voided-documents
// communication and of a daily summary.

// The body of a communication detail: the drag handle, a 2 px progress bar
// while loading, the children in a vertical scroll area and the footer pinned
// under it. The scroll area grows at most operacionesComunicacionScrollMaximo
// of the available height: the shell's own maximum height when one is set,
// else 0.72 of the screen's.
class OperacionesComunicacionDetalleShell : public QWidget
{
    Q_OBJECT
public:
    OperacionesComunicacionDetalleShell(const QList<QWidget *> &children, QWidget *footer, bool cargando,
                                        QWidget *parent = nullptr);

    void setCargando(bool cargando);
    bool cargando() const;
    QScrollArea *scrollArea() const { return m_scroll; }
    QProgressBar *progreso() const { return m_progreso; }
    QWidget *footer() const { return m_footer; }
    // The height the layout measures against, and the scroll area's bound from it.
    double altoDisponible() const;
    int scrollMaximo() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void ajustarScroll();

    QProgressBar *m_progreso;
    QScrollArea *m_scroll;
    QWidget *m_footer;
};

// The shell under the compact sheet theme.
QWidget *operacionesComunicacionDetalleShell(const QList<QWidget *> &children, QWidget *context, QWidget *footer,
                                             bool cargando);

// A label (5 parts, body-small, muted) and its value (6 parts, end-aligned;
// card title w700 when emphasized, card subtitle w600 otherwise). The value
// shows at most 2 lines with 6 px after the row, or wraps freely at line
// height 1.35 with 8 px after when multiline.
QWidget *operacionesComunicacionMetaRow(QWidget *context, const QString &label, const QString &value,
                                        bool emphasized = false, bool multiline = false);
// The same row, as voucher cards name it.
QWidget *operacionesComunicacionDetalleFila(QWidget *context, const QString &label, const QString &value,
                                            bool emphasized = false, bool multiline = false);

// The date formatted for display; "—" when blank.
QString operacionesComunicacionFecha(const std::optional<QString> &texto);

// The grouped section of the vouchers a communication voids: the cards 12 px
// apart, or one line saying why there are none.
QWidget *operacionesComprobantesAnuladosSection(qint64 cantidad, const QList<QWidget *> &cards, QWidget *context,
                                                const QString &textoVacio, bool cargando, const QString &titulo);

// The green "accepted" notice of a communication.
GuiaEstadoAvisoBanner *operacionesComunicacionAceptadaBanner(const QString &texto, const QString &titulo);

// A selected, inert compact chip at the start of its row: the kind badge.
QWidget *operacionesComunicacionTipoChip(QWidget *context, const QString &icon, const QString &label);

// The frame of one voided-voucher card: the header, then a divider and the
// detail rows when there are any.
QFrame *operacionesComprobanteAnuladoCardShell(const QList<QWidget *> &filas, QWidget *context, QWidget *header);

// A wrapping plain-text label whose text style follows the theme.
QLabel *operacionesEtiqueta(const QString &texto, std::function<KorvanTextStyle(const QWidget *)> estilo,
                            QWidget *parent = nullptr);

// A round avatar with the type's short code ("F", "NC", "?").
QWidget *bajaDocTipoAvatar(QWidget *context, const std::optional<FactDocumentType> &tipo);
