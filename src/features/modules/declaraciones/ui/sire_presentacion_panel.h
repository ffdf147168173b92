#pragma once

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class BusyIconButton;
class CircularProgressIndicator;
class GuiaLlenadoSunat;
class OneShotTimer;
class QLabel;
class QPushButton;
class QVBoxLayout;
class SirePresentacionController;

enum class SirePanelModo { completar, generar };

// The body of the wizard's two SIRE pages: "Aceptar SIRE" (the books filed,
// the SIRE guide and the run that completes them) and "Generar" (each book's
// flow until SUNAT generated it, and SUNAT's portal). While a chosen book
// waits for "generado" it re-reads the phases 20 s after each re-read ends;
// one follow-up at most, none once the panel is gone.
class SirePresentacionPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSeguimiento{20000};

    SirePresentacionPanel(SirePresentacionController &controller, SirePanelModo modo, QWidget *parent = nullptr);
    ~SirePresentacionPanel() override;

    void setDatos(const std::optional<QJsonObject> &datos);
    void setOnAbrirPortal(std::function<void()> abrir);
    // The ready books, sales first.
    QList<bool> librosListos() const;
    bool seguimientoPendiente() const;

    QPushButton *botonCompletar() const;
    QPushButton *botonPortal() const { return m_portal; }
    GuiaLlenadoSunat *guia() const { return m_guia; }
    QLabel *textoPaso() const { return m_texto; }
    QLabel *tituloPaso() const { return m_titulo; }

private:
    void construir();
    void reflejar();
    void alCambiarControlador();
    void programarSeguimiento();
    QCoro::Task<void> seguirGenerado();
    QCoro::Task<void> completar(QList<bool> libros, QString titulo, QString mensaje);

    SirePresentacionController &m_ctrl;
    SirePanelModo m_modo;
    std::optional<QJsonObject> m_datos;
    std::function<void()> m_abrirPortal;
    std::unique_ptr<OneShotTimer> m_timer;
    QVBoxLayout *m_col = nullptr;
    CircularProgressIndicator *m_cargando = nullptr;
    QWidget *m_contenido = nullptr;
    GuiaLlenadoSunat *m_guia = nullptr;
    QWidget *m_tarjetaLibros = nullptr;
    QVBoxLayout *m_filasLibros = nullptr;
    QWidget *m_tarjetaPaso = nullptr;
    QLabel *m_check = nullptr;
    QLabel *m_titulo = nullptr;
    QLabel *m_texto = nullptr;
    QVBoxLayout *m_lineas = nullptr;
    BusyIconButton *m_completar = nullptr;
    QPushButton *m_portal = nullptr;
    QString m_huellaLibros;
};
