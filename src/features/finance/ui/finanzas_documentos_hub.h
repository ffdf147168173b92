#pragma once

#include "features/finance/ui/finanzas_documento_item.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <optional>

class CircularProgressIndicator;
class ModalPanelRoute;
class QLabel;
class QPushButton;
class QToolButton;

// The documents dialog: one tile per record (thumbnail, tap to preview,
// button to save) and, for two or more, "Descargar todos en un PDF".
// Completes when the dialog closes; an empty list shows nothing.
QCoro::Task<void> showFinanzasDocumentosHub(QWidget *context, QList<FinanzasDocumentoItem> items, QString titulo,
                                            std::optional<QString> subtituloSheet = std::nullopt);
// The dialog for one stored attachment.
QCoro::Task<void> abrirFinanzasAdjuntoUnico(QWidget *context, FinanzasDocumentoLoader loader, QString id,
                                            QString nombreArchivo, QString titulo,
                                            QString dialogGuardarTitulo = QStringLiteral("Guardar documento"),
                                            std::optional<QString> subtitulo = std::nullopt);

// A thumbnail of a PDF's first page or the picture itself; none for anything else.
QCoro::Task<std::optional<QByteArray>> finanzasArchivoBytesToThumbPng(QByteArray bytes);
QCoro::Task<std::optional<QByteArray>> finanzasPdfBytesToFirstPageThumbPng(QByteArray bytes);
// The record's thumbnail, shared by records with the same id of the same
// organisation; a load that gives nothing is not kept, so it is tried again.
QCoro::Task<std::optional<QByteArray>> finanzasDocumentoThumb(FinanzasDocumentoItem item);
// Forgets every thumbnail (at the end of a login).
void clearFinanzasDocumentosThumbCache();
int finanzasDocumentosThumbCacheSize();

// The name and the one extension a single document is saved with: a PDF
// keeps or gets ".pdf"; a picture keeps its own kind's extension, never
// ".pdf" over picture bytes; anything else keeps the name as it is.
struct FinanzasNombreGuardado
{
    QString nombre;
    QString extension;
};
FinanzasNombreGuardado nombreGuardadoFinanzasDocumento(const QString &nombreArchivo, const QByteArray &bytes);

class FinanzasDocumentoTile : public QWidget
{
    Q_OBJECT
public:
    FinanzasDocumentoTile(const FinanzasDocumentoItem &item, QWidget *parent = nullptr);

    const FinanzasDocumentoItem &item() const { return m_item; }
    QToolButton *downloadButton() const { return m_download; }
    bool thumbnailPending() const { return m_pending; }
    bool showsThumbnail() const { return !m_thumb.isNull(); }

signals:
    void opened();
    void downloadRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<void> loadThumb();
    void applyTheme();

    FinanzasDocumentoItem m_item;
    bool m_pending = true;
    QImage m_thumb;
    QWidget *m_thumbBox;
    CircularProgressIndicator *m_spinner;
    QLabel *m_title;
    QLabel *m_subtitle;
    QLabel *m_openHint;
    QLabel *m_openIcon;
    QToolButton *m_download;
};

class FinanzasDocumentosHubDialog : public QWidget
{
    Q_OBJECT
public:
    FinanzasDocumentosHubDialog(QWidget *context, QList<FinanzasDocumentoItem> items, QString titulo,
                                std::optional<QString> subtituloSheet, QWidget *parent = nullptr);

    // The dialog's size for a window of that size.
    static QSize resolveSize(QSize window);

    bool merging() const { return m_merging; }
    QList<FinanzasDocumentoTile *> tiles() const { return m_tiles; }
    QPushButton *mergeButton() const { return m_merge; }
    QToolButton *closeButton() const { return m_close; }
    QWidget *veil() const { return m_veil; }

    void openItem(int index);
    void downloadItem(int index);
    void mergeAll();

signals:
    void closeRequested();
    // An action's last step ended (for observers and tests).
    void actionSettled();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<void> preview(FinanzasDocumentoItem item);
    QCoro::Task<void> download(FinanzasDocumentoItem item);
    QCoro::Task<void> merge();
    void setMerging(bool merging);
    void applyTheme();

    QPointer<QWidget> m_context;
    QList<FinanzasDocumentoItem> m_items;
    QString m_titulo;
    bool m_merging = false;
    QToolButton *m_close;
    QList<FinanzasDocumentoTile *> m_tiles;
    QPushButton *m_merge = nullptr;
    QWidget *m_veil;
};
