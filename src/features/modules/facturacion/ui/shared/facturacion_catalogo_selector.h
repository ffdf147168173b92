#pragma once

#include "features/modules/facturacion/base/domain/facturacion_catalogo_opcion.h"

#include <QComboBox>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class KorvanLabeledField;
class OneShotTimer;
class QLabel;
class QStackedLayout;

// The closed box of a catalogue selector: the code in bold, " · " and the
// entry's name, or the code alone.
class FacturacionCatalogoCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit FacturacionCatalogoCombo(QWidget *parent = nullptr);
    void setCodeOnly(bool codeOnly);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The longest code of the catalogues shown this way.
    static constexpr int kCodigoCaracteres = 4;
    // Room for a code and the start of its name: a narrow box elides the name, never the code.
    static constexpr int kCodigoYNombreCaracteres = 12;
    bool m_codeOnly = false;
};

struct FacturacionCatalogoSelectorInputs
{
    QList<FacturacionCatalogoOpcion> opciones;
    QString seleccionado;
    QString label;
    bool enabled = true;
    bool compact = false;
    bool codeOnly = false;
};

// A drop-down of a short catalogue. It shows the selected code, or the first
// entry when the code is not offered, but reports only what the user
// chooses, and that after the current event; a value set by the owner is
// never reported back.
class FacturacionCatalogoSelector : public QWidget
{
    Q_OBJECT
public:
    explicit FacturacionCatalogoSelector(QWidget *parent = nullptr);
    ~FacturacionCatalogoSelector() override;

    void setOnChanged(std::function<void(const QString &)> onChanged) { m_onChanged = std::move(onChanged); }
    void setInputs(const FacturacionCatalogoSelectorInputs &inputs);

    QString resolvedCode() const;
    // The box of the entries; null while there are none.
    FacturacionCatalogoCombo *combo() const { return m_combo; }
    QLabel *emptyView() const { return m_empty; }
    // Changes each time the box is made anew (another label or entry set).
    int rebuilds() const { return m_rebuilds; }

    // The entry's one line: "CODE · name".
    static QString fila(const FacturacionCatalogoOpcion &opcion);

private:
    void rebuild();
    void onActivated(int index);

    std::function<void(const QString &)> m_onChanged;
    FacturacionCatalogoSelectorInputs m_inputs;
    QString m_key;
    int m_rebuilds = 0;
    KorvanLabeledField *m_field = nullptr;
    FacturacionCatalogoCombo *m_combo = nullptr;
    QLabel *m_empty = nullptr;
    std::unique_ptr<OneShotTimer> m_report;
};
