#pragma once

#include "features/modules/finanzas/cobros_listado.h"
#include "features/modules/finanzas/ui/cobros_presentacion.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CobrosVistaHost;
class QWidget;

// The voucher thumbnails of the collections' service groups, by group key
// and organisation; one holder per login. A group's thumbnail is asked for
// once and shared by every build; a failed one (no bytes, an error) is kept
// only until the next listing arrives, so it is asked for again then and
// never stands for good.
class CobrosMiniaturasVoucher : public QObject
{
    Q_OBJECT
public:
    using Carga = std::function<QCoro::Task<std::optional<QByteArray>>()>;

    struct Estado
    {
        bool pendiente = false;
        // None once finished: the PDF icon stands in.
        std::optional<QImage> imagen;
    };

    explicit CobrosMiniaturasVoucher(QObject *parent = nullptr);

    // Starts the load with `cargar` on a miss; the state as it stands.
    Estado pedir(const QString &clave, Carga cargar);
    bool contiene(const QString &clave) const;
    // Every new listing drops the failed ones; a pull-to-refresh all of them.
    void invalidar(bool todas);
    int size() const { return int(m_entradas.size()); }

signals:
    // A thumbnail finished (with a picture or without).
    void terminada(const QString &clave);

private:
    struct Entrada
    {
        bool pendiente = true;
        std::optional<QImage> imagen;
        bool fallida = false;
    };
    QString claveCompleta(const QString &clave) const;
    QCoro::Task<void> cargarEn(QString clave, std::shared_ptr<Entrada> entrada, Carga cargar);

    QHash<QString, std::shared_ptr<Entrada>> m_entradas;
};

namespace cobros_vouchers {

// The bytes of a group's voucher: its representative's documents in order,
// the first that gives bytes; else its own file reference. An error ends the
// attempt at once (it is passed on).
QCoro::Task<std::optional<QByteArray>> descargarGrupoConFallback(CobrosGrupoExpediente grupo, QList<Cobro> periodo,
                                                                 cobros_presentacion::DescargaVoucher descargar);

// The documents dialog of a collection's vouchers over `desde`, the screen
// covered while it is open; without documents the no-voucher error.
QCoro::Task<void> abrirVoucherPreview(QWidget *desde, CobrosVistaHost *host, Cobro cobro);

// The host's download as the documents' loader, while `vista` (a view the
// host owns) lives: a download that outlives the screen gives nothing.
cobros_presentacion::DescargaVoucher descargaDe(CobrosVistaHost *host, const QObject *vista);

} // namespace cobros_vouchers
