/*
 * Shows a payment's voucher as a small framed tile that emits a signal when clicked. The
 * constructor settles what it can at once: no voucher leaves the tile blank and inert, and a
 * finished or unusable source goes straight to the final picture. Otherwise a ring spins while a
 * detached coroutine loads the bytes. Both routes end in the same method, which picks image or PDF
 * icon; painting and mouse handling then depend only on that state.
 */
#include "features/modules/pagos/ui/pagos_voucher_miniatura_tile.h"

#include "core/async/alive_guard.h"
#include "core/async/async.h"
#include "features/general/media/ui/media_image.h"
#include "features/modules/pagos/models/pago_vouchers.h"
#include "theme/korvan_color_scheme.h"
#include "theme/korvan_theme.h"
#include "theme/material_icons.h"
#include "widgets/circular_progress_indicator.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor kVerdeVoucher = QColor::fromRgba(0xFF22C55E);
constexpr qreal kMarcoVoucher = 1.5;
constexpr qreal kRadioTileVoucher = 8;

} // namespace

PagosVoucherMiniaturaTile::PagosVoucherMiniaturaTile(PagoConGastosGrupo grupo, PagosMiniaturaFuente fuente,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_grupo(std::move(grupo))
    , m_fuente(std::move(fuente))
{
    setObjectName(QStringLiteral("pagosVoucherMiniatura"));
    setFixedSize(ancho, alto);
    if (!grupoPagoTieneVoucherRef(m_grupo))
        return;
    setToolTip(QStringLiteral("Ver voucher del pago"));
    setAccessibleName(QStringLiteral("Ver voucher del pago"));
    setCursor(Qt::PointingHandCursor);
    // Without a usable source there is nothing to wait for, so the tile goes directly to the PDF
    // icon and stays clickable.
    if (!m_fuente.valida()) {
        mostrar(std::nullopt);
        return;
    }
    // A card built again finds its finished thumbnail at once, without a ring.
    if (const std::optional<std::optional<QByteArray>> hecha = m_fuente.terminada(m_grupo.pago.idPago)) {
        // The outer optional says the load has finished; an empty inner one means it finished
        // without bytes, which gives the PDF icon.
        mostrar(*hecha);
        return;
    }
    // The state and ring are set before the coroutine starts, so that its result replaces them and
    // not the reverse.
    m_estado = Estado::pendiente;
    m_anillo = new CircularProgressIndicator(22, 2.5, this);
    m_anillo->setColor(kVerdeVoucher);
    m_anillo->move((ancho - 22) / 2, (alto - 22) / 2);
    startDetached(esperar(), QStringLiteral("[Pagos] miniatura de voucher"));
}

QCoro::Task<void> PagosVoucherMiniaturaTile::esperar()
{
    // The tile can be destroyed while the load is suspended, so no member may be touched after the
    // await until this guard has been checked.
    const AliveGuard alive(this);
    std::optional<QByteArray> bytes;
    try {
        QCoro::Task<std::optional<QByteArray>> carga = m_fuente.cargar(m_grupo);
        bytes = co_await std::move(carga);
    } catch (...) {
        // A failed thumbnail shows the PDF icon, as one that gave nothing.
        bytes.reset();
    }
    if (!alive)
        co_return;
    mostrar(bytes);
}

void PagosVoucherMiniaturaTile::mostrar(const std::optional<QByteArray> &bytes)
{
    if (m_anillo) {
        m_anillo->deleteLater();
        m_anillo = nullptr;
    }
    m_imagen = QImage();
    // Decoded once at the tile's size (a picture past the pixel ceiling gives none).
    const qreal dpr = devicePixelRatioF();
    if (bytes)
        m_imagen = decodeCoverThumbnail(*bytes, QSize(qRound(ancho * dpr), qRound(alto * dpr))).value_or(QImage());
    m_imagen.setDevicePixelRatio(dpr);
    // Missing bytes and bytes that fail to decode both leave a null image, so both end as the PDF
    // icon.
    m_estado = m_imagen.isNull() ? Estado::pdf : Estado::imagen;
    update();
}

void PagosVoucherMiniaturaTile::paintEvent(QPaintEvent *)
{
    if (m_estado == Estado::vacio)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const KorvanColorScheme &s = KorvanTheme::of(this).scheme;
    // The pen is centred on the path, so an inset of half its width (0.75 of 1.5) keeps the whole
    // border inside the widget.
    const QRectF caja = QRectF(rect()).adjusted(kMarcoVoucher / 2, kMarcoVoucher / 2, -kMarcoVoucher / 2,
                                                -kMarcoVoucher / 2);
    QPainterPath forma;
    forma.addRoundedRect(caja, kRadioTileVoucher, kRadioTileVoucher);
    p.fillPath(forma, KorvanTheme::isDark(this) ? s.surfaceContainerHighest : s.surfaceContainerLowest);
    if (m_estado == Estado::imagen) {
        // The clip must be undone before the border is drawn, or the outer half of its stroke
        // would be cut off.
        p.save();
        p.setClipPath(forma);
        p.drawImage(QRectF(rect()), m_imagen);
        p.restore();
    } else if (m_estado == Estado::pdf) {
        MaterialIcons::paint(&p, QRectF(caja.center().x() - 12, caja.center().y() - 12, 24, 24),
                             QStringLiteral("picture_as_pdf_outlined"), kVerdeVoucher);
    }
    p.setPen(QPen(kVerdeVoucher, kMarcoVoucher));
    p.setBrush(Qt::NoBrush);
    p.drawPath(forma);
}

void PagosVoucherMiniaturaTile::mousePressEvent(QMouseEvent *event)
{
    // Taken here, so the header under the tile does not open the payment.
    event->setAccepted(m_estado != Estado::vacio);
}

void PagosVoucherMiniaturaTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_estado == Estado::vacio) {
        event->ignore();
        return;
    }
    event->accept();
    // Releasing outside the tile cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit pulsado();
}
