#pragma once

#include "core/async/async_result.h"
#include "features/modules/comprobantes/controllers/comprobantes_textos_fila.h"

#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class ComprobantesListadoModel;

// The vouchers' thumbnails of both fiscal views. Each key is loaded once
// until the vouchers are loaded again: the pending load is kept before it
// first waits, so every rebuild and both views share it, and a load that
// failed or found nothing stays the PDF icon until then.
class ComprobantesMiniaturas : public QObject
{
    Q_OBJECT
public:
    enum class Estado { cargando, imagen, icono };
    struct Miniatura
    {
        Estado estado = Estado::cargando;
        QImage imagen;
    };

    explicit ComprobantesMiniaturas(comprobantes_textos::DescargaArchivo descarga, QObject *parent = nullptr);

    // The voucher's id when 1 or more, else its preferred file, else the
    // map's own contents.
    static QString clave(const ComprobantesListadoModel &m, const QJsonObject &vigente);
    // The files a voucher's thumbnail is read from, in order.
    static QList<qint64> candidatos(const ComprobantesListadoModel &m, const QJsonObject &vigente);

    // Where the key's load stands; it starts it when the key has none. The
    // voucher's own file is tried first; the other candidates (finding them
    // walks every loaded voucher) are read only when it gives nothing.
    using Candidatos = std::function<QList<qint64>()>;
    Miniatura pedir(const QString &clave, std::optional<qint64> propio, Candidatos candidatos);
    std::optional<Miniatura> estado(const QString &clave) const;
    // A group's document count, counted once per set of vouchers until the
    // next reload: counting walks every loaded voucher for each of them.
    int documentosGrupo(const QString &claveGrupo, const std::function<int()> &contar);
    std::optional<int> documentosGrupoContados(const QString &claveGrupo) const
    {
        const auto it = m_documentosGrupo.constFind(claveGrupo);
        return it == m_documentosGrupo.cend() ? std::nullopt : std::optional<int>(*it);
    }
    // Every key forgotten (a voucher reload): the next request loads again.
    void vaciar();
    int cargasIniciadas() const { return m_iniciadas; }

signals:
    // The key's load ended (with a picture or the icon).
    void lista(const QString &clave);

private:
    using Resultado = AsyncResult<std::optional<QImage>>;
    QCoro::Task<void> cargar(QString clave, std::optional<qint64> propio, Candidatos candidatos, Resultado resultado,
                             quint64 generacion);

    comprobantes_textos::DescargaArchivo m_descarga;
    QHash<QString, Resultado> _miniaturaFutures;
    QHash<QString, int> m_documentosGrupo;
    quint64 m_generacion = 0;
    int m_iniciadas = 0;
};
