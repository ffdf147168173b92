#pragma once

#include "widgets/themed_icon_view.h"

#include <QAbstractButton>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class CircularProgressIndicator;
class FinanzasClampedText;
class QLabel;
class QToolButton;
class QVBoxLayout;

// One attached file as the owning sheet describes it for each rebuild.
struct FinanzasAdjuntoEntry
{
    QString nombre;                           // blank shows "Adjunto"
    std::optional<QByteArray> thumbnailBytes; // none, or no picture: the PDF placeholder
    std::function<void()> onOpen;             // none: the tile does not open
    std::function<void()> onRemove;           // none: no remove button
};

// The attachments block as the owner configures it. The field itself never
// picks, uploads, stores or opens anything: it calls the owner's actions and
// the owner hands it a new configuration.
struct FinanzasAdjuntoFieldConfig
{
    std::optional<QString> label;
    std::optional<QString> hint;
    QList<FinanzasAdjuntoEntry> entries;
    bool busy = false;
    bool editable = true;
    bool showPicker = true;
    std::function<QCoro::Task<void>()> onPick; // the owner's pick-and-upload flow
    bool allowImages = true;
    std::optional<QString> pickerLabel;
};

// The 52 × 52 picture of a tile: the thumbnail bytes decoded on a worker and
// cut to fill, or the PDF placeholder for bytes that are missing or no picture.
class FinanzasAdjuntoThumbnail : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSide = 52;

    explicit FinanzasAdjuntoThumbnail(QWidget *parent = nullptr);

    // The same bytes change nothing; other bytes are decoded anew.
    void setBytes(const std::optional<QByteArray> &bytes);
    bool decoding() const { return m_decoding; }
    bool showsPlaceholder() const { return m_image.isNull(); }
    QImage image() const { return m_image; }

signals:
    // The decoding of the current bytes ended (with a picture or without).
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> decode(QByteArray bytes, quint64 generation);

    std::optional<QByteArray> m_bytes;
    QImage m_image;
    bool m_decoding = false;
    quint64 m_generation = 0;
};

// One attached document: its thumbnail, name and open mark in a row that
// opens it, and a remove button after the row.
class FinanzasAdjuntoTile : public QWidget
{
    Q_OBJECT
public:
    FinanzasAdjuntoTile(const FinanzasAdjuntoEntry &entry, bool busy, QWidget *parent = nullptr);

    void setEntry(const FinanzasAdjuntoEntry &entry, bool busy);
    bool openable() const;
    QString displayedName() const;
    FinanzasAdjuntoThumbnail *thumbnail() const { return m_thumbnail; }
    QAbstractButton *openArea() const { return m_row; }
    QWidget *openIcon() const { return m_openIcon; }
    // None when the entry has no remove action.
    QToolButton *removeButton() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyTheme();

    FinanzasAdjuntoEntry m_entry;
    bool m_busy = false;
    QAbstractButton *m_row;
    FinanzasAdjuntoThumbnail *m_thumbnail;
    FinanzasClampedText *m_name;
    ThemedIconView *m_openIcon;
    QToolButton *m_remove;
};

// The pick area's box: an icon and a label, or a spinner and "Subiendo…"
// while busy. Tappable only when it has an action and is not busy.
class FinanzasAdjuntoDropZone : public QAbstractButton
{
    Q_OBJECT
public:
    FinanzasAdjuntoDropZone(const QString &icon, const QString &label, std::function<void()> onTap, bool busy,
                            QWidget *parent = nullptr);

    void setState(const QString &label, std::function<void()> onTap, bool busy);
    bool tappable() const { return m_onTap && !m_busy; }
    bool busy() const { return m_busy; }
    QString displayedLabel() const;
    CircularProgressIndicator *spinner() const { return m_spinner; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();

    QString m_label;
    std::function<void()> m_onTap;
    bool m_busy = false;
    ThemedIconView *m_icon;
    CircularProgressIndicator *m_spinner;
    QLabel *m_text;
};

// The pick area as the field configures it: active while editable and not
// busy; its label is the given one, else "PDF / imagen" or "PDF".
class FinanzasAdjuntoPicker : public QWidget
{
    Q_OBJECT
public:
    FinanzasAdjuntoPicker(std::function<QCoro::Task<void>()> onPick, bool busy, bool enabled, bool allowImages,
                          const std::optional<QString> &label, QWidget *parent = nullptr);

    void setState(std::function<QCoro::Task<void>()> onPick, bool busy, bool enabled, bool allowImages,
                  const std::optional<QString> &label);
    bool active() const { return m_enabled && !m_busy; }
    FinanzasAdjuntoDropZone *dropZone() const { return m_zone; }

    static QString labelFor(bool allowImages, const std::optional<QString> &label);

private:
    void pick();

    std::function<QCoro::Task<void>()> m_onPick;
    bool m_busy = false;
    bool m_enabled = false;
    FinanzasAdjuntoDropZone *m_zone;
};

// The attachments block of the finance sheets: caption, the tiles in order,
// the pick area, or "Sin adjunto" when there is neither.
class FinanzasAdjuntoField : public QWidget
{
    Q_OBJECT
public:
    explicit FinanzasAdjuntoField(FinanzasAdjuntoFieldConfig config, QWidget *parent = nullptr);

    // The owner's rebuild: tiles are kept and updated in place, so a thumbnail
    // whose bytes did not change is not decoded again.
    void setConfig(FinanzasAdjuntoFieldConfig config);
    const FinanzasAdjuntoFieldConfig &config() const { return m_config; }

    QList<FinanzasAdjuntoTile *> tiles() const { return m_tiles; }
    // None when the configuration offers no pick area.
    FinanzasAdjuntoPicker *picker() const;
    QLabel *captionLabel() const { return m_caption; }
    QLabel *hintLabel() const { return m_hint; }
    QLabel *emptyLabel() const { return m_empty; }

private:
    void applyTheme();

    FinanzasAdjuntoFieldConfig m_config;
    QLabel *m_caption;
    QLabel *m_hint;
    QWidget *m_captionGap;
    QVBoxLayout *m_tileColumn;
    QWidget *m_tilesBox;
    QList<FinanzasAdjuntoTile *> m_tiles;
    QWidget *m_pickerGap;
    FinanzasAdjuntoPicker *m_picker;
    QLabel *m_empty;
};
