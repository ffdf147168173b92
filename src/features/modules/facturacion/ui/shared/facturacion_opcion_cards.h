#pragma once

#include <QColor>
#include <QFrame>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

class FacturacionFold;
class QCheckBox;
class QLabel;
class QStackedLayout;
class QVariantAnimation;

inline constexpr int kFacturacionAcordeonMs = 280;
inline constexpr int kEditorSeccionFlipMs = 400;

// A card that switches an optional block of a voucher on and unfolds its
// content. The owner keeps the value: a tap on the header or the switch
// asks for the opposite, and the owner sets it back through setInputs.
class FacturacionOpcionAcordeonCard : public QFrame
{
    Q_OBJECT
public:
    struct Inputs
    {
        QString icon;
        QString title;
        QString subtitle;
        bool active = false;
        bool enabled = true;
        std::optional<QColor> accent;
        std::optional<QColor> subtitleColor;
    };

    // The card owns `content`; `durationMs` 0 folds at once.
    explicit FacturacionOpcionAcordeonCard(QWidget *content, QWidget *parent = nullptr,
                                           int durationMs = kFacturacionAcordeonMs);

    void setOnChanged(std::function<void(bool)> onChanged) { m_onChanged = std::move(onChanged); }
    void setInputs(const Inputs &inputs);
    const Inputs &inputs() const { return m_inputs; }

    QWidget *header() const { return m_header; }
    QCheckBox *toggle() const { return m_switch; }
    QWidget *contentBlock() const { return m_block; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();
    QColor accent() const;

    Inputs m_inputs;
    std::function<void(bool)> m_onChanged;
    QWidget *m_header;
    QLabel *m_iconTile;
    QLabel *m_title;
    QLabel *m_subtitle;
    QCheckBox *m_switch;
    QWidget *m_block;
    FacturacionFold *m_fold;
    QVariantAnimation *m_tint;
    double m_activeMix = 0;
};

// The show/hide-preview button of a template editor section.
class EditorSeccionPreviewTrigger : public QPushButton
{
    Q_OBJECT
public:
    explicit EditorSeccionPreviewTrigger(QWidget *parent = nullptr);
    void setShowing(bool showing);
    bool showing() const { return m_showing; }

private:
    void restyle();
    bool m_showing = false;
};

enum class EditorSeccionVariant
{
    form,
    preview,
};

// A numbered section card of the template editor: the index in a tinted
// circle, the title and a trailing control, then the body.
class EditorSeccionCard : public QFrame
{
    Q_OBJECT
public:
    EditorSeccionCard(const QString &index, const QString &title, QWidget *body, QWidget *trailing = nullptr,
                      EditorSeccionVariant variant = EditorSeccionVariant::form, QWidget *parent = nullptr);

private:
    void restyle();
    QLabel *m_index;
    QLabel *m_title;
};

// A section's form or its preview; the swap slides the incoming view in from
// the right as it fades in, and the height follows.
class EditorSeccionFlipPreview : public QFrame
{
    Q_OBJECT
public:
    EditorSeccionFlipPreview(QWidget *form, QWidget *preview, QWidget *parent = nullptr,
                             int durationMs = kEditorSeccionFlipMs);
    void setShowPreview(bool showPreview);
    bool showPreview() const { return m_showPreview; }
    QWidget *current() const;

private:
    QWidget *m_form;
    QWidget *m_preview;
    QStackedLayout *m_stack;
    int m_durationMs;
    bool m_showPreview = false;
    QVariantAnimation *m_slide = nullptr;
};

// The arrow between a form card and the preview card that follows it.
class EditorSeccionFlecha : public QWidget
{
    Q_OBJECT
public:
    explicit EditorSeccionFlecha(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
