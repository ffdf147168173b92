/*
 * Builds a window of sample widgets under the application theme and checks, by reading palettes,
 * pixels and saved snapshots, that the looks are right in light and dark. Small free functions
 * make the samples; Gallery arranges them in a grid and keeps pointers to two of them for the
 * tests to probe. Samples registered with followKorvanTheme restyle themselves on a change of
 * mode, while pictured popups and icon pixmaps keep the colours they were built with. A
 * ThemeModeNotifier holds the chosen mode and a KorvanThemeApplier built on it puts the mode in
 * force, so both must exist before a gallery is made. Style sheet warnings from the whole run
 * collect in one list that cleanup() requires to be empty.
 */
#include "ui_test_main.h"
#include "services/preferences/theme_mode_notifier.h"
#include "theme/brand_assets.h"
#include "theme/korvan_fonts.h"
#include "theme/korvan_style_hooks.h"
#include "theme/korvan_theme.h"
#include "app/korvan_theme_applier.h"
#include "theme/korvan_theme_binding.h"
#include "theme/material_icons.h"

#include "snapshot.h"
#include "task_runner.h"
#include "temp_preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QTest>

namespace tst_theme_gallery {

using test_support::runTask;

namespace {

// Kept at namespace scope because a Qt message handler is a plain function pointer and can carry
// no state of its own.
QStringList g_styleSheetWarnings;
QtMessageHandler g_previousHandler = nullptr;

// Sees each message logged once initTestCase() has installed it. Matching ignores case and accepts
// both spellings, so "Could not parse stylesheet" and "Unknown property in style sheet" are both
// kept.
void recordStyleSheetWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.contains(QLatin1String("style sheet"), Qt::CaseInsensitive)
        || message.contains(QLatin1String("stylesheet"), Qt::CaseInsensitive))
        g_styleSheetWarnings << message;
    // Messages are passed on whether or not they matched. Qt Test's own handler is further down
    // this chain, and QTest::ignoreMessage() in fontsAndIconsRender() is matched there, so without
    // the forward the expected warning would never be seen.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

using StyleOf = std::function<KorvanTextStyle(const QWidget *)>;

// A label whose text style is taken again from the theme whenever it changes.
QLabel *text(const QString &content, StyleOf style, QWidget *parent)
{
    // The label is both the widget that is followed and the one the callback styles. The style
    // function is captured by value, because callers pass temporaries that are gone when the theme
    // changes later.
    auto *label = new QLabel(content, parent);
    followKorvanTheme(label, [label, style] { style(label).applyTo(label); });
    return label;
}

// Turns a member of the text theme into a style function. The theme is looked up at each call,
// from the widget given, so the result belongs to the theme in effect at that moment. The lambda
// returns a copy of the style, not a reference into the theme data.
StyleOf role(KorvanTextStyle KorvanTextTheme::*member)
{
    return [member](const QWidget *w) { return KorvanTheme::of(w).text.*member; };
}

// Returns a framed panel that already holds its title. Callers fetch the layout back with a
// static_cast to QVBoxLayout, so the layout made here must stay of that type or those casts become
// undefined behaviour.
QFrame *card(const QString &title, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    setKorvanStyleVariant(frame, KorvanStyleVariant::card);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(16, 14, 16, 16);
    layout->setSpacing(10);
    layout->addWidget(text(title, &KorvanTheme::cardTitleStyle, frame));
    return frame;
}

// The new layout has no parent until addLayout() hands it to the column, which then owns it.
// Widgets put in the returned row are laid out by the widget that the column belongs to.
QHBoxLayout *row(QVBoxLayout *into, int spacing = 8)
{
    auto *r = new QHBoxLayout;
    r->setSpacing(spacing);
    into->addLayout(r);
    return r;
}

// A null variant leaves the button without a style variant, which is how the default look is
// sampled; setKorvanStyleVariant() is not called at all in that case.
QPushButton *button(const QString &label, const char *variant, QWidget *parent)
{
    auto *b = new QPushButton(label, parent);
    if (variant)
        setKorvanStyleVariant(b, variant);
    return b;
}

// A popup (menu, tooltip) cannot be grabbed with the window; it is shown as a picture of itself.
QLabel *pictureOf(QWidget *popup, QWidget *parent)
{
    // Polishing comes first so that the font and style are settled before adjustSize() measures
    // the popup; the other way round, the picture could be taken at the wrong size. The popup
    // stays with its owner, and only a copy of its pixels goes into the label, so the picture does
    // not follow a later change of theme.
    popup->ensurePolished();
    popup->adjustSize();
    auto *label = new QLabel(parent);
    label->setPixmap(popup->grab());
    // Keeps the picture in the corner when the layout gives the label more room than the pixmap
    // needs.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Every component look and the type scale, as one sample window.
class Gallery : public QWidget
{
public:
    // Builds all the sections at once, so the theme must be in force before construction. Section
    // methods are called in the middle of the grid setup and each returns a widget already
    // parented to this window.
    Gallery()
    {
        resize(1440, 1240);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(24, 20, 24, 24);
        outer->setSpacing(16);

        // App bar: logo, display name, actions.
        auto *bar = new QHBoxLayout;
        bar->addWidget(BrandAssets::appLogoWidget(this, 54));
        bar->addWidget(text(QStringLiteral("korvanDAltrum"), &BrandAssets::appDisplayNameStyle, this));
        bar->addStretch();
        for (const char *icon : {"search", "notifications_none_outlined", "dark_mode_outlined", "settings_outlined"}) {
            auto *tool = new QToolButton(this);
            tool->setIcon(MaterialIcons::icon(QString::fromLatin1(icon), QPalette::WindowText));
            tool->setIconSize(QSize(22, 22));
            bar->addWidget(tool);
        }
        outer->addLayout(bar);

        auto *grid = new QGridLayout;
        grid->setSpacing(16);
        outer->addLayout(grid, 1);
        // The type scale and the lists are tall, so each spans rows 0 and 1 on its side, with the
        // buttons and fields stacked between them. The later sections take one row each, the last
        // across all three columns.
        grid->addWidget(typeScale(), 0, 0, 2, 1);
        grid->addWidget(buttons(), 0, 1);
        grid->addWidget(fields(), 1, 1);
        grid->addWidget(lists(), 0, 2, 2, 1);
        grid->addWidget(selection(), 2, 0);
        grid->addWidget(surfaces(), 2, 1, 1, 2);
        grid->addWidget(tokens(), 3, 0, 1, 3);
        // Widths are shared 3:4:4. At 1440 px, less 48 of margins and 32 of spacing, 1360 px
        // remain, which gives about 371, 495 and 495 px unless a minimum width gets in the way.
        grid->setColumnStretch(0, 3);
        grid->setColumnStretch(1, 4);
        grid->setColumnStretch(2, 4);
        // Row 1 is the one row with a stretch factor, so spare height goes to the fields and to
        // the two sections that span that row.
        grid->setRowStretch(1, 1);
    }

    // Probes for the tests, filled in while the constructor runs: buttons() sets the first and
    // typeScale() the second. The widget tree owns both, so they are valid just as long as the
    // gallery is.
    QPushButton *elevated = nullptr;
    QLabel *bodyMedium = nullptr;

private:
    // Lists the text roles from largest to smallest group, each label drawn in the role it names.
    QWidget *typeScale()
    {
        QFrame *c = card(QStringLiteral("Escala tipográfica"), this);
        auto *l = static_cast<QVBoxLayout *>(c->layout());
        l->setSpacing(4);
        // A copy used for the pixel sizes in the captions. The captions are written once, while
        // the style of each label is looked up again through role().
        const KorvanTextTheme t = KorvanTheme::of(this).text;
        // Pointers to members let one table serve twice: applied to the copy above they give the
        // size for the caption, and passed to role() they give the live style.
        const std::pair<const char *, KorvanTextStyle KorvanTextTheme::*> roles[] = {
            {"Display S", &KorvanTextTheme::displaySmall},   {"Headline L", &KorvanTextTheme::headlineLarge},
            {"Headline M", &KorvanTextTheme::headlineMedium}, {"Headline S", &KorvanTextTheme::headlineSmall},
            {"Title L", &KorvanTextTheme::titleLarge},         {"Title M", &KorvanTextTheme::titleMedium},
            {"Title S", &KorvanTextTheme::titleSmall},         {"Body L", &KorvanTextTheme::bodyLarge},
            {"Body M", &KorvanTextTheme::bodyMedium},          {"Body S", &KorvanTextTheme::bodySmall},
            {"Label L", &KorvanTextTheme::labelLarge},         {"Label M", &KorvanTextTheme::labelMedium},
            {"Label S", &KorvanTextTheme::labelSmall},
        };
        for (const auto &[name, member] : roles) {
            QLabel *label = text(QStringLiteral("%1 · %2 px").arg(QLatin1String(name)).arg((t.*member).size), role(member), c);
            l->addWidget(label);
            // Picks the probe label by its member pointer instead of its position, so the table
            // can be reordered freely.
            if (member == &KorvanTextTheme::bodyMedium)
                bodyMedium = label;
        }
        l->addSpacing(6);
        l->addWidget(text(QStringLiteral("Título de tarjeta"), &KorvanTheme::cardTitleStyle, c));
        l->addWidget(text(QStringLiteral("Subtítulo de tarjeta"), &KorvanTheme::cardSubtitleStyle, c));
        l->addWidget(text(QStringLiteral("METADATO · 11 PX"), &KorvanTheme::cardMetaStyle, c));
        l->addWidget(text(QStringLiteral("Hoja de módulo"), &KorvanTheme::moduleSheetTitleStyle, c));
        l->addStretch();
        return c;
    }

    // Shows the button variants at rest and disabled, then chips and a segmented control in one
    // shared row.
    QWidget *buttons()
    {
        QFrame *c = card(QStringLiteral("Botones"), this);
        auto *l = static_cast<QVBoxLayout *>(c->layout());
        auto *r1 = row(l);
        elevated = button(QStringLiteral("Guardar"), nullptr, c);
        r1->addWidget(elevated);
        auto *filled = button(QStringLiteral("Emitir"), KorvanStyleVariant::filledButton, c);
        // The icon is made from a colour value, not a palette role, so it has to be made again
        // when the theme changes or it would keep the old onPrimary.
        followKorvanTheme(filled, [filled] {
            filled->setIcon(MaterialIcons::icon(QStringLiteral("send_rounded"), KorvanTheme::of(filled).scheme.onPrimary));
        });
        r1->addWidget(filled);
        r1->addWidget(button(QStringLiteral("Exportar"), KorvanStyleVariant::outlinedButton, c));
        r1->addWidget(button(QStringLiteral("Cancelar"), KorvanStyleVariant::textButton, c));
        r1->addStretch();
        auto *r2 = row(l);
        auto *off = button(QStringLiteral("Deshabilitado"), nullptr, c);
        // Disabled buttons are sampled in the default and the outlined variant, since each can
        // define its own disabled look.
        off->setEnabled(false);
        r2->addWidget(off);
        auto *offOutlined = button(QStringLiteral("Deshabilitado"), KorvanStyleVariant::outlinedButton, c);
        offOutlined->setEnabled(false);
        r2->addWidget(offOutlined);
        auto *trash = button(QStringLiteral("Enviar a papelera"), KorvanStyleVariant::textButton, c);
        trash->setIcon(MaterialIcons::icon(QStringLiteral("delete_outline"), KorvanTheme::tertiaryTrashActionColor(this)));
        r2->addWidget(trash);
        r2->addStretch();

        // Chips and segmented buttons
        auto *r3 = row(l);
        const QColor check = KorvanTheme::of(this).chip.checkmarkColor;
        // One chip is checked and two are not, so both states show side by side; the check mark is
        // an ordinary icon added to the checked chip alone.
        for (const auto &[label, on] : {std::pair{"Todos", true}, std::pair{"Pendientes", false}, std::pair{"Pagados", false}}) {
            auto *chip = button(QString::fromLatin1(label), KorvanStyleVariant::chip, c);
            chip->setCheckable(true);
            chip->setChecked(on);
            if (on)
                chip->setIcon(MaterialIcons::icon(QStringLiteral("check"), check));
            r3->addWidget(chip);
        }
        r3->addSpacing(12);
        const char *positions[] = {"first", "middle", "last"};
        int i = 0;
        // The labels hold accented letters and are decoded as UTF-8. The fromLatin1() used for the
        // chips would turn each accented letter into two wrong characters.
        for (const char *label : {"Día", "Mes", "Año"}) {
            auto *segment = button(QString::fromUtf8(label), KorvanStyleVariant::segment, c);
            segment->setCheckable(true);
            // Must read i before the next line increments it. The loop gives "Día" index 0, first,
            // unchecked; "Mes" index 1, middle, checked; "Año" index 2, last, unchecked.
            segment->setChecked(i == 1);
            setKorvanSegmentPosition(segment, positions[i++]);
            r3->addWidget(segment);
            r3->setSpacing(0);
        }
        r3->addStretch();
        l->addStretch();
        return c;
    }

    // Places the input widgets in a two-column grid, with the notes across both columns, and below
    // it a small subtree under the compact sheet scope.
    QWidget *fields()
    {
        QFrame *c = card(QStringLiteral("Campos"), this);
        auto *l = static_cast<QVBoxLayout *>(c->layout());
        auto *grid = new QGridLayout;
        grid->setSpacing(10);
        l->addLayout(grid);
        auto *name = new QLineEdit(c);
        name->setPlaceholderText(QStringLiteral("Razón social"));
        grid->addWidget(name, 0, 0);
        auto *ruc = new QLineEdit(QStringLiteral("2060"), c);
        // The error look is switched on directly; no validator runs here, so the text itself has
        // no part in it.
        setKorvanFieldError(ruc, true);
        grid->addWidget(ruc, 0, 1);
        auto *combo = new QComboBox(c);
        combo->addItems({QStringLiteral("Soles (S/)"), QStringLiteral("Dólares (US$)")});
        grid->addWidget(combo, 1, 0);
        auto *spin = new QDoubleSpinBox(c);
        // The range has to be widened before the value is set. A QDoubleSpinBox starts with a
        // maximum of 99.99 and would clamp 1250.5 to that.
        spin->setRange(0, 1e9);
        spin->setValue(1250.5);
        spin->setPrefix(QStringLiteral("S/ "));
        grid->addWidget(spin, 1, 1);
        auto *date = new QDateEdit(QDate(2025, 3, 14), c);
        date->setCalendarPopup(true);
        grid->addWidget(date, 2, 0);
        auto *disabled = new QLineEdit(QStringLiteral("Solo lectura"), c);
        disabled->setEnabled(false);
        grid->addWidget(disabled, 2, 1);
        auto *notes = new QTextEdit(c);
        notes->setPlaceholderText(QStringLiteral("Observaciones"));
        notes->setFixedHeight(64);
        grid->addWidget(notes, 3, 0, 1, 2);

        // The compact sheet theme on a subtree.
        auto *compact = new QWidget(c);
        auto *cl = new QHBoxLayout(compact);
        cl->setContentsMargins(0, 4, 0, 0);
        auto *dense = new QLineEdit(compact);
        dense->setPlaceholderText(QStringLiteral("Campo compacto"));
        cl->addWidget(dense);
        cl->addWidget(new QPushButton(QStringLiteral("Aplicar"), compact));
        KorvanTheme::setScope(compact, KorvanThemeScope::compactSheet);
        // This caption is a child of the card, not of the compact container, so it asks for the
        // compact label style explicitly.
        l->addWidget(text(QStringLiteral("HOJA COMPACTA"), [](const QWidget *w) { return KorvanTheme::moduleCompactFieldLabelStyle(w); }, c));
        l->addWidget(compact);
        l->addStretch();
        return c;
    }

    QWidget *selection()
    {
        QFrame *c = card(QStringLiteral("Selección y progreso"), this);
        auto *l = static_cast<QVBoxLayout *>(c->layout());
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(16);
        l->addLayout(grid);
        // Makes a check box of the card with its state set from the arguments. Switches are the
        // same QCheckBox with another variant, which is why one helper covers both columns. It
        // captures by reference and is used within this method only.
        const auto check = [&](const QString &label, bool on, bool enabled, const char *variant) {
            auto *box = new QCheckBox(label, c);
            if (variant)
                setKorvanStyleVariant(box, variant);
            box->setChecked(on);
            box->setEnabled(enabled);
            return box;
        };
        grid->addWidget(check(QStringLiteral("Recordarme"), true, true, nullptr), 0, 0);
        grid->addWidget(check(QStringLiteral("Sin marcar"), false, true, nullptr), 1, 0);
        grid->addWidget(check(QStringLiteral("Deshabilitada"), true, false, nullptr), 2, 0);
        // The three radio buttons share the card as parent, and Qt makes such siblings exclusive
        // by default. Checking this one therefore leaves the others unchecked without a
        // QButtonGroup.
        auto *r1 = new QRadioButton(QStringLiteral("Cliente"), c);
        r1->setChecked(true);
        grid->addWidget(r1, 0, 1);
        grid->addWidget(new QRadioButton(QStringLiteral("Empresa"), c), 1, 1);
        auto *r3 = new QRadioButton(QStringLiteral("Exonerada"), c);
        r3->setEnabled(false);
        grid->addWidget(r3, 2, 1);
        grid->addWidget(check(QStringLiteral("Notificaciones"), true, true, KorvanStyleVariant::switchToggle), 0, 2);
        grid->addWidget(check(QStringLiteral("Modo oscuro"), false, true, KorvanStyleVariant::switchToggle), 1, 2);
        grid->addWidget(check(QStringLiteral("Bloqueado"), true, false, KorvanStyleVariant::switchToggle), 2, 2);

        auto *slider = new QSlider(Qt::Horizontal, c);
        slider->setRange(0, 100);
        slider->setValue(64);
        l->addWidget(slider);
        auto *progress = new QProgressBar(c);
        progress->setRange(0, 100);
        progress->setValue(42);
        progress->setTextVisible(false);
        l->addWidget(progress);
        l->addStretch();
        return c;
    }

    // Fills a tab widget with a module list, a table and an empty page.
    QWidget *lists()
    {
        QFrame *c = card(QStringLiteral("Pestañas, listas y tablas"), this);
        auto *l = static_cast<QVBoxLayout *>(c->layout());
        auto *tabs = new QTabWidget(c);
        tabs->setDocumentMode(true);

        auto *list = new QListWidget(tabs);
        const char *moduleIds[] = {"maes_clientes", "maes_proveedores", "maes_conductores", "maes_vehiculos", "maes_fletes",
                                   "oper_servicios", "oper_gastos", "fina_cobros", "fina_comprobantes", "fact_facturar",
                                   "fact_cotizaciones", "fact_dashboard", "fact_operaciones", "fact_panel_sunat", "inicio"};
        for (const char *id : moduleIds) {
            // The icon name is looked up from the module id and then printed beside it, so a
            // snapshot shows both the glyph and the name it came from.
            const QString icon = KorvanTheme::moduleIconOutlined(QString::fromLatin1(id));
            list->addItem(new QListWidgetItem(MaterialIcons::icon(icon, QPalette::Text), QString::fromLatin1(id) + QStringLiteral("  ·  ") + icon));
        }
        list->setIconSize(QSize(20, 20));
        // Selects the second entry so that the selected look appears next to ordinary rows.
        list->setCurrentRow(1);
        tabs->addTab(list, QStringLiteral("Módulos"));

        auto *table = new QTableView(tabs);
        // The table is made the model's parent because setModel() does not take ownership; the
        // model is then deleted along with the table.
        auto *model = new QStandardItemModel(0, 3, table);
        model->setHorizontalHeaderLabels({QStringLiteral("Serie"), QStringLiteral("Cliente"), QStringLiteral("Importe")});
        const char *rows[][3] = {{"F001-184", "Transportes Andinos", "S/ 4,250.00"}, {"F001-185", "Minera Sur", "S/ 12,800.50"},
                                 {"F001-186", "Agroexport Ica", "S/ 980.00"}};
        for (const auto &r : rows)
            model->appendRow({new QStandardItem(QString::fromLatin1(r[0])), new QStandardItem(QString::fromLatin1(r[1])),
                              new QStandardItem(QString::fromLatin1(r[2]))});
        table->setModel(model);
        tabs->addTab(table, QStringLiteral("Emitidos"));
        // An empty page is enough here, as it adds a third, unselected tab to the bar.
        tabs->addTab(new QWidget(tabs), QStringLiteral("Guías"));
        l->addWidget(tabs, 1);
        return c;
    }

    // Surfaces sit on the window itself, as sheets and dialogs do.
    QWidget *surfaces()
    {
        auto *c = new QWidget(this);
        auto *l = new QVBoxLayout(c);
        l->setContentsMargins(4, 0, 0, 0);
        l->addWidget(text(QStringLiteral("Superficies"), &KorvanTheme::cardTitleStyle, c));
        auto *r = row(l, 12);

        // Menu and tooltip, pictured
        auto *menu = new QMenu(c);
        menu->addAction(MaterialIcons::icon(QStringLiteral("edit_outlined"), QPalette::Text), QStringLiteral("Editar"));
        menu->addAction(MaterialIcons::icon(QStringLiteral("content_copy_outlined"), QPalette::Text), QStringLiteral("Duplicar"));
        menu->addSeparator();
        menu->addAction(QStringLiteral("Anular"))->setEnabled(false);
        // Makes "Editar" the active entry so that the picture includes the highlight, beside a
        // normal and a disabled entry.
        menu->setActiveAction(menu->actions().first());
        auto *popups = new QVBoxLayout;
        popups->addWidget(pictureOf(menu, c));
        // Qt offers no public tooltip widget, so a real tooltip is shown and then looked for among
        // the top-level windows by its class name. The picture must be taken before hideText()
        // below.
        QToolTip::showText(mapToGlobal(QPoint(10, 10)), QStringLiteral("Descargar PDF"), this);
        for (QWidget *w : QApplication::topLevelWidgets()) {
            // The visibility test passes over a tooltip window left hidden from earlier use.
            if (w->inherits("QTipLabel") && w->isVisible())
                popups->addWidget(pictureOf(w, c));
        }
        QToolTip::hideText();
        popups->addStretch();
        r->addLayout(popups);

        // A dialog over its scrim
        auto *scrim = new QFrame(c);
        // The colour is written with its alpha, since name() without HexArgb would drop it. The
        // selector names the object because style sheets reach child widgets and QLabel is itself
        // a QFrame: a bare QFrame rule would also paint the labels in the dialog.
        followKorvanTheme(scrim, [scrim] {
            scrim->setStyleSheet(QStringLiteral("QFrame#scrim { background: %1; border-radius: 12px; }")
                                     .arg(KorvanTheme::of(scrim).scheme.scrim.name(QColor::HexArgb)));
        });
        scrim->setObjectName(QStringLiteral("scrim"));
        auto *scrimLayout = new QVBoxLayout(scrim);
        scrimLayout->setContentsMargins(20, 20, 20, 20);
        auto *dialog = new QDialog(scrim);
        dialog->setWindowFlags(Qt::Widget); // drawn in place, not as a window of its own
        auto *dl = new QVBoxLayout(dialog);
        dl->setContentsMargins(24, 20, 16, 12);
        dl->setSpacing(12);
        dl->addWidget(text(QStringLiteral("¿Anular comprobante?"), role(&KorvanTextTheme::headlineSmall), dialog));
        // Colour and font come from the same theme lookup, so they cannot end up from two
        // different modes.
        dl->addWidget(text(QStringLiteral("Se comunicará la baja a SUNAT."), [](const QWidget *w) {
            const KorvanThemeData t = KorvanTheme::of(w);
            return t.text.bodyMedium.withColor(t.scheme.onSurfaceVariant);
        }, dialog));
        dl->addStretch();
        // The box arranges its buttons by role in the order of the platform style, not in the
        // order they are added. Nothing is connected to them.
        auto *actions = new QDialogButtonBox(dialog);
        actions->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
        actions->addButton(QStringLiteral("Anular"), QDialogButtonBox::AcceptRole);
        dl->addWidget(actions);
        scrimLayout->addWidget(dialog);
        // The scrim has stretch 3 and the sheet column 4, while the popups have none: the pictures
        // keep their own width and the rest is split 3:4.
        r->addWidget(scrim, 3);

        // A bottom sheet and a snack bar
        auto *right = new QVBoxLayout;
        right->setSpacing(12);
        auto *sheet = new QFrame(c);
        setKorvanStyleVariant(sheet, KorvanStyleVariant::sheet);
        auto *sl = new QVBoxLayout(sheet);
        sl->setContentsMargins(20, 8, 20, 16);
        auto *handle = new QFrame(sheet);
        setKorvanStyleVariant(handle, KorvanStyleVariant::dragHandle);
        sl->addWidget(handle, 0, Qt::AlignHCenter);
        sl->addWidget(text(QStringLiteral("Hoja inferior"), role(&KorvanTextTheme::titleMedium), sheet));
        auto *divider = new QFrame(sheet);
        divider->setFrameShape(QFrame::HLine);
        sl->addWidget(divider);
        sl->addWidget(text(QStringLiteral("Contenido de la hoja"), role(&KorvanTextTheme::bodyMedium), sheet));
        right->addWidget(sheet);

        auto *snack = new QFrame(c);
        setKorvanStyleVariant(snack, KorvanStyleVariant::snackBar);
        auto *snl = new QHBoxLayout(snack);
        snl->setContentsMargins(16, 6, 8, 6);
        snl->addWidget(new QLabel(QStringLiteral("Pago confirmado"), snack), 1);
        snl->addWidget(new QPushButton(QStringLiteral("Deshacer"), snack));
        right->addWidget(snack);
        right->addStretch();
        r->addLayout(right, 4);
        return c;
    }

    // Samples the colours that carry a meaning: status chips and money amounts in one row, icons
    // in the brand colour in another.
    QWidget *tokens()
    {
        QFrame *c = card(QStringLiteral("Estados, colores financieros e iconos"), this);
        auto *l = static_cast<QVBoxLayout *>(c->layout());
        auto *r = row(l, 8);
        for (const char *status : {"completo", "pendiente", "en_proceso", "observado", "borrador"}) {
            // The caption is derived from the status id, so "en_proceso" reads "EN PROCESO"; the
            // colour lookup below still gets the id unchanged.
            auto *chip = new QLabel(QString::fromLatin1(status).toUpper().replace(QLatin1Char('_'), QLatin1Char(' ')), c);
            // Capturing the bare pointer is sound because it points to a string literal, which
            // lives as long as the program and so outlasts later theme changes.
            followKorvanTheme(chip, [chip, status] {
                const KorvanStatusChipColors colors = KorvanTheme::statusChipColors(chip, QString::fromLatin1(status));
                // HexArgb keeps the alpha of each colour in the style sheet text; the default form
                // of name() would make a translucent fill opaque.
                chip->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; color: %3; border-radius: 10px; "
                                                   "padding: 3px 10px; font-weight: 600;")
                                        .arg(colors.fill.name(QColor::HexArgb), colors.border.name(QColor::HexArgb),
                                             colors.text.name(QColor::HexArgb)));
            });
            r->addWidget(chip);
        }
        r->addSpacing(16);
        using Member = QColor (*)(const QWidget *);
        const std::pair<const char *, Member> money[] = {
            {"S/ 1,200.00", &KorvanTheme::financialTableNeutral},  {"S/ 980.00", &KorvanTheme::financialTablePositive},
            {"S/ 450.00", &KorvanTheme::financialTablePending},    {"S/ 300.00", &KorvanTheme::financialTablePartial},
            {"S/ 75.00", &KorvanTheme::financialTableAdministrativo}, {"S/ 5,400.00", &KorvanTheme::financialSaldoPositivo},
            {"S/ 2,150.00", &KorvanTheme::financialLedgerIngreso}};
        for (const auto &[amount, member] : money) {
            // A plain copy is needed for the capture below, because lambdas may not capture
            // structured bindings before C++20.
            const Member color = member;
            r->addWidget(text(QString::fromLatin1(amount), [color](const QWidget *w) {
                return KorvanTheme::cardTitleStyle(w).withColor(color(w));
            }, c));
        }
        r->addStretch();

        auto *icons = row(l, 14);
        const QColor brand = KorvanTheme::brandIconColor(this);
        for (const char *icon : {"people_outline", "inventory_2_outlined", "badge_outlined", "directions_car_outlined",
                                 "route_outlined", "tune_outlined", "local_shipping_outlined", "money_off_csred_outlined",
                                 "corporate_fare_outlined", "savings_outlined", "receipt_long_outlined", "attach_money_outlined",
                                 "request_quote_outlined", "dashboard_outlined", "cloud_sync_outlined",
                                 "settings_suggest_outlined", "apps_outlined", "payments", "check_circle", "warning_rounded",
                                 "error", "info_outline"}) {
            auto *label = new QLabel(c);
            // Drawn for the window's pixel ratio so the glyph stays sharp when scaled. As a
            // finished pixmap it keeps the brand colour read above, whatever the theme does later.
            label->setPixmap(MaterialIcons::pixmap(QString::fromLatin1(icon), 26, brand, devicePixelRatioF()));
            label->setToolTip(QString::fromLatin1(icon));
            icons->addWidget(label);
        }
        icons->addStretch();
        return c;
    }
};

// The point is in widget coordinates, but the grabbed image is in device pixels, hence the
// multiplication: at a ratio of 2, point (5, 20) reads pixel (10, 40).
QColor pixelAt(QWidget *widget, QPoint point)
{
    return widget->grab().toImage().pixelColor(point * widget->devicePixelRatioF());
}

// Compares red, green and blue separately and ignores alpha. With the default tolerance, 100
// against 106 passes and 100 against 107 does not, even if the other two channels are equal.
bool near(const QColor &a, const QColor &b, int tolerance = 6)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Counts pixels that are more than half opaque, so faint antialiased edges are left out. It works
// on pixmaps with a transparent background; on an opaque one every pixel would count.
int inkedPixels(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    return count;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase() once before
// them and cleanup() after each. The application palette outlives each test, so every test that
// depends on the theme sets its own mode first.
class TestThemeGallery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void fontsAndIconsRender();
    void galleryInBothThemes();
    void systemModeFollowsPlatform();

private:
    // Constructed with the test object, so it is in place before any test creates a
    // ThemeModeNotifier, and destroyed after the last one.
    TempPreferences m_preferences;
};

void TestThemeGallery::initTestCase()
{
    // Installed before any gallery exists, so warnings raised while widgets are built are caught
    // too. The returned handler is kept for forwarding.
    g_previousHandler = qInstallMessageHandler(recordStyleSheetWarnings);
}

void TestThemeGallery::cleanup()
{
    // Joins the collected messages into the failure text, so a failed run shows which warnings
    // were logged.
    QVERIFY2(g_styleSheetWarnings.isEmpty(), qPrintable(g_styleSheetWarnings.join(QLatin1Char('\n'))));
}

void TestThemeGallery::fontsAndIconsRender()
{
    for (const auto style : {MaterialIconStyle::filled, MaterialIconStyle::outlined, MaterialIconStyle::round})
        QVERIFY(!KorvanFonts::materialIconsFamily(style).isEmpty());
    const QString montserrat = KorvanFonts::montserratFamily(600);
    QVERIFY(montserrat.startsWith(QLatin1String("Montserrat")));
    // QFontInfo reports the font that was really found, not the one asked for. If Montserrat
    // failed to load, a fallback family would appear here and the comparison would fail.
    QCOMPARE(QFontInfo(BrandAssets::appDisplayNameStyle(nullptr).font()).family(), montserrat);

    // Glyphs, not boxes: different icons and styles draw different shapes, in the asked colour.
    const QColor red(255, 0, 0);
    const QPixmap apps = MaterialIcons::pixmap(QStringLiteral("apps"), 48, red, 1.0);
    const QPixmap truck = MaterialIcons::pixmap(QStringLiteral("local_shipping"), 48, red, 1.0);
    const QPixmap truckOutlined = MaterialIcons::pixmap(QStringLiteral("local_shipping_outlined"), 48, red, 1.0);
    // A 48 by 48 glyph has 2304 pixels, so 100 is a low bar that just rules out an empty or nearly
    // empty picture.
    QVERIFY(inkedPixels(apps) > 100);
    QVERIFY(inkedPixels(truck) > 100);
    // An outlined shape covers less area than the filled one, so comparing the counts shows that
    // the suffix really selects another style.
    QVERIFY(inkedPixels(truckOutlined) < inkedPixels(truck));
    QVERIFY(apps.toImage() != truck.toImage());
    QCOMPARE(apps.toImage().pixelColor(8, 8).rgb(), red.rgb()); // the top-left square of the grid
    QVERIFY(!MaterialIcons::icon(QStringLiteral("local_shipping_rounded"), red).isNull());

    // At a device pixel ratio of 2 the glyph is drawn with twice the pixels.
    const QPixmap sharp = MaterialIcons::pixmap(QStringLiteral("apps"), 24, red, 2.0);
    QCOMPARE(sharp.size(), QSize(48, 48));
    QCOMPARE(sharp.deviceIndependentSize(), QSizeF(24, 24));
    QVERIFY(inkedPixels(sharp) > 100);

    // Unknown names draw nothing.
    QTest::ignoreMessage(QtWarningMsg, "[Icons] unknown icon \"no_such_icon\"");
    // Qt Test also fails the function if the announced warning never arrives, so both the message
    // and the empty picture are required.
    QCOMPARE(inkedPixels(MaterialIcons::pixmap(QStringLiteral("no_such_icon"), 48, red, 1.0)), 0);
}

void TestThemeGallery::galleryInBothThemes()
{
    ThemeModeNotifier notifier;
    // The mode is chosen before the applier is created, so the first check does not depend on what
    // the preferences held.
    runTask(notifier.setThemeMode(ThemeMode::light));
    // Declared after the notifier it points to, so it is destroyed first.
    KorvanThemeApplier applier(&notifier);
    QVERIFY(!applier.darkInForce());

    const KorvanColorScheme light = korvanLightColorScheme();
    const KorvanColorScheme dark = korvanDarkColorScheme();
    {
        // The inner block destroys this gallery before the second one is built.
        Gallery gallery;
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        QCOMPARE(gallery.palette().color(QPalette::Window), light.surface);
        // Five pixels in from the left edge at half height lies on the button's fill, away from
        // the rounded corners and the centred caption. Painted pixels are compared with a
        // tolerance, palette colours exactly.
        QVERIFY(near(pixelAt(gallery.elevated, QPoint(5, gallery.elevated->height() / 2)), light.primary));
        QCOMPARE(gallery.bodyMedium->palette().color(QPalette::WindowText), light.onSurface);
        saveSnapshot(&gallery, QStringLiteral("theme_gallery_light"));

        // The open window takes the new mode at once: palette, style sheet and
        // the views that follow the theme.
        runTask(notifier.setThemeMode(ThemeMode::dark));
        // The same gallery is checked again without being rebuilt. The three kinds of probe cover
        // different routes: the window's palette, the painted button, and the label restyled
        // through its callback.
        QVERIFY(applier.darkInForce());
        QCOMPARE(gallery.palette().color(QPalette::Window), dark.surface);
        QVERIFY(near(pixelAt(gallery.elevated, QPoint(5, gallery.elevated->height() / 2)), dark.primary));
        QCOMPARE(gallery.bodyMedium->palette().color(QPalette::WindowText), dark.onSurface);
        QVERIFY(KorvanTheme::isDark(gallery.elevated));
    }
    {
        // Built in the dark theme, so the pictured popups are dark too.
        Gallery gallery;
        gallery.show();
        QVERIFY(QTest::qWaitForWindowExposed(&gallery));
        saveSnapshot(&gallery, QStringLiteral("theme_gallery_dark"));
    }
    // The palette belongs to the application and outlives both galleries, so it is put back to
    // light and checked with no gallery open.
    runTask(notifier.setThemeMode(ThemeMode::light));
    QCOMPARE(QApplication::palette().color(QPalette::Window), light.surface);
}

void TestThemeGallery::systemModeFollowsPlatform()
{
    // A platform that reports a dark palette.
    QPalette platformDark;
    platformDark.setColor(QPalette::Window, QColor(30, 30, 30));
    platformDark.setColor(QPalette::WindowText, QColor(240, 240, 240));
    // Set before the applier exists, so that system mode meets a dark palette at the start: a
    // window colour of 30 under text of 240.
    QApplication::setPalette(platformDark);

    ThemeModeNotifier notifier;
    runTask(notifier.setThemeMode(ThemeMode::system));
    KorvanThemeApplier applier(&notifier);
    QVERIFY(applier.darkInForce());
    QWidget window;
    window.show();
    QCOMPARE(window.palette().color(QPalette::Window), korvanDarkColorScheme().surface);

    // The platform announces a change; the offscreen platform's own palette is light.
    QEvent change(QEvent::ThemeChange);
    // The event goes to the native window object, which exists only once the widget has been
    // shown. sendEvent() delivers before it returns, so an event on the stack is enough.
    QCoreApplication::sendEvent(window.windowHandle(), &change);
    // Retries while the event loop runs, so the switch may also happen a little after the event is
    // delivered.
    QTRY_VERIFY(!applier.darkInForce());
    QCOMPARE(window.palette().color(QPalette::Window), korvanLightColorScheme().surface);

    // An explicit mode wins over the platform, and system mode goes back to it.
    runTask(notifier.setThemeMode(ThemeMode::dark));
    QVERIFY(applier.darkInForce());
    runTask(notifier.setThemeMode(ThemeMode::system));
    // Light again, because the last platform change reported light; the dark palette set at the
    // top no longer counts.
    QVERIFY(!applier.darkInForce());
}

KORVAN_UI_TEST_MAIN(TestThemeGallery)

} // namespace tst_theme_gallery

#include "tst_theme_gallery.moc"
