#pragma once

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class GuiaLineasBienes;
class QToolButton;
class QVBoxLayout;

// How a guide form's goods lines behave; the shipper's and the carrier's
// forms share the section and differ only here.
struct GuiaLineasBienesOpciones
{
    // Enter in the description takes the highlighted suggestion.
    bool enterAceptaSugerencia = false;
    // The keyboard may capitalise the description's sentences.
    bool mayusculaInicial = false;
    // Lines of a suggestion before its ellipsis; 0 shows it whole.
    int lineasPorSugerencia = 2;
    // A chosen unit is stored normalised for goods, or as chosen.
    bool normalizarUnidad = true;

    static GuiaLineasBienesOpciones remitente() { return {}; }
    static GuiaLineasBienesOpciones transportista() { return {true, true, 0, false}; }
};

// "Bienes a trasladar": one block per goods line (description with the cargo
// catalogue, quantity, unit), kept with its line by the line's key; a removed
// line's block is hidden and kept until the section goes.
class GuiaLineasBienesSection : public QWidget
{
    Q_OBJECT
public:
    explicit GuiaLineasBienesSection(GuiaLineasBienes &lineas,
                                     GuiaLineasBienesOpciones opciones = GuiaLineasBienesOpciones::remitente(),
                                     QWidget *parent = nullptr);
    ~GuiaLineasBienesSection() override;

    // Entries arrive once loaded: a plain description becomes an autocomplete and keeps its text.
    void setCatalogo(const QStringList &catalogo);
    void setEnviando(bool enviando);
    QToolButton *agregarButton() const { return m_agregar; }
    // The block of the line with that key (kept while the section lives).
    QWidget *bloque(quint64 key) const { return m_bloques.value(key); }

signals:
    void changed();

private:
    void sync();
    QWidget *crearBloque(quint64 key);

    GuiaLineasBienes &m_lineas;
    GuiaLineasBienesOpciones m_opciones;
    QStringList m_catalogo;
    bool m_enviando = false;
    QVBoxLayout *m_column;
    QToolButton *m_agregar;
    QHash<quint64, QWidget *> m_bloques;
};
