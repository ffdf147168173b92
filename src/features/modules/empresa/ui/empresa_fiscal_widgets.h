#pragma once

#include "theme/korvan_text_style.h"

#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

class CircularProgressIndicator;
class KorvanLabeledField;
class QAction;
class QLabel;
class QLineEdit;

namespace empresa_ui {

// A label restyled on every theme change.
QLabel *themedLabel(const QString &text, std::function<KorvanTextStyle(const QWidget *)> style, QWidget *parent);
// A centred spinner of `diameter` px in a box `margin` px high above and below it.
QWidget *spinnerBox(QWidget *parent, int margin, int diameter);
// The company screen's section card: the section header over a glass panel holding `content`.
QWidget *sectionCard(const QString &icon, const QString &title, QWidget *content);
// Insets of a panel: `narrow` below a 600 wide window, `wide` from 600 up.
void followWindowPadding(QWidget *surface, int narrow, int wide);
// The green of the check badges (#388E3C light, #5EEAD4 dark).
QColor badgeGreen(const QWidget *context);

} // namespace empresa_ui

// Wrapped text that may also break inside a word too long for its line (the
// technical notice names a long setting), so it never widens a narrow window.
class EmpresaWrappedText : public QWidget
{
    Q_OBJECT
public:
    EmpresaWrappedText(const QString &text, std::function<KorvanTextStyle(const QWidget *)> style, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    std::function<KorvanTextStyle(const QWidget *)> m_style;
};

// The full-width 56 px uploader-style button of the Fiscal cards: icon in the
// brand colour, a check badge in its top-right corner, a spinner in place of
// the icon while busy, the primary container as fill while "open".
class EmpresaUploaderToggle : public QPushButton
{
    Q_OBJECT
public:
    EmpresaUploaderToggle(const QString &icon, const QString &label, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    // The Material icon shown when not busy.
    void setIconName(const QString &icon);
    const QString &iconName() const { return m_icon; }
    void setBadge(bool shown);
    void setBusy(bool busy);
    void setOpen(bool open);
    void setIconColor(std::function<QColor(const QWidget *)> color);
    // Where the check badge sits (size, distance from the top and from the right)
    // and the icon size, from 600 px up and below.
    struct Metrics
    {
        int badge = 20;
        int top = 6;
        int right = 8;
        int icon = 22;
    };
    void setMetrics(Metrics wide, Metrics narrow);
    Metrics metrics() const;
    bool hasBadge() const { return m_badgeShown; }
    bool isOpen() const { return m_open; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void restyle();
    void placeOverlays();

    QString m_icon;
    QString m_label;
    bool m_badgeShown = false;
    bool m_busy = false;
    bool m_open = false;
    std::function<QColor(const QWidget *)> m_iconColor;
    Metrics m_wide;
    Metrics m_narrow;
    QLabel *m_badge;
    CircularProgressIndicator *m_spinner;
};

// A secret input: masked with "•" while hidden, an eye to show it ("Ver clave"
// / "Ocultar clave"). Read-only mode shows only a fixed mask with an "Editar"
// action. The text is never filled from the service.
class EmpresaSecretField : public QWidget
{
    Q_OBJECT
public:
    EmpresaSecretField(const QString &label, bool withTooltips = true, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    void setLabel(const QString &label);
    // Editable: `hidden` decides the masking.
    void showEditable(const QString &text, bool hidden);
    // Read-only: the mask, never selectable, with "Editar".
    void showMask(const QString &mask);

signals:
    void textEdited(const QString &text);
    void visibilityToggled();
    void editRequested();

private:
    QLineEdit *m_edit;
    KorvanLabeledField *m_field;
    QAction *m_eye;
    QAction *m_editar;
    bool m_tooltips;
    bool m_readOnly = false;
};
