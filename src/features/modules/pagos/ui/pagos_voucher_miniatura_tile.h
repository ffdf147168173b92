#pragma once

#include "features/finance/models/pago_con_gastos_grupo.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CircularProgressIndicator;

// Where the tiles read a payment's voucher thumbnail: the screen's one cache
// (PagosAccionesPago's), so every tile of a payment shares one download.
struct PagosMiniaturaFuente
{
    // The finished thumbnail (bytes or none) right away; none while missing or loading.
    std::function<std::optional<std::optional<QByteArray>>(qint64 idPago)> terminada;
    // The thumbnail, started on a miss.
    std::function<QCoro::Task<std::optional<QByteArray>>(const PagoConGastosGrupo &)> cargar;

    bool valida() const { return terminada && cargar; }
};

// The voucher thumbnail of a payment in its operation card's header: a small
// portrait tile with a green frame showing a ring while the thumbnail loads,
// then the picture cropped to fill it, or a PDF icon when there is none.
// Empty for a payment without voucher files. A tap asks for the payment's
// voucher files.
class PagosVoucherMiniaturaTile : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ancho = 48;
    static constexpr int alto = 58;
    enum class Estado { vacio, pendiente, imagen, pdf };

    PagosVoucherMiniaturaTile(PagoConGastosGrupo grupo, PagosMiniaturaFuente fuente, QWidget *parent = nullptr);

    Estado estado() const { return m_estado; }
    const PagoConGastosGrupo &grupo() const { return m_grupo; }

signals:
    void pulsado();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> esperar();
    void mostrar(const std::optional<QByteArray> &bytes);

    PagoConGastosGrupo m_grupo;
    PagosMiniaturaFuente m_fuente;
    Estado m_estado = Estado::vacio;
    QImage m_imagen;
    CircularProgressIndicator *m_anillo = nullptr;
};
