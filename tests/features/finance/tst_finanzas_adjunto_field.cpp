/*
 * Drives the attachment field through real mouse clicks and reads back what it shows. A test fills
 * a config, Host puts the field into a window, and the handlers in the config add to a Calls
 * counter that the test compares afterwards. Thumbnails decode on their own time, so a test waits
 * through settled() before it looks at a picture. Later calls to setConfig rebuild the field in
 * place, and several tests hold on to tiles or the drop zone across such a rebuild. The picture
 * test at the end runs when a snapshot folder is set in the environment.
 */
#include "core/async/async_result.h"
#include "features/finance/ui/finanzas_adjunto_field.h"
#include "snapshot.h"
#include "theme/korvan_theme.h"
#include "ui_test_main.h"
#include "widgets/circular_progress_indicator.h"
#include "widgets/finanzas_sheet_views.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace tst_finanzas_adjunto_field {

namespace {

// Palette and style sheet belong to the whole application, so the theme stays in force for later
// tests until this is called again.
void useTheme(bool dark)
{
    const KorvanThemeData theme = dark ? KorvanTheme::korvanThemeDark() : KorvanTheme::korvanThemeLight();
    qApp->setPalette(KorvanTheme::palette(theme));
    qApp->setStyleSheet(KorvanTheme::styleSheet(theme));
}

// A picture whose left half is red and right half blue.
QByteArray twoColourPicture(const char *format, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    // The temporary painter dies at the end of this statement, so painting is finished before the
    // image is saved below.
    QPainter(&image).fillRect(0, 0, width / 2, height, Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG is lossy even at quality 90, so readers of these pictures compare colours by threshold,
    // not for equality.
    image.save(&buffer, format, 90);
    return bytes;
}

// A PDF header and trailer with no page in between. That suffices here, since the tests just
// expect a placeholder for it.
QByteArray pdfBytes()
{
    return QByteArray("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
}

// The handlers keep a plain pointer or reference to this counter, so it must outlive the clicks
// that run them.
struct Calls
{
    int picks = 0;
    int opens = 0;
    int removes = 0;
};

// A QCoro task starts running as soon as it is called, and this one has nothing to wait for, so
// the count is up before the call returns.
QCoro::Task<void> countPick(Calls *calls)
{
    ++calls->picks;
    co_return;
}

// A handler that is not wanted stays unset instead of doing nothing, because the field decides
// from its presence what a tile offers. The thumbnail bytes are left unset for the caller to fill.
FinanzasAdjuntoEntry entryOf(const QString &name, Calls *calls, bool openable = true, bool removable = true)
{
    FinanzasAdjuntoEntry e;
    e.nombre = name;
    if (openable)
        e.onOpen = [calls] { ++calls->opens; };
    if (removable)
        e.onRemove = [calls] { ++calls->removes; };
    return e;
}

struct Host
{
    // The window owns the layout and, once added, the field, so everything goes when Host leaves
    // scope. Top alignment keeps the field at its own height in the 600 high window.
    Host()
    {
        window.resize(420, 600);
        column = new QVBoxLayout(&window);
        column->setAlignment(Qt::AlignTop);
    }
    FinanzasAdjuntoField *show(FinanzasAdjuntoFieldConfig config)
    {
        field = new FinanzasAdjuntoField(std::move(config));
        column->addWidget(field);
        window.show();
        // QVERIFY returns without a value, which show() cannot do, so it sits in a lambda. A
        // window that is not exposed marks the test as failed, yet the field is still returned.
        [&] { QVERIFY(QTest::qWaitForWindowExposed(&window)); }();
        return field;
    }
    QWidget window;
    QVBoxLayout *column;
    // Null until show() has run; handlers that use it must read it at click time, not when they
    // are made.
    FinanzasAdjuntoField *field = nullptr;
};

// Waits until the tile's thumbnail has settled.
bool settled(FinanzasAdjuntoTile *tile)
{
    // The thumbnail may have settled already. A spy made after the signal would wait the full 10
    // seconds and report false.
    if (!tile->thumbnail()->decoding())
        return true;
    QSignalSpy spy(tile->thumbnail(), &FinanzasAdjuntoThumbnail::settled);
    return spy.wait(10000);
}

} // namespace

class TestFinanzasAdjuntoField : public QObject
{
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void caption_data();
    void caption();
    void thumbnail_data();
    void thumbnail();
    void rebuildKeepsDecodedThumbnail();
    void removeFromInsideTheClick();
    void ownerPickFlow();
    void snapshots();
};

// The rows pin these rules: the picker exists when it is asked for and onPick is set; "Sin
// adjunto" shows with neither entries nor picker; a tap picks when the field is editable and not
// busy; removing needs the same; opening just needs the field not to be busy. The zone says
// "Subiendo…" while busy, else the given label, else a text that depends on allowImages.
void TestFinanzasAdjuntoField::layout_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<bool>("showPicker");
    QTest::addColumn<bool>("onPick");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("allowImages");
    QTest::addColumn<QString>("pickerLabel"); // "-": none given
    QTest::addColumn<bool>("hasPicker");
    QTest::addColumn<bool>("sinAdjunto");
    QTest::addColumn<QString>("zoneText");
    QTest::addColumn<bool>("pickTaps"); // a tap on the pick area reaches onPick
    QTest::addColumn<bool>("removes");  // tiles carry an enabled remove button
    QTest::addColumn<bool>("opens");    // tiles open and show the open icon
    QTest::newRow("read-only, nothing attached") << 0 << false << true << false << false << true << "-" << false << true << "" << false << false << false;
    QTest::newRow("nothing attached, pick area") << 0 << true << true << true << false << true << "-" << true << false << "PDF / imagen" << true << false << false;
    QTest::newRow("picker asked without onPick") << 0 << true << false << true << false << true << "-" << false << true << "" << false << false << false;
    QTest::newRow("PDF only") << 1 << true << true << true << false << false << "-" << true << false << "PDF" << true << true << true;
    QTest::newRow("a given label wins") << 1 << true << true << true << false << false << "Voucher del cobro" << true << false << "Voucher del cobro" << true << true << true;
    QTest::newRow("busy") << 2 << true << true << true << true << true << "-" << true << false << "Subiendo…" << false << false << false;
    // Read-only keeps the picker in view but dead: two tiles still open, while neither the pick
    // area nor a remove button reacts.
    QTest::newRow("read-only with files") << 2 << true << true << false << false << true << "-" << true << false << "PDF / imagen" << false << false << true;
}

void TestFinanzasAdjuntoField::layout()
{
    // The columns sinAdjunto and zoneText are not fetched, since QTEST looks them up by name in
    // the current row.
    QFETCH(int, entries);
    QFETCH(bool, showPicker);
    QFETCH(bool, onPick);
    QFETCH(bool, editable);
    QFETCH(bool, busy);
    QFETCH(bool, allowImages);
    QFETCH(QString, pickerLabel);
    QFETCH(bool, hasPicker);
    QFETCH(bool, pickTaps);
    QFETCH(bool, removes);
    QFETCH(bool, opens);
    Calls calls;
    FinanzasAdjuntoFieldConfig config;
    for (int i = 0; i < entries; ++i)
        config.entries << entryOf(QStringLiteral("voucher-%1.pdf").arg(i), &calls);
    config.showPicker = showPicker;
    if (onPick)
        config.onPick = [&calls] { return countPick(&calls); };
    config.editable = editable;
    config.busy = busy;
    config.allowImages = allowImages;
    // A string column cannot hold "not set", so "-" stands for it and leaves the config's own
    // default in place.
    if (pickerLabel != QLatin1String("-"))
        config.pickerLabel = pickerLabel;
    Host host;
    FinanzasAdjuntoField *field = host.show(std::move(config));

    QCOMPARE(field->picker() != nullptr, hasPicker);
    QTEST(field->emptyLabel()->isVisible(), "sinAdjunto");
    QCOMPARE(field->emptyLabel()->text(), QStringLiteral("Sin adjunto"));
    QCOMPARE(field->tiles().size(), entries);
    if (hasPicker) {
        FinanzasAdjuntoDropZone *zone = field->picker()->dropZone();
        QVERIFY(zone->isVisible());
        QTEST(zone->displayedLabel(), "zoneText");
        QCOMPARE(zone->spinner()->isVisible(), busy);
        // The click is sent in the blocked rows too; there the count must stay 0.
        QTest::mouseClick(zone, Qt::LeftButton);
        QCOMPARE(calls.picks, pickTaps ? 1 : 0);
    }
    for (FinanzasAdjuntoTile *tile : field->tiles()) {
        QCOMPARE(tile->openIcon()->isVisible(), opens);
        QTest::mouseClick(tile->openArea(), Qt::LeftButton);
        QToolButton *remove = tile->removeButton();
        // A missing, a hidden and a disabled button all count as "cannot remove", so the row does
        // not fix which of them the field uses.
        QCOMPARE(remove != nullptr && remove->isVisible() && remove->isEnabled(), removes);
        if (remove) {
            QCOMPARE(remove->toolTip(), QStringLiteral("Quitar"));
            QTest::mouseClick(remove, Qt::LeftButton);
        }
    }
    // Each tile was clicked once, so the totals equal the number of entries or 0. Two read-only
    // files give 2 opens and 0 removes.
    QCOMPARE(calls.opens, opens ? entries : 0);
    QCOMPARE(calls.removes, removes ? entries : 0);
}

// A hint depends on its caption: without a label it stays hidden even when it has text. Text made
// of blanks counts as none for both.
void TestFinanzasAdjuntoField::caption_data()
{
    QTest::addColumn<QString>("label"); // "-": none
    QTest::addColumn<QString>("hint");
    QTest::addColumn<bool>("labelShown");
    QTest::addColumn<bool>("hintShown");
    QTest::newRow("label and hint") << "Voucher" << "Varios comprobantes en este pago" << true << true;
    QTest::newRow("label only") << "Voucher" << "  " << true << false;
    QTest::newRow("no label hides the hint") << "-" << "Varios comprobantes en este pago" << false << false;
    QTest::newRow("blank label") << "   " << "" << false << false;
}

void TestFinanzasAdjuntoField::caption()
{
    QFETCH(QString, label);
    QFETCH(QString, hint);
    FinanzasAdjuntoFieldConfig config;
    if (label != QLatin1String("-"))
        config.label = label;
    config.hint = hint;
    Host host;
    FinanzasAdjuntoField *field = host.show(std::move(config));
    QTEST(field->captionLabel()->isVisible(), "labelShown");
    QTEST(field->hintLabel()->isVisible(), "hintShown");
    // The text matters just where the caption shows; in the "-" and blank rows there is nothing to
    // compare.
    if (field->captionLabel()->isVisible())
        QCOMPARE(field->captionLabel()->text(), label);
}

// The bytes column holds a keyword that thumbnail() turns into content, so the large photo is
// built in its own row and not while the table is filled.
void TestFinanzasAdjuntoField::thumbnail_data()
{
    QTest::addColumn<QString>("bytes");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("picture");
    QTest::addColumn<QString>("shownName");
    QTest::newRow("PNG, cut to fill") << "png" << "foto.png" << true << "foto.png";
    QTest::newRow("full photo") << "photo" << "IMG_2041.jpg" << true << "IMG_2041.jpg";
    QTest::newRow("PDF bytes") << "pdf" << "factura.pdf" << false << "factura.pdf";
    QTest::newRow("bytes that are no picture") << "junk" << "x" << false << "x";
    QTest::newRow("empty bytes") << "empty" << "x" << false << "x";
    QTest::newRow("no bytes, blank name") << "none" << "   " << false << "Adjunto";
}

void TestFinanzasAdjuntoField::thumbnail()
{
    QFETCH(QString, bytes);
    QFETCH(QString, name);
    QFETCH(bool, picture);
    Calls calls;
    FinanzasAdjuntoEntry entry = entryOf(name, &calls);
    // The keyword "none" matches no branch and leaves the bytes unset, whereas "empty" sets an
    // array of length 0. Both must end in the placeholder.
    if (bytes == QLatin1String("png"))
        entry.thumbnailBytes = twoColourPicture("PNG", 200, 100);
    else if (bytes == QLatin1String("photo"))
        entry.thumbnailBytes = twoColourPicture("JPG", 6000, 4000);
    else if (bytes == QLatin1String("pdf"))
        entry.thumbnailBytes = pdfBytes();
    else if (bytes == QLatin1String("junk"))
        entry.thumbnailBytes = QByteArray("not a picture at all");
    else if (bytes == QLatin1String("empty"))
        entry.thumbnailBytes = QByteArray();
    FinanzasAdjuntoFieldConfig config;
    config.entries << entry;
    Host host;
    FinanzasAdjuntoField *field = host.show(std::move(config));
    // value(0) gives null on an empty list where at(0) would assert, so a missing tile is reported
    // by the next check.
    FinanzasAdjuntoTile *tile = field->tiles().value(0);
    QVERIFY(tile);
    QTEST(tile->displayedName(), "shownName");
    QVERIFY(settled(tile));
    QCOMPARE(!tile->thumbnail()->showsPlaceholder(), picture);
    QCOMPARE(tile->thumbnail()->size(), QSize(52, 52));
    if (picture) {
        const QImage image = tile->thumbnail()->image();
        // Filling 52 x 52 from 200 x 100 scales by 0.52 to 104 x 52 and cuts 26 from either side,
        // which leaves the red and blue border at x = 26. From 6000 x 4000 it is 78 x 52 with 13
        // cut, and the border is again at 26.
        QCOMPARE(image.size(), QSize(52, 52));
        // Cut around the middle: the left half red, the right half blue.
        const QColor left = image.pixelColor(12, 26);
        // Both samples, x = 12 and x = 40, lie 14 pixels from the border, clear of the blending
        // that scaling causes there.
        const QColor right = image.pixelColor(40, 26);
        QVERIFY2(left.red() > 200 && left.blue() < 60, qPrintable(left.name()));
        QVERIFY2(right.blue() > 200 && right.red() < 60, qPrintable(right.name()));
    }
}

// The owner hands the same bytes again on each rebuild: nothing is decoded again.
void TestFinanzasAdjuntoField::rebuildKeepsDecodedThumbnail()
{
    Calls calls;
    FinanzasAdjuntoEntry entry = entryOf(QStringLiteral("foto.png"), &calls);
    entry.thumbnailBytes = twoColourPicture("PNG", 120, 120);
    FinanzasAdjuntoFieldConfig config;
    config.entries << entry;
    Host host;
    // The config is copied in, not moved, because the test changes it and hands it over again
    // below.
    FinanzasAdjuntoField *field = host.show(config);
    FinanzasAdjuntoTile *tile = field->tiles().at(0);
    QVERIFY(settled(tile));
    // A QImage copy shares its data and keeps the cache key, which makes it a marker for this very
    // decode.
    const QImage decoded = tile->thumbnail()->image();
    QVERIFY(!decoded.isNull());
    config.busy = true;
    config.entries[0].thumbnailBytes = QByteArray(*entry.thumbnailBytes); // equal content, another buffer
    field->setConfig(config);
    QCOMPARE(field->tiles().at(0), tile);
    QVERIFY(!tile->thumbnail()->decoding());
    // A second decode would give equal pixels under a new key, so comparing keys shows that the
    // old image was kept.
    QCOMPARE(tile->thumbnail()->image().cacheKey(), decoded.cacheKey());
    // Busy blocks opening although the entry still has its onOpen.
    QVERIFY(!tile->openable());
    // Other bytes are decoded anew.
    config.entries[0].thumbnailBytes = pdfBytes();
    field->setConfig(config);
    QVERIFY(settled(tile));
    // The reused tile must drop its old picture when the new bytes are no image.
    QVERIFY(tile->thumbnail()->showsPlaceholder());
}

// The owner removes the entry and rebuilds the field from inside the remove click.
void TestFinanzasAdjuntoField::removeFromInsideTheClick()
{
    Host host;
    FinanzasAdjuntoFieldConfig config;
    Calls calls;
    config.entries << entryOf(QStringLiteral("a.pdf"), &calls) << entryOf(QStringLiteral("b.pdf"), &calls);
    config.onPick = [&calls] { return countPick(&calls); };
    // The counting handlers from entryOf are replaced before show() copies the config, so the
    // field gets the ones that rebuild it.
    for (FinanzasAdjuntoEntry &e : config.entries) {
        const QString name = e.nombre;
        e.onRemove = [&host, &config, name] {
            // The entry is found by name, since its index shifts once another one is gone. Its own
            // tile is dropped by setConfig while that tile's click is still being handled.
            config.entries.erase(std::remove_if(config.entries.begin(), config.entries.end(),
                                                [&name](const FinanzasAdjuntoEntry &x) { return x.nombre == name; }),
                                 config.entries.end());
            host.field->setConfig(config);
        };
    }
    FinanzasAdjuntoField *field = host.show(config);
    QPointer<FinanzasAdjuntoTile> second = field->tiles().at(1);
    QTest::mouseClick(second->removeButton(), Qt::LeftButton);
    QCOMPARE(field->tiles().size(), 1);
    QCOMPARE(field->tiles().at(0)->displayedName(), QStringLiteral("a.pdf"));
    // The list shrinks at once, but the clicked tile may be destroyed later from the event loop,
    // so its end is polled for.
    QTRY_VERIFY(second.isNull());
    QTest::mouseClick(field->tiles().at(0)->removeButton(), Qt::LeftButton);
    QVERIFY(field->tiles().isEmpty());
    QVERIFY(field->picker());
    // With no entries left the pick area stands in for the empty label, as in the layout rows.
    QVERIFY(!field->emptyLabel()->isVisible());
}

namespace {

// An owner's flow: busy while its upload is held, then the new entry.
struct Owner
{
    FinanzasAdjuntoField *field = nullptr;
    FinanzasAdjuntoFieldConfig config;
    // Stays pending until the test calls setValue, which holds the flow in its busy state for as
    // long as needed.
    AsyncResult<void> upload;
    bool ended = false;
};

// Runs inside the click up to co_await, and goes on after the upload is released. It works through
// a plain pointer, so the Owner must live until ended is true.
QCoro::Task<void> ownerPick(Owner *owner)
{
    owner->config.busy = true;
    owner->field->setConfig(owner->config);
    co_await owner->upload;
    FinanzasAdjuntoEntry added;
    added.nombre = QStringLiteral("voucher.pdf");
    owner->config.entries << added;
    owner->config.busy = false;
    owner->field->setConfig(owner->config);
    // Set last, so whoever sees it true also sees the rebuilt field.
    owner->ended = true;
}

} // namespace

void TestFinanzasAdjuntoField::ownerPickFlow()
{
    Owner owner;
    owner.config.label = QStringLiteral("Voucher");
    owner.config.onPick = [&owner] { return ownerPick(&owner); };
    Host host;
    // Must be assigned before the click, because ownerPick calls setConfig through it.
    owner.field = host.show(owner.config);
    FinanzasAdjuntoDropZone *zone = owner.field->picker()->dropZone();
    QVERIFY(zone->tappable());
    QTest::mouseClick(zone, Qt::LeftButton);
    // No wait is needed: the busy state is set before the flow first suspends, thus within the
    // click.
    QCOMPARE(zone->displayedLabel(), QStringLiteral("Subiendo…"));
    QVERIFY(!zone->tappable());
    QTest::mouseClick(zone, Qt::LeftButton); // a second tap while busy starts nothing
    owner.upload.setValue();
    QTRY_VERIFY(owner.ended);
    // Also proves the second tap was ignored, since another run of ownerPick would have added a
    // second entry.
    QCOMPARE(owner.field->tiles().size(), 1);
    QCOMPARE(zone->displayedLabel(), QStringLiteral("PDF / imagen"));
    QVERIFY(zone->tappable());
    // Without onOpen the tile does not open.
    QVERIFY(!owner.field->tiles().at(0)->openable());
    // Without onRemove the button does not exist at all, rather than being disabled.
    QVERIFY(!owner.field->tiles().at(0)->removeButton());
}

void TestFinanzasAdjuntoField::snapshots()
{
    if (qEnvironmentVariableIsEmpty("KORVAN_SNAPSHOT_DIR"))
        QSKIP("KORVAN_SNAPSHOT_DIR not set");
    for (const bool dark : {false, true}) {
        useTheme(dark);
        for (const bool busy : {false, true}) {
            Calls calls;
            FinanzasAdjuntoFieldConfig config;
            config.label = QStringLiteral("Voucher");
            config.hint = QStringLiteral("Varios comprobantes en este pago");
            FinanzasAdjuntoEntry photo = entryOf(QStringLiteral("IMG_2041.jpg"), &calls);
            photo.thumbnailBytes = twoColourPicture("JPG", 1600, 1200);
            FinanzasAdjuntoEntry pdf = entryOf(QStringLiteral("F001-000123 transporte de carga Lima Huancayo diciembre 2026 con detracción.pdf"), &calls);
            pdf.thumbnailBytes = pdfBytes();
            config.entries << photo << pdf;
            config.onPick = [&calls] { return countPick(&calls); };
            config.busy = busy;
            Host host;
            host.window.setAutoFillBackground(true);
            FinanzasAdjuntoField *field = host.show(config);
            // The photo must be decoded before the grab, or the picture would show the tile
            // without it.
            QVERIFY(settled(field->tiles().at(0)));
            // A second field with neither picker nor entries puts the "Sin adjunto" state into the
            // same picture. It has no parent until addWidget hands it to the window.
            auto *readOnly = new FinanzasAdjuntoField(FinanzasAdjuntoFieldConfig{.editable = false, .showPicker = false});
            host.column->addWidget(readOnly);
            // Lets the newly added field be laid out before the window is drawn.
            QCoreApplication::processEvents();
            QVERIFY(!saveSnapshot(&host.window, QStringLiteral("adjunto_field_%1%2").arg(dark ? "dark" : "light", busy ? "_busy" : "")).isEmpty());
        }
    }
    // Puts the application-wide theme back to light after the dark round.
    useTheme(false);
}

KORVAN_UI_TEST_MAIN(TestFinanzasAdjuntoField)

} // namespace tst_finanzas_adjunto_field

#include "tst_finanzas_adjunto_field.moc"
