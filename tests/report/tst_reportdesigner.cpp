/*
 * Exercises ReportDesigner end to end. It drives the designer through its public calls, key and
 * mouse events sent to the graphics view, named actions and named property widgets. It then checks
 * the result in three places: currentTemplate(), the scene items returned by itemFor(), and the
 * undo stack. Most tests also save and reload the file to compare what was written with what is in
 * memory. DialogRecorder stands in for the prompts: tests read the messages, confirmations and
 * file dialogs it collects and queue the answers it gives back. The static text-editor hook is
 * reset after every test by cleanup().
 */
#include "TestSupport.h"
#include "report/ReportRenderer.h"
#include "report/ReportXml.h"
#include "report/ui/ReportDesigner.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QGraphicsView>
#include <QLabel>
#include <QUndoStack>
#include <QtTest>

using namespace report;

namespace {

// Builds the two-object template most tests start from and later compare against after undoing
// everything. It holds a framed text, memTitle, at (20, 5) with size 60 x 10 mm, and a flat line,
// linUnder, 1 mm under it. Changing these numbers shifts the expected rectangles in nearly every
// test below.
ReportTemplate sample() {
    ReportTemplate t = ReportTemplate::newReport();
    ReportObject title;
    title.kind = ObjectKind::Text;
    title.name = "memTitle";
    title.rect = QRectF(20, 5, 60, 10);
    title.text = "[Setting.\"ReceiptTitle\"]";
    title.frame = FrameAll;
    ReportObject line;
    line.kind = ObjectKind::Line;
    line.name = "linUnder";
    line.rect = QRectF(20, 16, 60, 0);
    t.bands[0].objects = {title, line};
    return t;
}

// Writes sample() under a non-ASCII file name, so opening, saving and the window title are all
// checked with such paths. A failed save only logs a warning, and the openFile call that follows
// then fails the test.
QString saveSample(const QTemporaryDir& dir) {
    const QString path = dir.filePath("样本.fr3");
    QString error;
    if (!SaveTemplateFile(sample(), path, &error))
        qWarning() << error;
    return path;
}

// Reads a template back from disk for comparison. On failure it logs the error and returns a
// default-constructed template, so the QCOMPARE that follows fails instead of passing silently.
ReportTemplate load(const QString& path) {
    ReportTemplate t;
    QString error;
    if (!LoadTemplateFile(path, t, &error))
        qWarning() << error;
    return t;
}

// Maps a point inside an object to viewport pixels for mouse events. Item-local coordinates start
// at the object's top-left, so half the width and height (30, 5 mm for memTitle) give its centre.
// An offsetMm of (w/2, h/2) lands on the bottom-right corner. The millimetre values are scaled by
// kSceneUnitsPerMm before mapping through the scene and the view transform.
QPoint viewportPointOf(ReportDesigner& designer, const QString& name, QPointF offsetMm = {}) {
    ObjectItem* item = designer.itemFor(name);
    const QPointF scenePoint =
        item->mapToScene(QPointF(item->object().rect.width() / 2 + offsetMm.x(),
                                 item->object().rect.height() / 2 + offsetMm.y()) *
                         kSceneUnitsPerMm);
    return designer.view()->mapFromScene(scenePoint);
}

// Counts the title and modified-mark changes a widget goes through.
class TitleEventRecorder : public QObject {
public:
    // Number of WindowTitleChange and ModifiedChange events the filter has seen.
    int seen = 0;

protected:
    // Only counts events. Returning false lets every event reach the watched widget unchanged.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::ModifiedChange)
            ++seen;
        return false;
    }
};

} // namespace

// Each slot builds its own designer and temporary directory, so tests share no state apart from
// the static text-editor hook.
class TestReportDesigner : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function. It clears the static editor hook so a lambda that captured
    // an earlier test's locals (seenText, typed) can never be called later.
    void cleanup() { ReportDesigner::setTextEditor({}); }

    // Two Ctrl+Right presses move x from 20 to 21 and one Ctrl+Down moves y from 5 to 5.5, so each
    // key step is 0.5 mm. Shift+Left narrows the width by that same step and leaves the top-left
    // where it is.
    void ctrlArrowsMoveAndShiftArrowsResize() {
        DialogRecorder dialogs;
        QTemporaryDir dir;
        const QString path = saveSample(dir);
        ReportDesigner designer;
        QVERIFY(designer.openFile(path));
        designer.show();
        designer.selectObject("memTitle");
        QWidget* view = designer.view();
        QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Down, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_Left, Qt::ShiftModifier);
        const ReportObject* title = designer.currentTemplate().findObject("memTitle");
        // Expected values: (20 + 0.5 + 0.5, 5 + 0.5) for the position and 60 - 0.5 for the width.
        QCOMPARE(title->rect, QRectF(21, 5.5, 59.5, 10));
        // The scene item has to follow the model. Its pos is the top-left in millimetres times
        // kSceneUnitsPerMm.
        QCOMPARE(designer.itemFor("memTitle")->pos(), QPointF(21, 5.5) * kSceneUnitsPerMm);
        QVERIFY(designer.isModified());
        // The window title carries the base name of the opened file.
        QVERIFY(designer.windowTitle().contains("样本"));

        // A successful save clears the modified flag, and the reloaded file must equal the
        // template in memory.
        QVERIFY(designer.save());
        QVERIFY(!designer.isModified());
        QCOMPARE(load(path), designer.currentTemplate());
        QCOMPARE(load(path).findObject("memTitle")->rect, QRectF(21, 5.5, 59.5, 10));

        // Key moves in a row undo together; resizing is a step of its own.
        designer.undoStack()->undo();
        // The first undo removed the resize. This second one reverts all three key moves together.
        designer.undoStack()->undo();
        QCOMPARE(designer.currentTemplate().findObject("memTitle")->rect, QRectF(20, 5, 60, 10));
        // Redo re-applies only the merged move, bringing the top-left back to (21, 5.5).
        designer.undoStack()->redo();
        QCOMPARE(designer.currentTemplate().findObject("memTitle")->rect.topLeft(),
                 QPointF(21, 5.5));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Double-click calls the static text-editor hook. The typed text mixes quotes, markup, an
    // entity, an emoji, CRLF and Chinese, so saving and reloading must keep every character
    // exactly.
    void doubleClickEditsTheTextAndItIsSaved() {
        DialogRecorder dialogs;
        QTemporaryDir dir;
        const QString path = saveSample(dir);
        ReportDesigner designer;
        QVERIFY(designer.openFile(path));
        // The catalog passed here is what the editor hook receives as its fields argument.
        designer.setFieldCatalog({{"Main", {"ReceiptNO"}}});
        designer.resize(1200, 800);
        designer.show();
        (void)QTest::qWaitForWindowExposed(&designer); // offscreen may not report it
        const QString typed =
            QStringLiteral("NO.[Main.\"ReceiptNO\"] \"引号\" <b>&amp; 😀\r\n第二行");
        QString seenText;
        QStringList seenSets;
        // The hook gets a parent widget, the object as it currently stands and the field catalog.
        // It writes the new text into its out-parameter, and its return value decides whether that
        // text is applied.
        ReportDesigner::setTextEditor([&](QWidget*, const ReportObject& object,
                                          const QMap<QString, QStringList>& fields, QString& text) {
            seenText = object.text;
            seenSets = fields.keys();
            text = typed;
            return true;
        });
        QTest::mouseDClick(designer.view()->viewport(), Qt::LeftButton, {},
                           viewportPointOf(designer, "memTitle"));
        // The hook sees the text from before the edit, not the text it is about to write.
        QCOMPARE(seenText, QString("[Setting.\"ReceiptTitle\"]"));
        QCOMPARE(seenSets, QStringList({"Main"}));
        QCOMPARE(designer.currentTemplate().findObject("memTitle")->text, typed);
        QVERIFY(designer.save());
        QCOMPARE(load(path).findObject("memTitle")->text, typed);

        // A cancelled edit changes nothing.
        ReportDesigner::setTextEditor(
            [](QWidget*, const ReportObject&, const QMap<QString, QStringList>&, QString& text) {
                text = "ignored";
                return false;
            });
        // editObject runs the same hook without a mouse event. Because the hook returns false,
        // nothing is applied.
        designer.editObject("memTitle");
        QCOMPARE(designer.currentTemplate().findObject("memTitle")->text, typed);
        // The save at 141 cleared the modified flag, and a declined edit must not set it again.
        QVERIFY(!designer.isModified());
    }

    // Mouse drags are converted from pixels to millimetres and snapped. pixelsPerMm is the view's
    // horizontal scale times kSceneUnitsPerMm, so a 23-pixel drag moves the object by SnapMm(23 /
    // pixelsPerMm) mm.
    void theMouseMovesAndResizesOnTheGrid() {
        DialogRecorder dialogs;
        ReportDesigner designer;
        // An empty file name opens the template unsaved, so no file is involved in this test.
        designer.setTemplate(sample(), QString());
        designer.resize(1200, 800);
        designer.show();
        QWidget* viewport = designer.view()->viewport();
        const double pixelsPerMm = designer.view()->transform().m11() * kSceneUnitsPerMm;
        const QPoint start = viewportPointOf(designer, "memTitle");
        const QPoint end = start + QPoint(23, 9);
        QTest::mousePress(viewport, Qt::LeftButton, {}, start);
        QTest::mouseMove(viewport, start + QPoint(10, 4));
        QTest::mouseMove(viewport, end);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
        const QPointF moved(SnapMm(23 / pixelsPerMm), SnapMm(9 / pixelsPerMm));
        // Makes sure the pixel offsets survive snapping. If they snapped to zero, the comparison
        // below would pass without anything having moved.
        QVERIFY(moved.x() > 0 && moved.y() > 0);
        QCOMPARE(designer.currentTemplate().findObject("memTitle")->rect,
                 QRectF(QPointF(20, 5) + moved, QSizeF(60, 10)));
        // The dragged object stays the only one selected.
        QCOMPARE(designer.selectedObjectNames(), QStringList({"memTitle"}));

        // the bottom right handle resizes
        const QRectF r = designer.currentTemplate().findObject("memTitle")->rect;
        // Offsetting the centre by half the size lands on the bottom-right resize handle, not on
        // the body of the object.
        const QPoint corner =
            viewportPointOf(designer, "memTitle", QPointF(r.width() / 2, r.height() / 2));
        QTest::mousePress(viewport, Qt::LeftButton, {}, corner);
        QTest::mouseMove(viewport, corner + QPoint(30, 0));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, corner + QPoint(30, 0));
        const QRectF resized = designer.currentTemplate().findObject("memTitle")->rect;
        QCOMPARE(resized.topLeft(), r.topLeft());
        // A horizontal handle drag changes only the width, by the snapped pixel distance. Position
        // and height stay as they were.
        QCOMPARE(resized.width(), r.width() + SnapMm(30 / pixelsPerMm));
        QCOMPARE(resized.height(), r.height());
        // setTemplate leaves the stack empty, so the move and the resize are one undo entry each.
        QCOMPARE(designer.undoStack()->count(), 2);
    }

    // Property widgets and actions are found by objectName, so renaming them in the designer
    // breaks these lookups. Every edit below, including spin-box changes, must go onto the undo
    // stack, because undoing all of them must give back sample().
    void objectsBandsAndPropertiesAreEdited() {
        DialogRecorder dialogs;
        QTemporaryDir dir;
        const QString path = saveSample(dir);
        ReportDesigner designer;
        QVERIFY(designer.openFile(path));
        designer.show();

        designer.selectObject("memTitle");
        auto* fontSize = designer.findChild<QDoubleSpinBox*>("spFontSize");
        // The font-size spin box applies to the selected object.
        fontSize->setValue(14);
        QCOMPARE(designer.currentTemplate().findObject("memTitle")->fontSize, 14.0);
        auto* bandHeight = designer.findChild<QDoubleSpinBox*>("spBandHeight");
        // The band-height spin box changes band 0, the band holding the selection.
        bandHeight->setValue(42.5);
        QCOMPARE(designer.currentTemplate().bands[0].height, 42.5);

        // A new text object is named Text1, selected at once and given the Arial family.
        designer.findChild<QAction*>("actAddText")->trigger();
        QCOMPARE(designer.selectedObjectNames(), QStringList({"Text1"}));
        QCOMPARE(designer.currentTemplate().bands[0].objects.last().fontFamily, QString("Arial"));
        designer.findChild<QAction*>("actAddPicture")->trigger();
        // The newly added picture is the selection, so Delete removes it.
        QTest::keyClick(designer.view(), Qt::Key_Delete);
        QVERIFY(!designer.currentTemplate().findObject("Picture1"));
        // newReport() has two bands. The footer is appended as the third band.
        designer.addBand(BandKind::Footer);
        QCOMPARE(designer.currentTemplate().bands.size(), 3);
        QCOMPARE(designer.currentTemplate().bands[2].kind, BandKind::Footer);
        // The title band is inserted at index 1, not appended after the footer, so where a band
        // goes depends on its kind.
        designer.addBand(BandKind::Title);
        QCOMPARE(designer.currentTemplate().bands[1].kind, BandKind::Title);

        auto* pageWidth = designer.findChild<QDoubleSpinBox*>("spPageWidth");
        pageWidth->setValue(200);
        QCOMPARE(designer.currentTemplate().page.width, 200.0);

        QVERIFY(designer.save());
        QCOMPARE(load(path), designer.currentTemplate());

        // Undoing everything must give back exactly sample(), which shows that each of the edits
        // above was recorded as an undo step.
        while (designer.undoStack()->canUndo())
            designer.undoStack()->undo();
        QCOMPARE(designer.currentTemplate(), sample());
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Copy and paste run through keyboard shortcuts. These only reach the designer once its window
    // is active and the view has focus, which is why the test waits for activation first.
    void copiedObjectsPasteUnderNewNamesAndSurviveSaving() {
        DialogRecorder dialogs;
        QTemporaryDir dir;
        const QString path = saveSample(dir);
        ReportDesigner designer;
        QVERIFY(designer.openFile(path));
        designer.show();
        designer.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&designer));
        designer.view()->setFocus();
        // Paste starts disabled because nothing has been copied yet.
        QVERIFY(!designer.findChild<QAction*>("actPaste")->isEnabled());
        designer.itemFor("memTitle")->setSelected(true);
        designer.itemFor("linUnder")->setSelected(true);
        QTest::keyClick(designer.view(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(designer.view(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(designer.view(), Qt::Key_V, Qt::ControlModifier);

        const QList<ReportObject>& objects = designer.currentTemplate().bands[0].objects;
        QStringList names;
        for (const ReportObject& o : objects)
            names << o.name;
        // Copies take the next free numeric suffix and are appended after the originals, keeping
        // their relative order.
        QCOMPARE(names, QStringList({"memTitle", "linUnder", "memTitle1", "linUnder1", "memTitle2",
                                     "linUnder2"}));
        // Each paste is shifted 2 mm further right and down: (20, 5) becomes (22, 7) on the first
        // paste and (24, 9) on the second. The line moves from y 16 to 18.
        QCOMPARE(objects[2].rect, QRectF(22, 7, 60, 10));
        QCOMPARE(objects[3].rect, QRectF(22, 18, 60, 0));
        QCOMPARE(objects[4].rect, QRectF(24, 9, 60, 10));
        QCOMPARE(objects[2].text, objects[0].text);
        QCOMPARE(objects[2].frame, objects[0].frame);
        // After a paste, its copies replace the current selection.
        QCOMPARE(designer.selectedObjectNames(), QStringList({"memTitle2", "linUnder2"}));
        QVERIFY(designer.itemFor("linUnder2"));

        QVERIFY(designer.save());
        QCOMPARE(load(path), designer.currentTemplate());

        // Each paste is one step back.
        designer.undoStack()->undo();
        // The undo removes the scene item as well as the model object.
        QVERIFY(!designer.currentTemplate().findObject("memTitle2"));
        QVERIFY(!designer.itemFor("memTitle2"));
        QVERIFY(designer.currentTemplate().findObject("memTitle1"));
        designer.undoStack()->undo();
        QCOMPARE(designer.currentTemplate(), sample());

        // Cut takes the object away in one undoable step; its paste comes back in place.
        designer.selectObject("memTitle");
        QTest::keyClick(designer.view(), Qt::Key_X, Qt::ControlModifier);
        QVERIFY(!designer.currentTemplate().findObject("memTitle"));
        designer.paste();
        // A paste after a cut keeps the original position (20, 5) with no offset, but takes the
        // suffixed name memTitle1.
        QCOMPARE(designer.currentTemplate().findObject("memTitle1")->rect, QRectF(20, 5, 60, 10));
        designer.undoStack()->undo();
        // Two undos revert the paste and the cut, one step each.
        designer.undoStack()->undo();
        QCOMPARE(designer.currentTemplate(), sample());

        // Into another template whose band has a different name: the first band takes it.
        ReportTemplate other = ReportTemplate::newReport();
        other.bands[0].name = "Elsewhere";
        // The clipboard outlives setTemplate. Pasting into a band with a different name still
        // succeeds.
        designer.setTemplate(other, QString());
        designer.paste();
        QCOMPARE(designer.currentTemplate().bands[0].objects.size(), 1);
        QVERIFY(dialogs.messages.isEmpty());
    }

    // Stacking order is the order of objects in the band's list: later entries are drawn on top.
    // That order is kept both in the scene's child items and in the saved file.
    void stackingOrderIsKeptInTheFile() {
        DialogRecorder dialogs;
        QTemporaryDir dir;
        const QString path = saveSample(dir);
        ReportDesigner designer;
        QVERIFY(designer.openFile(path));
        designer.show();
        auto namesInBand = [&] {
            QStringList names;
            for (const ReportObject& o : designer.currentTemplate().bands[0].objects)
                names << o.name;
            return names;
        };
        designer.selectObject("memTitle");
        // Bring to front moves the selection to the end of the band's list.
        designer.findChild<QAction*>("actBringToFront")->trigger();
        QCOMPARE(namesInBand(), QStringList({"linUnder", "memTitle"}));
        // the scene stacks the band's children in the same order
        const QList<QGraphicsItem*> children =
            designer.itemFor("memTitle")->parentItem()->childItems();
        // Index 1 is the top of the band item's two children.
        QCOMPARE(children.indexOf(designer.itemFor("memTitle")), 1);
        QCOMPARE(designer.selectedObjectNames(), QStringList({"memTitle"}));
        QVERIFY(designer.save());
        QCOMPARE(load(path), designer.currentTemplate());
        QCOMPARE(load(path).bands[0].objects.first().name, QString("linUnder"));

        // Send to back moves the selection to the start of the list, and one undo restores the
        // order from before.
        designer.findChild<QAction*>("actSendToBack")->trigger();
        QCOMPARE(namesInBand(), QStringList({"memTitle", "linUnder"}));
        designer.undoStack()->undo();
        QCOMPARE(namesInBand(), QStringList({"linUnder", "memTitle"}));
        QVERIFY(dialogs.messages.isEmpty());
    }

    // The rectangle (25, 20) with size 20 x 10 is the reference, and the others are aligned to its
    // edges. The line is stored with x = 70 and width -20, so it spans x 50..70. Left: its left
    // end 50 moves to 25, giving x = 45. Right: its right end 70 moves to 45, which again gives x
    // = 45. Bottom: the text top becomes 30 - 8 = 22, and the line stays at y 30.
    void alignMovesTheOthersToTheFirstSelected_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QRectF>("text");
        QTest::addColumn<QRectF>("line");
        // The rectangle (25, 20, 20, 10) is selected first; the line runs right to left.
        QTest::newRow("left") << "actAlignLeft" << QRectF(25, 5, 30, 8) << QRectF(45, 30, -20, 0);
        QTest::newRow("right") << "actAlignRight" << QRectF(15, 5, 30, 8) << QRectF(45, 30, -20, 0);
        QTest::newRow("top") << "actAlignTop" << QRectF(10, 20, 30, 8) << QRectF(70, 20, -20, 0);
        QTest::newRow("bottom") << "actAlignBottom" << QRectF(10, 22, 30, 8)
                                << QRectF(70, 30, -20, 0);
    }

    // The shape is selected first through selectObject, and the others are added after it.
    // selectedObjectsInSelectionOrder keeps that order, so the shape is the reference.
    void alignMovesTheOthersToTheFirstSelected() {
        QFETCH(QString, action);
        QFETCH(QRectF, text);
        QFETCH(QRectF, line);
        DialogRecorder dialogs;
        ReportTemplate t = ReportTemplate::newReport();
        t.bands[0].height = 40;
        ReportObject a, b, c;
        a.kind = ObjectKind::Text;
        a.name = "memA";
        a.rect = QRectF(10, 5, 30, 8);
        b.kind = ObjectKind::Rect;
        b.name = "shpB";
        b.rect = QRectF(25, 20, 20, 10);
        c.kind = ObjectKind::Line;
        c.name = "linC";
        c.rect = QRectF(70, 30, -20, 0);
        t.bands[0].objects = {a, b, c};
        ReportDesigner designer;
        designer.setTemplate(t, QString());
        designer.show();
        designer.selectObject("shpB");
        designer.itemFor("memA")->setSelected(true);
        designer.itemFor("linC")->setSelected(true);
        QCOMPARE(designer.selectedObjectsInSelectionOrder(), QStringList({"shpB", "memA", "linC"}));

        designer.findChild<QAction*>(action)->trigger();
        QCOMPARE(designer.currentTemplate().findObject("memA")->rect, text);
        QCOMPARE(designer.currentTemplate().findObject("linC")->rect, line);
        // The reference object never moves.
        QCOMPARE(designer.currentTemplate().findObject("shpB")->rect, QRectF(25, 20, 20, 10));
        QCOMPARE(designer.itemFor("memA")->pos(), text.topLeft() * kSceneUnitsPerMm);
        // A single undo reverts every object the alignment moved.
        designer.undoStack()->undo();
        QCOMPARE(designer.currentTemplate(), t);

        // One object alone has nothing to line up with.
        designer.selectObject("memA");
        designer.findChild<QAction*>(action)->trigger();
        QCOMPARE(designer.currentTemplate(), t);
        // The lone-object case leaves the template as it was and shows exactly one message.
        QCOMPARE(dialogs.messages.size(), 1);
    }

    // Closing a modified designer with reject() asks the question recorded below. Answering false
    // closes without writing. Answering true saves first, so the file then holds x = 20 + 5 = 25.
    void closingAsksBeforeLosingChanges() {
        DialogRecorder dialogs;
        QTemporaryDir dir;
        const QString path = saveSample(dir);
        {
            ReportDesigner designer;
            QVERIFY(designer.openFile(path));
            designer.show();
            designer.selectObject("memTitle");
            // moveSelection takes millimetres, so this marks the template as modified.
            designer.moveSelection(5, 0);
            dialogs.confirmAnswers.enqueue(false);
            designer.reject();
            QCOMPARE(dialogs.confirmations, QStringList({"模板已修改，是否保存？"}));
            QVERIFY(!designer.isVisible());
        }
        QCOMPARE(load(path), sample());
        {
            ReportDesigner designer;
            QVERIFY(designer.openFile(path));
            designer.show();
            designer.selectObject("memTitle");
            designer.moveSelection(5, 0);
            dialogs.confirmAnswers.enqueue(true);
            designer.reject();
        }
        QCOMPARE(load(path).findObject("memTitle")->rect.x(), 25.0);
    }

    // A font the system lacks is named with the font that prints in its place; an installed
    // one shows no note. The font box offers installed fonts only.
    void aMissingFontIsShownWithItsReplacement() {
        // The family and the page default are set only in the file, so the notes must come from
        // loading it.
        DialogRecorder dialogs;
        QTemporaryDir dir;
        ReportTemplate t = sample();
        t.bands[0].objects[0].fontFamily = "宋体-不存在的字体";
        t.defaultFontFamily = "Missing Sans XYZ";
        const QString path = dir.filePath("字体.fr3");
        QString error;
        QVERIFY2(SaveTemplateFile(t, path, &error), qPrintable(error));
        ReportDesigner designer;
        QVERIFY(designer.openFile(path));
        designer.show();
        designer.selectObject("memTitle");
        auto* note = designer.findChild<QLabel*>("lblFontNote");
        // The note names both the missing family and the family FontReplacement gives for it.
        QVERIFY(note && note->isVisible());
        QVERIFY2(note->text().contains("宋体-不存在的字体") &&
                     note->text().contains(FontReplacement("宋体-不存在的字体")),
                 qPrintable(note->text()));
        auto* pageNote = designer.findChild<QLabel*>("lblDefaultFontNote");
        QVERIFY(pageNote->text().contains("Missing Sans XYZ"));
        auto* box = designer.findChild<QFontComboBox*>("cbFont");
        // The missing family is not added to the font box, and showing it leaves the template
        // unchanged.
        QVERIFY(box->findText("宋体-不存在的字体") < 0);
        QCOMPARE(designer.currentTemplate(), t); // showing it changed nothing
        // The test expects this family to have no replacement, so it is treated as installed.
        QVERIFY(FontReplacement("WenQuanYi Micro Hei").isEmpty());
    }

    // Any object, not only a text, can print on every page, the last or all but the last.
    void thePagesAnObjectPrintsOnAreSetForEveryKind() {
        // The combo's index equals int(PageShow), and it must be visible for a line as well as a
        // text.
        DialogRecorder dialogs;
        QTemporaryDir dir;
        const QString path = saveSample(dir);
        ReportDesigner designer;
        QVERIFY(designer.openFile(path));
        designer.show();
        auto* pages = designer.findChild<QComboBox*>("cbPages");
        for (const char* name : {"memTitle", "linUnder"}) {
            designer.selectObject(name);
            QVERIFY2(pages->isVisible(), name);
            pages->setCurrentIndex(int(PageShow::NotLast));
            QCOMPARE(designer.currentTemplate().findObject(name)->pages, PageShow::NotLast);
        }
        designer.selectObject("memTitle");
        // Selecting again reloads the combo from the object, so the earlier setting is shown.
        QCOMPARE(pages->currentIndex(), int(PageShow::NotLast));
        QVERIFY(designer.save());
        QCOMPARE(load(path).findObject("linUnder")->pages, PageShow::NotLast);
    }

    // 取消 keeps the designer open with its changes, neither saved nor dropped.
    void cancellingTheClosePromptKeepsTheDesignerOpen() {
        // The close prompt also accepts a three-way answer. Cancel keeps the window visible with
        // its changes kept in memory, and the file is not written.
        DialogRecorder dialogs;
        QTemporaryDir dir;
        const QString path = saveSample(dir);
        ReportDesigner designer;
        QVERIFY(designer.openFile(path));
        designer.show();
        designer.selectObject("memTitle");
        designer.moveSelection(5, 0);
        dialogs.choiceAnswers.enqueue(DialogHandler::Choice::Cancel);
        designer.reject();
        QCOMPARE(dialogs.confirmations, QStringList({"模板已修改，是否保存？"}));
        QVERIFY(designer.isVisible());
        QVERIFY(designer.isModified());
        QCOMPARE(load(path), sample());
        // Answering No afterwards closes the designer, and the file still matches sample().
        dialogs.choiceAnswers.enqueue(DialogHandler::Choice::No);
        designer.reject();
        QVERIFY(!designer.isVisible());
        QCOMPARE(load(path), sample());
    }

    // Answering No on closing leaves changes in the history; tearing the designer down drops
    // them, and that must not update the title of a window whose members are already gone.
    void aDesignerClosedWithoutSavingIsTornDownQuietly() {
        DialogRecorder dialogs;
        QTemporaryDir dir;
        const QString path = saveSample(dir);
        QWidget owner; // the template screen owns the designer in the program
        TitleEventRecorder titleEvents;
        {
            // The designer has a parent widget but the Window flag makes it a top-level window of
            // its own.
            ReportDesigner designer(&owner);
            designer.setWindowFlag(Qt::Window);
            QVERIFY(designer.openFile(path));
            designer.show();
            designer.selectObject("memTitle");
            designer.moveSelection(5, 0);
            designer.addObject(ObjectKind::Rect);
            dialogs.confirmAnswers.enqueue(false);
            designer.reject();
            QVERIFY(!designer.isVisible());
            QVERIFY(designer.isModified());
            // Installed last, so only events sent while the designer is destroyed at the end of
            // this scope are counted.
            designer.installEventFilter(&titleEvents);
        }
        QCOMPARE(titleEvents.seen, 0);
        QCOMPARE(load(path), sample());
    }

    // A new designer starts with a 210 x 297 mm page. If the path chosen in the file dialog has no
    // extension, save() adds .fr3 and takes that path as the file name.
    void aNewReportIsSavedAsAnFr3File() {
        DialogRecorder dialogs;
        QTemporaryDir dir;
        ReportDesigner designer;
        QCOMPARE(designer.currentTemplate().page.pageSize(), QSizeF(210, 297));
        designer.addObject(ObjectKind::Rect);
        dialogs.fileAnswers.enqueue(dir.filePath("新模板"));
        QVERIFY(designer.save());
        QCOMPARE(designer.fileName(), dir.filePath("新模板.fr3"));
        QCOMPARE(load(dir.filePath("新模板.fr3")), designer.currentTemplate());
        // The recorded file dialog starts with the save-template title.
        QVERIFY(dialogs.fileDialogs.first().startsWith("保存收据模板|"));
    }

    // Saving into a folder that does not exist fails. It shows one message naming the file and
    // keeps the modified flag and the old file name.
    void aTemplateThatCannotBeSavedIsNotWritten() {
        DialogRecorder dialogs;
        QTemporaryDir dir;
        const QString path = saveSample(dir);
        ReportDesigner designer;
        QVERIFY(designer.openFile(path));
        designer.selectObject("memTitle");
        designer.moveSelection(1, 0);
        QVERIFY(!designer.saveAs(dir.filePath("missing/folder/x.fr3")));
        QCOMPARE(dialogs.messages.size(), 1);
        QVERIFY(dialogs.lastText().contains("x.fr3"));
        QVERIFY(designer.isModified());
        QCOMPARE(designer.fileName(), path);
    }

    // The broken file holds an unterminated tag. The failed open reports the path, and the
    // template and file name already open stay as they were.
    void openingABrokenFileKeepsWhatWasOpen() {
        DialogRecorder dialogs;
        QTemporaryDir dir;
        const QString path = saveSample(dir);
        const QString broken = dir.filePath("坏.fr3");
        QFile file(broken);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<ReceiptTemplate");
        file.close();
        ReportDesigner designer;
        QVERIFY(designer.openFile(path));
        QVERIFY(!designer.openFile(broken));
        QVERIFY(dialogs.lastText().contains(broken));
        QCOMPARE(designer.fileName(), path);
        QCOMPARE(designer.currentTemplate(), sample());
    }
};

// QTEST_MAIN creates a full application object, which the designer's widgets need.
QTEST_MAIN(TestReportDesigner)
#include "tst_reportdesigner.moc"
