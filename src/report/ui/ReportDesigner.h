#pragma once
#include "report/ReportData.h"
#include "report/ReportModel.h"
#include "report/ui/DesignerItems.h"

#include <QDialog>
#include <QMap>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGraphicsScene;
class QGraphicsView;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QUndoStack;

namespace report {

// The template designer, a modal window. Bands are strips, objects are selected, moved and
// resized with the mouse (snapping to 0.5 mm), moved with Ctrl + arrow keys and resized with
// Shift + arrow keys; a double click edits the text of a text object (or loads the picture of a
// picture object); the property panel edits the selected object, its band and the page.
// Every change can be undone. Saving writes back to the file the template came from, and only
// what reads back as the same template.
class ReportDesigner : public QDialog, public DesignerHost {
    Q_OBJECT
public:
    explicit ReportDesigner(QWidget* parent = nullptr);
    ~ReportDesigner() override;

    // Settings for reports created new here and for the file dialogs.
    static QString templateExtension() { return QStringLiteral("fr3"); }

    void setTemplate(const ReportTemplate& report, const QString& fileName);
    bool openFile(const QString& fileName); // shows a message naming the file on failure
    const ReportTemplate& currentTemplate() const { return report_; }
    QString fileName() const { return fileName_; }
    bool isModified() const;
    QUndoStack* undoStack() const { return undo_; }
    QGraphicsView* view() const { return view_; }
    QGraphicsScene* scene() const { return scene_; }

    // What the text editor offers to insert, and what the preview shows.
    void setFieldCatalog(const QMap<QString, QStringList>& fields) { fields_ = fields; }
    void setPreviewData(const ReportData& data) { previewData_ = data; }

    // Commands, also reached from the toolbar and the keyboard.
    bool save();
    bool saveAs(const QString& fileName);
    void newReport();
    void moveSelection(double dxMm, double dyMm);
    void resizeSelection(double dwMm, double dhMm);
    void addObject(ObjectKind kind);
    void deleteSelection();
    // The clipboard is the designer's own: it holds copies of objects and the band they came
    // from. Pasted copies get fresh names and land offset from the originals, in that band.
    void copySelection();
    void cutSelection();
    void paste();
    // Stacking follows the order of a band's objects, which the file keeps.
    void bringToFront();
    void sendToBack();
    // Lines up the selected objects' given edge with that of the one selected first.
    void alignSelection(Qt::Edge edge);
    void addBand(BandKind kind);
    void deleteBand();
    void editObject(const QString& name); // what a double click does
    void selectObject(const QString& name);
    QStringList selectedObjectNames() const;             // in the template's order
    QStringList selectedObjectsInSelectionOrder() const; // the one selected first comes first
    int selectedBand() const; // the selected band, or the band of the selected object; -1
    class ObjectItem* itemFor(const QString& name) const;

    // How a text is edited: a modal edit box by default; tests answer instead. The function
    // returns false when the edit is cancelled.
    using TextEditor = std::function<bool(QWidget* parent, const ReportObject& object,
                                          const QMap<QString, QStringList>& fields, QString& text)>;
    static void setTextEditor(TextEditor editor);

    // DesignerHost
    void objectGeometryEdited() override;
    void bandHeightEdited(int band, double heightMm) override;
    void objectDoubleClicked(const QString& name) override;

    // Closing (Esc, the window's close button): unsaved changes are offered for saving.
    void reject() override;

    // Undo commands apply whole template states.
    void applyTemplate(const ReportTemplate& report);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    QWidget* buildPanel();
    void pushChange(const ReportTemplate& after, const QString& text, int mergeId = -1);
    void editSelectedObjects(const QString& text, const std::function<void(ReportObject&)>& change);
    void editBand(const QString& text, const std::function<void(Band&)>& change);
    void editPage(const QString& text, const std::function<void(ReportTemplate&)>& change);
    void syncScene();
    void rebuildScene();
    bool sceneMatchesModel() const;
    void refreshPanel();
    void updateTitle();
    bool maybeSave(); // false: stay
    void openTriggered();
    void saveTriggered();
    void saveAsTriggered();
    void previewTriggered();
    void zoomChanged(int index);
    void renameSelected();
    void chooseColor(const QString& what);
    void loadPicture(const QString& name);
    const ReportObject* singleSelectedObject() const;
    bool locateObject(const QString& name, int& band, int& index) const;
    void noteSelectionOrder();
    void selectObjects(const QStringList& names);
    void restack(bool toFront);

    ReportTemplate report_;
    QString fileName_;
    QMap<QString, QStringList> fields_;
    ReportData previewData_;
    QUndoStack* undo_ = nullptr;
    QGraphicsScene* scene_ = nullptr;
    QGraphicsView* view_ = nullptr;
    QList<BandItem*> bandItems_;
    QList<QList<ObjectItem*>> objectItems_;
    bool refreshing_ = false;
    QStringList selectionOrder_;
    QList<ReportObject> clipboard_;
    QString clipboardBand_;
    double pasteShiftMm_ = 0;

    // property panel
    QGroupBox* gbObject_ = nullptr;
    QGroupBox* gbBand_ = nullptr;
    QLabel* lblKind_ = nullptr;
    QLineEdit* edtName_ = nullptr;
    QDoubleSpinBox *spX_ = nullptr, *spY_ = nullptr, *spW_ = nullptr, *spH_ = nullptr;
    QLineEdit* edtText_ = nullptr;
    QPushButton* btnEditText_ = nullptr;
    QFontComboBox* cbFont_ = nullptr;
    QLabel* lblFontNote_ = nullptr; // a missing font and the one printing instead
    QLabel* lblDefaultFontNote_ = nullptr;
    QComboBox* cbPages_ = nullptr; // every page / the last page / all but the last
    QDoubleSpinBox* spFontSize_ = nullptr;
    QCheckBox *chkBold_ = nullptr, *chkItalic_ = nullptr, *chkUnderline_ = nullptr;
    QPushButton* btnColor_ = nullptr;
    QComboBox *cbHAlign_ = nullptr, *cbVAlign_ = nullptr, *cbRotation_ = nullptr;
    QCheckBox *chkWrap_ = nullptr, *chkVertical_ = nullptr;
    QComboBox* cbFormat_ = nullptr;
    QCheckBox *chkFrameLeft_ = nullptr, *chkFrameTop_ = nullptr, *chkFrameRight_ = nullptr,
              *chkFrameBottom_ = nullptr;
    QDoubleSpinBox* spFrameWidth_ = nullptr;
    QPushButton *btnFrameColor_ = nullptr, *btnFill_ = nullptr;
    QCheckBox* chkFill_ = nullptr;
    QComboBox* cbFit_ = nullptr;
    QPushButton *btnLoadPicture_ = nullptr, *btnClearPicture_ = nullptr;
    QList<QWidget*> textRows_, frameRows_, fillRows_, pictureRows_, lineRows_;
    QLineEdit* edtBandName_ = nullptr;
    QLabel* lblBandKind_ = nullptr;
    QDoubleSpinBox* spBandHeight_ = nullptr;
    QComboBox* cbDataSet_ = nullptr;
    QSpinBox* spFixedRows_ = nullptr;
    QDoubleSpinBox *spPageW_ = nullptr, *spPageH_ = nullptr, *spMarginL_ = nullptr,
                   *spMarginT_ = nullptr, *spMarginR_ = nullptr, *spMarginB_ = nullptr;
    QComboBox* cbOrientation_ = nullptr;
    QFontComboBox* cbDefaultFont_ = nullptr;
    QDoubleSpinBox* spDefaultFontSize_ = nullptr;
    QComboBox* cbZoom_ = nullptr;
    QLabel* lblStatus_ = nullptr;
};

// How TfrmTemplate runs the modal designer: exec() by default; tests drive it instead.
using DesignerRunner = std::function<void(ReportDesigner&)>;
void SetDesignerRunner(DesignerRunner runner);
void RunDesigner(ReportDesigner& designer);

} // namespace report
