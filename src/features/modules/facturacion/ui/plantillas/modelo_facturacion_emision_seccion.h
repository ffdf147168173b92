#pragma once

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QWidget>

#include <functional>

struct FacturacionModo;
class FacturacionUnidadSelector;
class ModeloFacturacionDraft;
class ModuleMasterChoiceChip;
class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QVariantAnimation;

inline constexpr int kFacturacionModoCardMs = 150;

// One billing mode as a card of the mode row.
class FacturacionModoCard : public QAbstractButton
{
    Q_OBJECT
public:
    FacturacionModoCard(const FacturacionModo &modo, QWidget *parent = nullptr,
                        int durationMs = kFacturacionModoCardMs);
    const QString &modoId() const { return m_id; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    QSize sizeHint() const override { return {104, 78}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_id;
    QString m_label;
    QString m_icon;
    QString m_hint;
    bool m_selected = false;
    double m_mix = 0;
    QVariantAnimation *m_anim;
};

// A tinted note with an icon, a title and a text; the detraction section uses it too.
class InfoBannerModo : public QFrame
{
    Q_OBJECT
public:
    explicit InfoBannerModo(QWidget *parent = nullptr);
    void setContenido(const QString &icono, const QString &titulo, const QString &texto);
    QString titulo() const;
    QString texto() const;

private:
    void restyle();
    QString m_icono;
    QLabel *m_iconView;
    QLabel *m_titulo;
    QLabel *m_texto;
};

// The "Emisión" card's content: the mode cards, the chosen mode's note and
// the guided or manual choice of item type and unit. Every choice changes
// the draft and tells the host, which rebuilds this section.
class ModeloFacturacionEmisionSeccion : public QWidget
{
    Q_OBJECT
public:
    ModeloFacturacionEmisionSeccion(ModeloFacturacionDraft &draft, std::function<void()> onChanged,
                                    QWidget *parent = nullptr, int durationMs = kFacturacionModoCardMs);

    // Reads the draft again; nothing is torn down but the unit chips.
    void rebuild();

    const QList<FacturacionModoCard *> &modoCards() const { return m_cards; }
    InfoBannerModo *infoBanner() const { return m_info; }
    bool manualVisible() const;
    // The item-type chips ("Servicio", "Bien") of the block in view; empty
    // when the guided mode fixes the type.
    QList<ModuleMasterChoiceChip *> tipoChips() const;
    const QList<ModuleMasterChoiceChip *> &unidadChips() const { return m_unidadChips; }
    QLabel *tipoDato() const { return m_tipoDato; }
    FacturacionUnidadSelector *unidadSelector() const { return m_selector; }

private:
    void notificar();
    void rebuildUnidadChips(const QString &modoId);
    void pintarTipoDato();

    ModeloFacturacionDraft &m_draft;
    std::function<void()> m_onChanged;
    QList<FacturacionModoCard *> m_cards;
    InfoBannerModo *m_info;
    QStackedWidget *m_bloques;
    QWidget *m_guiado;
    QWidget *m_manual;
    QWidget *m_tipoGuiadoFila;
    QList<ModuleMasterChoiceChip *> m_tipoGuiado;
    QLabel *m_tipoDato;
    QLabel *m_tipoDatoIcono;
    QHBoxLayout *m_unidadesFila;
    QList<ModuleMasterChoiceChip *> m_unidadChips;
    QList<ModuleMasterChoiceChip *> m_tipoManual;
    FacturacionUnidadSelector *m_selector;
    QString m_modoGuiado;
};
