#pragma once

#include "core/api/ordered_json.h"
#include "features/lookups/identity_lookups.h"
#include "features/modules/clientes/models/cliente.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class OneShotTimer;
class TimerSource;

// How long a guide field waits after the last keystroke before it looks the
// typed number up.
struct GuiaLookupPausas
{
    static constexpr std::chrono::milliseconds ruc{350};
    static constexpr std::chrono::milliseconds dni{500};
    static constexpr std::chrono::milliseconds placa{500};
    // The shipper guide's carrier RUC.
    static constexpr std::chrono::milliseconds rucTransportista{500};
};

// The look-ups a party field asks, injected: the shared RUC look-up (throws
// on failure, as the customers' repository does) and the shared DNI look-up
// (none when it found nothing). Each call's own answer is what is applied.
struct PartyLookupServices
{
    std::function<QCoro::Task<RucLookupResult>(QString ruc)> ruc;
    std::function<QCoro::Task<std::optional<DniLookupResult>>(QString dni)> dni;
    // The active customer with that id, none when it is not among them.
    std::function<std::optional<Cliente>(qint64 idCliente)> clienteActivo;
    // The carrier's MTC registration of a RUC (none when nothing was found).
    std::function<QCoro::Task<std::optional<MtcRucLookupResult>>(QString ruc)> mtc;
};

struct PartyLookupOptions
{
    std::chrono::milliseconds rucPause = GuiaLookupPausas::ruc;
    std::chrono::milliseconds dniPause = GuiaLookupPausas::dni;
    // Only RUC numbers (a subcontractor, a document's issuer): DNI mode never looks up.
    bool soloRuc = false;
    // A number that departs from the looked-up RUC also empties the name.
    bool vaciarNombreAlOlvidarRuc = false;
    // The found number is forgotten as soon as the typed one departs from it
    // (in RUC mode too), and a number of another length cancels the pending look-up.
    bool olvidarAlDiferir = false;
    // A document type chosen also drops the catalogue customer.
    bool tipoLimpiaCliente = false;
    // No type of its own: 8 digits are a DNI, 11 a RUC.
    bool documentoPorLongitud = false;
    // The name cannot be typed: a look-up always writes it, and a failed one empties it.
    bool nombreDeConsulta = false;

    // The carrier guide's shipper and consignee.
    static PartyLookupOptions parteGrt();
    // Its subcontractor: a RUC whose name goes with the number.
    static PartyLookupOptions subcontratadorGrt();
    // The freight payer when it is a third party.
    static PartyLookupOptions pagadorGrt();
    // The related document's issuer.
    static PartyLookupOptions emisorDocumentoGrt();
};

// One party of a guide (consignee, buyer, …): document type ("6" RUC, "1"
// DNI), number, name, the catalogue customer it came from, and the identity
// look-up that completes a typed number. The state is this field's own: two
// parties looking up at once never see each other's answer. Values set by the
// program are not typing: only onNumeroEditado schedules a look-up.
class PartyLookup : public QObject
{
    Q_OBJECT
public:
    static inline const QString tipoRuc = QStringLiteral("6");
    static inline const QString tipoDni = QStringLiteral("1");
    static inline const QString rucInvalido = QStringLiteral("El RUC debe tener 11 dígitos.");
    static inline const QString dniInvalido = QStringLiteral("El DNI debe tener 8 dígitos.");
    static inline const QString datosDetectados = QStringLiteral("Datos detectados");
    static inline const QString documentoPorLongitudInvalido = QStringLiteral("Ingresá 8 dígitos (DNI) u 11 (RUC).");

    // Without timers, the app timers make the pauses.
    explicit PartyLookup(PartyLookupServices services, PartyLookupOptions options = {},
                         TimerSource *timers = nullptr, QObject *parent = nullptr);
    ~PartyLookup() override;

    const QString &tipoDoc() const { return m_tipoDoc; }
    bool esDni() const;
    const QString &numero() const { return m_numero; }
    const QString &nombre() const { return m_nombre; }
    const std::optional<qint64> &clienteId() const { return m_clienteId; }
    const std::optional<QString> &rucConsultado() const { return m_rucConsultado; }
    const std::optional<QString> &dniConsultado() const { return m_dniConsultado; }
    bool rucLoading() const { return m_rucLoading; }
    bool dniLoading() const { return m_dniLoading; }
    // The look-up of the current mode runs: the number field is locked.
    bool buscando() const { return esDni() ? m_dniLoading : m_rucLoading; }
    const std::optional<QString> &docError() const { return m_docError; }
    const std::optional<QString> &dniInfo() const { return m_dniInfo; }
    bool rucPausado() const;
    bool dniPausado() const;

    // The user typed in the number field.
    void onNumeroEditado(const QString &text);
    // The user typed in the name field.
    void setNombre(const QString &text);
    // A document type chosen (none or "" when the choice is neither).
    void onTipoDocElegido(const std::optional<QString> &tipo);
    // A catalogue customer: its number counts as found, so nothing is looked up.
    void aplicarCliente(const Cliente &cliente);
    // "Otro …" chosen: the customer and what was found are forgotten; the texts stay.
    void elegirOtro();
    // Values the program sets (a motive preset, a corrected guide); a number
    // marked found is not looked up automatically.
    void aplicarValores(const QString &tipo, const QString &numero, const QString &nombre, bool marcarConsultado);
    // Every value back to a new party's, pauses cancelled.
    void reset();

    // One look-up: `pedido` when the user asked (search button, Enter), which
    // also shows a wrong length; `force` looks up a number already found.
    QCoro::Task<void> consultarRuc(bool pedido, bool force = false);
    QCoro::Task<void> consultarDni(bool pedido, bool force = false);
    // The look-up of the current mode, as the search button and Enter ask it.
    // A number typed by length that is neither 8 nor 11 digits long is
    // refused with its text only from the button.
    QCoro::Task<void> consultar(bool desdeBoton = true);
    const PartyLookupOptions &options() const { return m_options; }

    // {tipo_doc, num_doc, razon_social}, trimmed.
    OrderedJsonObject toPayload() const;

signals:
    void changed();

private:
    void cancelarPausas();

    PartyLookupServices m_services;
    PartyLookupOptions m_options;
    std::unique_ptr<OneShotTimer> m_rucTimer;
    std::unique_ptr<OneShotTimer> m_dniTimer;
    QString m_tipoDoc = tipoRuc;
    QString m_numero;
    QString m_nombre;
    std::optional<qint64> m_clienteId;
    std::optional<QString> m_rucConsultado;
    std::optional<QString> m_dniConsultado;
    bool m_rucLoading = false;
    bool m_dniLoading = false;
    std::optional<QString> m_docError;
    std::optional<QString> m_dniInfo;
};

// Closes a guide form once: its generation moves on (answers still on their
// way change nothing) and its parties stop looking up and forget. False when
// the form was already closed.
bool cerrarFormularioGuia(bool &activo, int &generacion, QObject *owner, std::initializer_list<PartyLookup *> partes);
