#pragma once

#include "core/api/issue_once.h"
#include "core/api/user_notice.h"
#include "core/formatting/decimal.h"
#include "features/finance/domain/constancia_sustento.h"
#include "features/finance/domain/cuadre_pago_excepcion.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class NuevoComprobanteSheetState;

// Saving a draft and confirming it, over the sheet's state: the checks, the
// requests one after the other, the one outcome rule for what leaves once
// (the create, each certificate, the confirmation) and the texts. The views
// show what it tells and open the two dialogs it asks for.
class NuevoComprobanteEnvio : public QObject
{
    Q_OBJECT
public:
    // The dialogs of a confirmation; none dismisses.
    struct Dialogos
    {
        std::function<QCoro::Task<std::optional<QString>>(QList<GapConstanciaSustento>)> pedirMotivoConstancia;
        std::function<QCoro::Task<std::optional<QMap<qint64, Decimal>>>(QList<CuadrePagoExcepcionLinea>, QString moneda,
                                                                         Decimal comprobanteTotal, Decimal pagoTotal)>
            pedirCuadre;
    };

    static const QString kBorradorGuardado;
    static const QString kBorradorActualizado;
    static const QString kComprobanteConfirmado;

    explicit NuevoComprobanteEnvio(NuevoComprobanteSheetState &state, QObject *parent = nullptr);

    void setDialogos(Dialogos dialogos) { m_dialogos = std::move(dialogos); }

    // "Guardar borrador" of a new voucher.
    QCoro::Task<void> guardar();
    // "Guardar" of the draft being edited.
    QCoro::Task<void> guardarBorradorEdicion();
    // "Confirmar": update, certificates, preview, balancing, confirmation.
    QCoro::Task<void> confirmar();
    // One more look after a lost answer that the look-up could not settle.
    QCoro::Task<void> comprobarDeNuevo();

    // A lost answer is still unsettled: the action it belongs to stays closed.
    bool incierto() const { return static_cast<bool>(m_comprobar); }
    const QString &textoIncierto() const { return m_textoIncierto; }
    // The text of a lost answer that the look-up settled as not sent.
    const QString &textoNoEmitido() const { return m_textoNoEmitido; }

    // The same words the sequence uses: "el borrador" and "el comprobante confirmado".
    static IssueWords palabrasBorrador();
    static IssueWords palabrasConfirmacion();
    static IssueWords palabrasConstancia();

signals:
    void aviso(const UserNotice &aviso);
    // Saved or confirmed: the sheet closes with true after telling `mensaje`.
    void exito(const QString &mensaje);
    void changed();

private:
    enum class Accion { guardar, confirmar };
    void avisar(UserNotice::Kind kind, const QString &texto);
    bool puedeEmpezar();
    bool contenidoValido();
    void tomarResultado(Accion accion, const IssueResult<QJsonObject> &r);
    QCoro::Task<bool> actualizar();
    QCoro::Task<bool> resolverGapsConstancia();
    QCoro::Task<void> secuenciaConfirmar();
    void setIncierto(Accion accion, std::function<QCoro::Task<IssueResult<QJsonObject>>(const QObject *)> comprobar,
                     QString texto);
    void setNoEmitido(QString texto);

    NuevoComprobanteSheetState &m_state;
    Dialogos m_dialogos;
    Accion m_accionIncierta = Accion::guardar;
    std::function<QCoro::Task<IssueResult<QJsonObject>>(const QObject *)> m_comprobar;
    QString m_textoIncierto;
    QString m_textoNoEmitido;
    std::optional<IssueResult<QJsonObject>> m_resultadoConfirmacion;
};
