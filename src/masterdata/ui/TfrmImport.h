#pragma once
#include "masterdata/MasterDataImport.h"
#include "masterdata/TableFile.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class ImportPreviewModel;

// The import window: which file column feeds which field (matched by caption, correctable),
// and a preview of every row with what will happen to it. A CSV's encoding is shown, and can be
// switched when the file reads cleanly both ways. Nothing is written until "导入" is
// confirmed; then all accepted rows go in together.
class TfrmImport : public QDialog {
    Q_OBJECT
public:
    TfrmImport(ImportKind kind, const QString& fileName, TableFile table,
               QWidget* parent = nullptr);
    const ImportPreview& preview() const { return preview_; }
    const ImportResult& result() const { return result_; }

    void Rebuild();
    void btnImportClick();
    void btnSaveRefusedClick();
    void cbEncodingChange();

private:
    QVector<int> Mapping() const;
    void FillMapping();
    void ShowFile();
    void SaveRefused();

    ImportKind kind_;
    QString fileName_;
    QVector<QStringList> table_;
    QString encoding_;
    ImportPreview preview_;
    ImportResult result_;
    QVector<QComboBox*> cbMapping;
    QCheckBox* chkUpdateExisting;
    QCheckBox* chkEmptyCellsClear;
    QCheckBox* chkAddMissingNames;
    QLabel* lblFile;
    QLabel* lblEncoding;
    QComboBox* cbEncoding;
    QLabel* lblSummary;
    QTableView* sgPreview;
    ImportPreviewModel* model_;
    QPushButton* btnSaveRefused;
    QPushButton* btnImport;
    QPushButton* btnCancel;
};

// "导入" on a screen: asks for an .xlsx or .csv file, reads it and opens the import window
// (window-modal); `imported` runs after rows were written.
void StartImport(ImportKind kind, QWidget* screen, std::function<void()> imported);
// "导出导入模板": asks where, then writes the empty workbook with the captions.
void ExportImportTemplate(ImportKind kind);
