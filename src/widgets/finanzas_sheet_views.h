#pragma once

#include "theme/korvan_text_style.h"
#include "widgets/finanzas_sheet_style.h"

#include <QAbstractButton>
#include <QMargins>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class CircularProgressIndicator;
class KorvanSurface;
class QBoxLayout;
class ModuleMasterSheetSaveButton;

struct FinanzasFabOptions
{
    QString heroTag;
    std::optional<QString> labelNarrow; // shown instead of the label in windows under 420 wide
};

struct FinanzasSelectionBandOptions
{
    QString amountSubtitle;
    QString key; // becomes the band's object name
    QString selectionCaption = QStringLiteral("Selección");
    // The card widens past its screen-based width to show the whole amount
    // (several currencies on one line).
    bool widenToAmount = false;
};

// Text wrapped to at most `maxLines` lines (0: no limit), the last one cut with
// an ellipsis, in a style read from the theme in effect each time it is drawn.
class FinanzasClampedText : public QWidget
{
    Q_OBJECT
public:
    using StyleOf = std::function<KorvanTextStyle(const QWidget *)>;

    FinanzasClampedText(const QString &text, StyleOf style, int maxLines = 0, Qt::Alignment alignment = Qt::AlignLeft,
                        QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    int maxLines() const { return m_maxLines; }
    Qt::Alignment alignment() const { return m_alignment; }
    KorvanTextStyle textStyle() const { return m_style(this); }
    // The lines as drawn at `width` (the current content width when none).
    QStringList displayedLines(std::optional<int> width = std::nullopt) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double linePitch() const;

    QString m_text;
    StyleOf m_style;
    int m_maxLines;
    Qt::Alignment m_alignment;
};

// A box painted with a decoration computed from the theme in effect, holding
// one child with insets.
class FinanzasDecoratedBox : public QWidget
{
    Q_OBJECT
public:
    using DecorationOf = std::function<FinanzasBoxDecoration(const QWidget *)>;

    FinanzasDecoratedBox(QWidget *child, const QMargins &padding, DecorationOf decoration, QWidget *parent = nullptr);

    FinanzasBoxDecoration decoration() const { return m_decoration(this); }
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child;
    DecorationOf m_decoration;
};

// How a choice chip is laid out; the two entry points of FinanzasSheetTheme fill it.
struct FinanzasChoiceChipLook
{
    bool centred = false;
    bool expand = false;
    std::optional<int> minHeight;
    double fontSize = 12;
    int iconSize = 15;
    int insetHorizontal = 8;
    int insetVertical = 5;
    bool keepEnabledLook = false;
    // Icon above a centred label of up to two lines (broken at '\n' or
    // between words), so narrow segments keep their whole label.
    bool stacked = false;
};

// A small chip used as a radio option. Without an action it is read-only and,
// unless it keeps the enabled look, greyed at 0.72 opacity.
class FinanzasChoiceChip : public QAbstractButton
{
    Q_OBJECT
public:
    FinanzasChoiceChip(const QString &icon, const QString &label, std::function<void()> onTap, bool selected,
                       const FinanzasChoiceChipLook &look, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setOnTap(std::function<void()> onTap);
    bool hasAction() const { return bool(m_onTap); }

    const FinanzasChoiceChipLook &look() const { return m_look; }
    QString label() const { return text(); }
    QString iconName() const { return m_icon; }
    bool looksEnabled() const { return hasAction() || m_look.keepEnabledLook; }
    double opacity() const { return looksEnabled() ? 1.0 : 0.72; }
    QColor fillColor() const;
    QColor borderColor() const;
    double borderWidth() const { return m_selected ? 1.5 : 1.0; }
    QColor iconColor() const;
    KorvanTextStyle labelStyle() const;
    QString displayedLabel() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRect labelRect() const;
    QRectF stackedIconRect() const;
    int stackedTextFlags() const { return Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap; }
    int iconGap() const { return m_look.centred ? 6 : 5; }
    // A chip that carries its label alone keeps no room for an icon.
    int iconRoom() const { return m_icon.isEmpty() ? 0 : m_look.iconSize + iconGap(); }

    QString m_icon;
    std::function<void()> m_onTap;
    bool m_selected;
    FinanzasChoiceChipLook m_look;
};

// The extended floating action button of sheets and list screens: the narrow
// label, when given, replaces the label in windows under 420 wide.
class FinanzasModalSheetFab : public QPushButton
{
    Q_OBJECT
public:
    FinanzasModalSheetFab(const QString &icon, const QString &label, std::function<void()> onPressed,
                          const FinanzasFabOptions &options, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    std::optional<QString> labelNarrow() const { return m_labelNarrow; }
    QString heroTag() const { return m_heroTag; }
    QString iconName() const { return m_icon; }
    void setOnPressed(std::function<void()> onPressed);
    QColor backgroundColor() const;
    QColor foregroundColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void relabel();

    QString m_icon;
    QString m_label;
    std::optional<QString> m_labelNarrow;
    QString m_heroTag;
    std::function<void()> m_onPressed;
};

// A full-width button in the uploader style with an icon; busy, a spinner and
// the busy label replace them.
class FinanzasBusyIconButton : public QPushButton
{
    Q_OBJECT
public:
    using ColorOf = std::function<QColor(const QWidget *)>;

    FinanzasBusyIconButton(const QString &icon, ColorOf iconColor, const QString &label, const QString &busyLabel,
                           QWidget *parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    CircularProgressIndicator *spinner() const { return m_spinner; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QString m_icon;
    ColorOf m_iconColor;
    QString m_label;
    QString m_busyLabel;
    bool m_busy = false;
    CircularProgressIndicator *m_spinner;
};

// Two actions side by side (secondary 1 share, primary 2) from 420 wide, stacked below that.
class FinanzasConfirmarYGuardarPie : public QWidget
{
    Q_OBJECT
public:
    FinanzasConfirmarYGuardarPie(QWidget *primary, QWidget *secondary, QWidget *parent = nullptr);

private:
    void relayout();

    QWidget *m_primary;
    QWidget *m_secondary;
    QBoxLayout *m_layout;
    QSizePolicy::Policy m_primaryPolicy;
    QSizePolicy::Policy m_secondaryPolicy;
};

struct FinanzasRegistroFooterState
{
    bool confirming = false;
    bool saving = false;
    bool editingDraft = false;
    bool confirmed = false;
    bool busyExcepcion = false;
    // The sheet's own rules on top of busy (amounts, rights, a write whose
    // outcome is not known yet): false leaves the button inactive.
    bool canSave = true;
    bool canConfirm = true;

    bool busy() const { return busyExcepcion || saving || confirming; }
};

// The footer of the payment, collection and income registration sheets. Built
// once; setState switches between the confirmed, draft and new-record forms.
class FinanzasRegistroSheetFooter : public QWidget
{
    Q_OBJECT
public:
    FinanzasRegistroSheetFooter(const FinanzasRegistroFooterState &state, std::function<void()> onCancel,
                                std::function<void()> onConfirm, std::function<void()> onSave,
                                QWidget *columnaConfirmarOverride, QWidget *parent = nullptr);

    void setState(const FinanzasRegistroFooterState &state);
    const FinanzasRegistroFooterState &state() const { return m_state; }

    // The views of each form; only those of the current form are shown.
    ModuleMasterSheetSaveButton *confirmedButton() const { return m_confirmedButton; }
    QWidget *confirmColumn() const { return m_confirmColumn; }
    FinanzasBusyIconButton *confirmButton() const { return m_confirmButton; } // null with an override
    ModuleMasterSheetSaveButton *draftSaveButton() const { return m_draftSave; }
    QPushButton *cancelButton() const { return m_cancel; }
    ModuleMasterSheetSaveButton *newSaveButton() const { return m_newSave; }

private:
    FinanzasRegistroFooterState m_state;
    std::function<void()> m_onCancel;
    std::function<void()> m_onConfirm;
    std::function<void()> m_onSave;
    QWidget *m_confirmedPage;
    QWidget *m_draftPage;
    QWidget *m_newPage;
    ModuleMasterSheetSaveButton *m_confirmedButton;
    QWidget *m_confirmColumn;
    FinanzasBusyIconButton *m_confirmButton = nullptr;
    ModuleMasterSheetSaveButton *m_draftSave;
    QPushButton *m_cancel = nullptr;
    ModuleMasterSheetSaveButton *m_newSave;
};

// The band shown while rows of a list are selected: a glass card with the
// caption, the count and the sum, a control that clears the selection, and the
// action button beside it. Its sizes follow the width its parent offers.
class FinanzasSelectionGlassFabRow : public QWidget
{
    Q_OBJECT
public:
    FinanzasSelectionGlassFabRow(const QString &amountText, QWidget *actionButton, std::function<void()> onClear, int n,
                                 const FinanzasSelectionBandOptions &options, QWidget *parent = nullptr);

    void setSelection(int n, const QString &amountText, const QString &amountSubtitle = {});

    // The width offered: the parent's, or the window's when there is none.
    int offeredWidth() const;
    bool isNarrow() const { return offeredWidth() < FinanzasSheetStyle::kWideBreakpoint; }
    int bandHeight() const { return m_amountSubtitle.trimmed().isEmpty() ? 56 : 64; }
    int contentWidth() const;

    KorvanSurface *card() const { return m_card; }
    QAbstractButton *removeControl() const { return m_remove; }
    QWidget *actionButton() const { return m_action; }
    FinanzasClampedText *captionView() const { return m_caption; }
    QWidget *countBadge() const { return m_badge; }
    FinanzasClampedText *amountView() const { return m_amount; }
    FinanzasClampedText *subtitleView() const { return m_subtitle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void watchParent();

    QString m_amountSubtitle;
    bool m_widenToAmount = false;
    KorvanSurface *m_card;
    QWidget *m_content;
    FinanzasClampedText *m_caption;
    QWidget *m_badge;
    FinanzasClampedText *m_amount = nullptr;
    FinanzasClampedText *m_subtitle;
    QAbstractButton *m_remove;
    QWidget *m_action;
    QWidget *m_watchedParent = nullptr;
};
