#pragma once

#include "services/app_update/app_version_manifest.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;
class ElidedTextLabel;
class FinanzasClampedText;
class ThemedIconView;
class KorvanSurface;

// What both update views show, read from the update service.
struct UpdateOfferState
{
    AppVersionManifest manifest;
    bool downloading = false;
    double progress = 0.0;
    std::optional<QString> statusMessage;
};

// A wide, cheap blur of what lies under frosted glass (only its colours show through).
QImage frostedBackdrop(const QImage &source);

// The accent of the update views: pure red.
inline constexpr QRgb kUpdateAccent = 0xFFFF0000;

// A thin rounded progress bar: the value when determinate, else a sliding segment.
class UpdateProgressBar : public QWidget
{
    Q_OBJECT
public:
    UpdateProgressBar(int height, QColor track, QWidget *parent = nullptr);

    // None runs the bar indeterminate.
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return m_value; }
    void setTrackColor(const QColor &track);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void syncAnimation();

    std::optional<double> m_value;
    QColor m_track;
    qreal m_phase = 0;
    QVariantAnimation *m_animation;
};

// The floating glass card that offers an optional update.
class SoftUpdateBanner : public QWidget
{
    Q_OBJECT
public:
    explicit SoftUpdateBanner(QWidget *parent = nullptr);

    void setState(const UpdateOfferState &state);
    // What lies under the card, already blurred; drawn behind the glass.
    void setBackdrop(const QImage &blurred);
    // Compact sizes below 420 px of window width.
    bool isCompact() const { return m_compact; }
    void applyLayoutClass();

    QPushButton *updateButton() const { return m_button; }
    QToolButton *closeButton() const { return m_close; }
    FinanzasClampedText *bodyLabel() const { return m_body; }
    UpdateProgressBar *progressBar() const { return m_bar; }
    QLabel *statusLabel() const { return m_status; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The body text: the notes, or the sentence that names the version.
    static QString bodyText(const AppVersionManifest &manifest);
    // "Actualizar", or "Descargando… N%" while downloading.
    static QString buttonLabel(bool downloading, double progress);

signals:
    void updateRequested();
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColors();

    bool m_compact = false;
    QImage m_backdrop;
    ThemedIconView *m_icon;
    ElidedTextLabel *m_title;
    FinanzasClampedText *m_body;
    QColor m_bodyColor;
    QToolButton *m_close;
    QWidget *m_progressBlock;
    UpdateProgressBar *m_bar;
    QLabel *m_status;
    QPushButton *m_button;
};

// The full-window barrier of a forced update: blocks everything below it and
// leaves only the installation.
class ForceUpdateBarrier : public QWidget
{
    Q_OBJECT
public:
    explicit ForceUpdateBarrier(QWidget *parent = nullptr);

    void setState(const UpdateOfferState &state, const QString &localVersionName,
                  std::optional<qint64> localVersionCode);

    QPushButton *updateButton() const { return m_button; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *notesLabel() const { return m_notes; }
    UpdateProgressBar *progressBar() const { return m_bar; }
    QLabel *statusLabel() const { return m_status; }
    KorvanSurface *card() const { return m_card; }

    static QString messageText(const AppVersionManifest &manifest, const QString &localVersionName,
                               std::optional<qint64> localVersionCode);

signals:
    void updateRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Every pointer event ends here: nothing below can be reached.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void placeCard();
    void applyColors();

    KorvanSurface *m_card;
    QLabel *m_title;
    QLabel *m_message;
    QLabel *m_notes;
    QWidget *m_progressBlock;
    UpdateProgressBar *m_bar;
    QLabel *m_status;
    QPushButton *m_button;
};
