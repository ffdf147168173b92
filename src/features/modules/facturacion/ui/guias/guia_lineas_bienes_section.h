#pragma once

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class GuiaLineasBienes;
class QToolButton;
class QVBoxLayout;

// "Bienes a trasladar": one block per goods line (description with the cargo
// catalogue, quantity, unit), kept with its line by the line's key; a removed
// line's block is hidden and kept until the section goes.
class GuiaLineasBienesSection : public QWidget
{
    Q_OBJECT
public:
    explicit GuiaLineasBienesSection(GuiaLineasBienes &lineas, QWidget *parent = nullptr);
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
    QStringList m_catalogo;
    bool m_enviando = false;
    QVBoxLayout *m_column;
    QToolButton *m_agregar;
    QHash<quint64, QWidget *> m_bloques;
};
