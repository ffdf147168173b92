#pragma once

#include "features/lookups/ubigeo_pick.h"
#include "features/modules/clientes/models/cliente.h"
#include "features/modules/facturacion/plantillas/domain/modelo_editor_reglas.h"

#include <QAbstractButton>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class FacturacionDetraccionForm;
class GuiaRutaPuntoField;
class InfoBannerModo;
class ModeloFacturacionDraft;
class ModuleMasterChoiceChip;
class PlantillaVariableMenuButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTextDocument;
class QVariantAnimation;
class UbigeosApi;

// One section card as the sections deliver it; the title pairs it with its preview.
struct ConfigSectionEntry
{
    QString icono;
    QString titulo;
    QWidget *contenido = nullptr;
    bool conVistaPrevia = false;

    // The card, built on demand around the content.
    QWidget *toCard(QWidget *context, QWidget *headerTrailing = nullptr) const;
};

// A label in a fixed 118 px column and its value view.
class ConfigFila : public QWidget
{
    Q_OBJECT
public:
    ConfigFila(const QString &label, QWidget *valor, QWidget *parent = nullptr);
    QLabel *labelView() const { return m_label; }

private:
    QLabel *m_label;
};

inline constexpr int kModeloOpcionTileMs = 160;

// The tile of one optional block in the editor's options bar.
class ModeloOpcionSquareTile : public QAbstractButton
{
    Q_OBJECT
public:
    struct Inputs
    {
        QString label;
        QString icon;
        bool active = false;
        bool selected = false;
        bool square = false;
        // None makes the tile inert.
        std::function<void()> onTap;
    };
    explicit ModeloOpcionSquareTile(Inputs inputs, QWidget *parent = nullptr, int durationMs = kModeloOpcionTileMs);
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Inputs m_inputs;
    double m_activeMix = 0;
    QVariantAnimation *m_anim;
};

// The detraction card's content: code and percentage, where the route
// comes from and the net-amount switch. Every edit goes into the draft.
class DetraccionModeloSection : public QWidget
{
    Q_OBJECT
public:
    DetraccionModeloSection(ModeloFacturacionDraft &draft, QLineEdit *porcentaje, UbigeosApi &ubigeos,
                            std::function<void()> onChanged, QWidget *parent = nullptr);

    FacturacionDetraccionForm *form() const { return m_form; }
    QWidget *routeBlock() const { return m_route; }
    ModuleMasterChoiceChip *guiaChip() const { return m_guiaChip; }
    ModuleMasterChoiceChip *personalizarChip() const { return m_personalizarChip; }
    InfoBannerModo *guiaBanner() const { return m_guiaBanner; }
    QWidget *puntosBlock() const { return m_puntos; }
    GuiaRutaPuntoField *origenField() const { return m_origen; }
    GuiaRutaPuntoField *destinoField() const { return m_destino; }
    QLineEdit *lugarOrigen() const { return m_lugarOrigen; }
    QLineEdit *lugarDestino() const { return m_lugarDestino; }
    QCheckBox *netoSwitch() const { return m_neto; }

    void onCodigoChanged(const QString &codigo);

private:
    void set(const std::function<void()> &cambio);
    void redraw();
    void onPctChanged(const QString &texto);
    void onUbigeoChanged(const std::optional<QString> &codigo, bool origen, const std::optional<UbigeoPick> &pick);
    void limpiarPersonalizados();

    ModeloFacturacionDraft &m_draft;
    QPointer<QLineEdit> m_porcentaje;
    std::function<void()> m_onChanged;
    QLineEdit *m_lugarOrigen;
    QLineEdit *m_lugarDestino;
    std::optional<UbigeoPick> m_origenPick;
    std::optional<UbigeoPick> m_destinoPick;
    FacturacionDetraccionForm *m_form;
    QWidget *m_route;
    ModuleMasterChoiceChip *m_guiaChip;
    ModuleMasterChoiceChip *m_personalizarChip;
    InfoBannerModo *m_guiaBanner;
    QWidget *m_puntos;
    GuiaRutaPuntoField *m_origen;
    GuiaRutaPuntoField *m_destino;
    QCheckBox *m_neto;
};

// What the editor hands the sections: the draft, the texts it owns and its callbacks.
struct ModeloConfigSectionsInputs
{
    Cliente cliente;
    ModeloFacturacionDraft *draft = nullptr;
    QLineEdit *nombre = nullptr;
    QTextDocument *glosa = nullptr;
    QTextDocument *observacion = nullptr;
    QTextDocument *cuentas = nullptr;
    QLineEdit *porcentaje = nullptr;
    UbigeosApi *ubigeos = nullptr;
    std::function<void()> recordarGlosa;
    std::function<void()> recordarCuentas;
    std::function<void(const QString &)> insertarGlosa;
    std::function<void(const QString &)> insertarCuentas;
    // The live fields, so the editor can reach their caret.
    std::function<void(QPlainTextEdit *)> campoGlosa;
    std::function<void(QPlainTextEdit *)> campoCuentas;
    QMap<QString, QString> valoresViaje;
    QMap<QString, QString> valoresCuentas;
    std::function<void()> onChanged;
};

// The content of the configuration cards of each panel. Made anew for each
// layout of the panel; the sections read the draft when built and write
// every edit straight into it, then tell the host.
class ModeloFacturacionConfigSections
{
public:
    explicit ModeloFacturacionConfigSections(ModeloConfigSectionsInputs inputs);

    QList<ConfigSectionEntry> buildEntriesForPanel(QWidget *context, ModeloEditorPanel panel) const;
    ConfigSectionEntry buildComplementoEntry(QWidget *context, ModeloComplementoOpcion opcion) const;
    QWidget *buildComplementosHub(QWidget *context) const;

    QWidget *seccionGeneral(QWidget *context) const;
    QWidget *seccionDetalleGlosa(QWidget *context) const;
    QWidget *seccionObservaciones(QWidget *context) const;
    QWidget *seccionDocumentos(QWidget *context) const;
    QWidget *seccionDetraccion(QWidget *context) const;
    QWidget *seccionLugarEntrega(QWidget *context) const;

    // The text for the client card: the commercial name, else the legal one, else "—".
    static QString nombreClienteContexto(const Cliente &cliente);

private:
    QPlainTextEdit *campoTexto(QTextDocument *documento, const QString &hint, int minLineas, int maxLineas) const;

    ModeloConfigSectionsInputs m_in;
};
