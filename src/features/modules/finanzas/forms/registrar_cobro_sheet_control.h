#pragma once

#include "core/api/issue_once.h"
#include "features/modules/finanzas/forms/registrar_cobro_sheet_state.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

class CobrosRepository;

// What the sheet tells the user after an action, and what it does then.
struct RegistrarCobroFin
{
    enum class Aviso { ninguno, advertencia, error, exito };
    Aviso aviso = Aviso::ninguno;
    QString texto;
    // Close with a result (saved or confirmed); `onGuardado` follows.
    bool cerrarGuardado = false;
    // Close without a result (the company bears the detraction).
    bool cerrarSinResultado = false;
    // The warning sends the user to the company's wallets.
    bool irABilleteras = false;
};

// The collaborators of the register-collection sheet's writes.
struct RegistrarCobroEscrituras
{
    RegistrarCobroDependencias deps;
    // The receivables requests the look-ups after a lost answer read.
    CobrosRepository *cobros = nullptr;
};

// The register-collection sheet's data half: its state and every remote step
// (the wallet load, saving, confirming, the exception, the detraction
// decision), each write sent once and its outcome told the one way. A lost
// answer keeps the write closed while the service's lists are read again;
// when nobody can tell, `enDuda` holds and `comprobarDeNuevo` looks once more.
class RegistrarCobroSheetControl : public QObject
{
    Q_OBJECT
public:
    // The high petty-cash question: true only for "Confirmar de todas formas".
    using PreguntaMontoAlto = std::function<QCoro::Task<bool>(QString mensaje)>;
    // The exception dialog: the reason, none when cancelled.
    using ElegirMotivo = std::function<QCoro::Task<std::optional<QString>>(bool exceso)>;

    RegistrarCobroSheetControl(RegistrarCobroEscrituras escrituras, RegistrarCobroSheetParams params, QDateTime ahora,
                               QObject *parent = nullptr);
    ~RegistrarCobroSheetControl() override;

    RegistrarCobroSheetState &state() { return m_state; }
    const RegistrarCobroSheetState &state() const { return m_state; }
    // The rights loaded and `puede_confirmar`.
    bool derechoConfirmar() const;
    // The footer: the state's, closed while an outcome is unknown.
    RegistrarCobroPie pie() const;
    bool enDuda() const { return bool(m_comprobar); }
    // While a lost answer is looked for: the routine's text.
    const QString &comprobando() const { return m_comprobando; }
    // The last unknown outcome's text (kept while `enDuda`).
    const QString &textoDuda() const { return m_textoDuda; }

    // A PDF's first page as a small picture; none when it cannot be drawn.
    using MiniaturaDePdf = std::function<QCoro::Task<std::optional<QByteArray>>(QByteArray pdf)>;

    void setPreguntaMontoAlto(PreguntaMontoAlto f) { m_preguntaMontoAlto = std::move(f); }
    void setMiniaturaDePdf(MiniaturaDePdf f) { m_miniaturaDePdf = std::move(f); }
    void setElegirMotivo(ElegirMotivo f) { m_elegirMotivo = std::move(f); }

    // After the first frame: wallets, the first draft's method and wallet,
    // the service's current copy.
    QCoro::Task<void> arrancar();

    // The footer's actions; `formularioValido` and `economicoValido` are the
    // fields' and the selector's own checks.
    QCoro::Task<RegistrarCobroFin> guardar(bool formularioValido, bool economicoValido);
    QCoro::Task<RegistrarCobroFin> confirmar(bool formularioValido, bool economicoValido);
    QCoro::Task<RegistrarCobroFin> aplicarExcepcion(bool formularioValido, bool economicoValido);
    // "Comprobar de nuevo": one more look-up of the lost answer; found, the
    // interrupted action goes on.
    QCoro::Task<RegistrarCobroFin> comprobarDeNuevo();

    // Uploads the voucher PDF once (one at a time) and attaches it; the
    // thumbnail is the given picture, else the PDF's first page. An answer
    // lost on the way has nothing to look up: the pick is open again.
    QCoro::Task<RegistrarCobroFin> subirVoucher(QByteArray pdf, QString nombre, std::optional<QByteArray> miniatura);
    // Fetches a stored voucher and its thumbnail once per reference; a
    // failure or nothing leaves the tile without thumbnail, quietly.
    QCoro::Task<void> precargarMiniaturaVoucher();

    // The detraction decision of the sheet's one service, sent once; a lost
    // answer is looked up in the reloaded pending services before the choice
    // is offered again. Issued: the answer and the service updated with it.
    struct Decision
    {
        IssueEnd fin = IssueEnd::unknown;
        QString texto;
        std::optional<DetraccionResolverResult> resultado;
        std::optional<ServicioPendiente> servicio;
    };
    QCoro::Task<Decision> resolverDetraccion(QString modo);
    // Unknown decision: one more look-up.
    QCoro::Task<Decision> comprobarDecision();
    bool decisionEnDuda() const { return bool(m_comprobarDecision); }

signals:
    void changed();

private:
    enum class Accion { guardar, confirmar, excepcion };
    // Where a write run stands.
    struct Paso
    {
        IssueEnd fin = IssueEnd::issued;
        QString texto;
        std::exception_ptr fallo;
    };

    // `reanudando`: the run a lost answer stopped goes on past what it saved.
    QCoro::Task<RegistrarCobroFin> ejecutar(Accion accion, bool formularioValido, bool economicoValido,
                                            bool reanudando = false);
    QCoro::Task<Paso> persistir(RegistrarCobroPreparado datos, bool confirmarMontoAlto, bool confirmarDespues);
    QCoro::Task<Paso> conManejoCajaChica(RegistrarCobroPreparado datos, bool confirmarDespues);
    QCoro::Task<Paso> crearUnaVez(ServicioPendiente servicio, CobroNuevo cobro, RegistrarCobroPreparado datos);
    QCoro::Task<Paso> confirmarUnaVez(Cobro borrador, RegistrarCobroPreparado datos);
    QCoro::Task<RegistrarCobroFin> enviarExcepcion(qint64 idCobro, QString motivo, RegistrarCobroPreparado datos);
    // Unknown: the action stays closed until a look-up tells.
    void avisar() { emit changed(); }
    static RegistrarCobroFin finDe(const Paso &p);
    QCoro::Task<std::optional<QByteArray>> miniaturaDe(QByteArray pdf);

    RegistrarCobroEscrituras m_w;
    RegistrarCobroSheetState m_state;
    PreguntaMontoAlto m_preguntaMontoAlto;
    MiniaturaDePdf m_miniaturaDePdf;
    ElegirMotivo m_elegirMotivo;
    QString m_comprobando;
    QString m_textoDuda;
    // Set while unknown: the look-up, then what the action does once it is known.
    std::function<QCoro::Task<Paso>()> m_comprobar;
    std::function<QCoro::Task<RegistrarCobroFin>()> m_reanudar;
    // The services the current run has saved.
    QSet<qint64> m_guardadosEnCorrida;
    std::function<QCoro::Task<IssueResult<DetraccionResolverResult>>(const QObject *)> m_comprobarDecision;

    template <typename T, typename L>
    QCoro::Task<IssueResult<T>> emitir(IssueOnceRules<T, L> reglas);
    template <typename T, typename L>
    QCoro::Task<Paso> emitirPaso(IssueOnceRules<T, L> reglas, std::function<void(const T &)> aplicar);
    template <typename T>
    QCoro::Task<Paso> comprobarCon(std::function<QCoro::Task<IssueResult<T>>(const QObject *)> otraVez,
                                   std::function<void(const T &)> aplicar);
    template <typename T>
    Paso pasoDe(const IssueResult<T> &r, std::function<void(const T &)> aplicar);
    QCoro::Task<Decision> decisionDe(IssueResult<DetraccionResolverResult> r, QString modo);
};
