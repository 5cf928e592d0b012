/*
 * Imports a table file whose first row holds headings as students or course items. StartImport
 * asks for a file, reads it, turns away files with no data row and opens TfrmImport. The dialog
 * maps each import field to a file column through one picker per field, previews each data row as
 * add, update or refuse, and writes on confirmation. Any change of a picker or option calls
 * Rebuild, which builds preview_ afresh and points ImportPreviewModel at it; a change of encoding
 * reads the file again and refills the pickers first. Accepting the dialog runs the caller's
 * callback.
 */
#include "masterdata/ui/TfrmImport.h"

#include "masterdata/TableFile.h"
#include "storage/Dialogs.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

// The preview grid: 行号, 处理, 原因, then the fields as they will be written.
class ImportPreviewModel : public QAbstractTableModel {
public:
    // fields_ fixes the columns: three status columns, then one per import field.
    ImportPreviewModel(ImportKind kind, QObject* parent)
        : QAbstractTableModel(parent), fields_(ImportFields(kind)) {}
    // The model holds a pointer, not a copy: the preview must outlive it or be taken away with
    // setPreview(nullptr) before it changes, as Rebuild does.
    void setPreview(const ImportPreview* preview) {
        beginResetModel();
        preview_ = preview;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // With no preview there are no rows, so data is never asked for a cell while preview_ is
        // null.
        return parent.isValid() || !preview_ ? 0 : int(preview_->rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(fields_.size()) + 3;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        if (section < 3)
            return QStringList{QStringLiteral("行号"), QStringLiteral("处理"),
                               QStringLiteral("原因")}[section];
        return fields_.value(section - 3).caption;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const ImportRow& row = preview_->rows[index.row()];
        // Every cell of a row gets the background of the row's action, a separate one for each of
        // the three actions.
        if (role == Qt::BackgroundRole)
            return QBrush(row.action == ImportAction::Refuse   ? QColor(0xfd, 0xe2, 0xe2)
                          : row.action == ImportAction::Update ? QColor(0xfe, 0xf6, 0xd8)
                                                               : QColor(0xe6, 0xf6, 0xe6));
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0:
            return row.line;
        case 1:
            return row.action == ImportAction::Add      ? QStringLiteral("新增")
                   : row.action == ImportAction::Update ? QStringLiteral("更新")
                                                        : QStringLiteral("拒绝");
        case 2:
            return row.reason;
        default: {
            // A value too long to store is shown cut: its reason gives the length.
            const QString value = row.values.value(index.column() - 3);
            // Example: a 450-character value shows its first 300 characters followed by an
            // ellipsis; shorter values show whole.
            return value.size() > 300 ? value.left(300) + QChar(0x2026) : value;
        }
        }
    }

private:
    QVector<ImportField> fields_;
    const ImportPreview* preview_ = nullptr;
};

namespace {

QString kindName(ImportKind kind) {
    // Any kind other than Students gets the course-item title.
    return kind == ImportKind::Students ? QStringLiteral("学生档案") : QStringLiteral("课程项目");
}

// Finds the caption of the field fed by a list, for the summary of missing names; a list that no
// field uses shows its own name.
QString listCaption(ImportKind kind, const QString& list) {
    for (const ImportField& field : ImportFields(kind))
        if (field.list == list)
            return field.caption;
    return list;
}

QPushButton* namedButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

// Only the rows are moved out of table, so its encoding and otherEncodingReadable can still be
// read below.
TfrmImport::TfrmImport(ImportKind kind, const QString& fileName, TableFile table,
                       QWidget* parent)
    : QDialog(parent), kind_(kind), fileName_(fileName), table_(std::move(table.rows)),
      encoding_(table.encoding) {
    setObjectName(QStringLiteral("TfrmImport"));
    setWindowTitle(QStringLiteral("导入%1").arg(kindName(kind)));
    resize(1000, 640);

    lblFile = new QLabel(this);
    lblFile->setObjectName(QStringLiteral("lblFile"));
    lblEncoding = new QLabel(this);
    lblEncoding->setObjectName(QStringLiteral("lblEncoding"));
    lblEncoding->setVisible(!encoding_.isEmpty());
    cbEncoding = new QComboBox(this);
    cbEncoding->setObjectName(QStringLiteral("cbEncoding"));
    cbEncoding->addItems({QStringLiteral("UTF-8"), QStringLiteral("GBK")});
    // Set before the picker's signal is connected, so this does not run cbEncodingChange.
    cbEncoding->setCurrentText(encoding_);
    // The encoding picker only appears when the file reads in both encodings.
    cbEncoding->setVisible(table.otherEncodingReadable);
    cbEncoding->setToolTip(QStringLiteral("文件按两种编码都能读取：文字乱码时换一种编码"));
    auto* fileLine = new QHBoxLayout;
    fileLine->addWidget(lblFile);
    fileLine->addStretch();
    fileLine->addWidget(lblEncoding);
    fileLine->addWidget(cbEncoding);

    // One picker per field: the file column that feeds it, or none.
    auto* grpMapping =
        new QGroupBox(QStringLiteral("对应的列（按第一行的标题自动匹配，可修改）"), this);
    grpMapping->setObjectName(QStringLiteral("grpMapping"));
    auto* mapping = new QGridLayout(grpMapping);
    const QVector<ImportField> fields = ImportFields(kind);
    for (int f = 0; f < fields.size(); ++f) {
        auto* box = new QComboBox(grpMapping);
        box->setObjectName(QStringLiteral("cbMapping%1").arg(f));
        const QString caption =
            fields[f].caption + (fields[f].required ? QStringLiteral(" *:") : QStringLiteral(":"));
        // Four fields per grid row, each taking a label column and a picker column: field 5 lands
        // in row 1, columns 2 and 3.
        const int row = f / 4;
        const int column = (f % 4) * 2;
        mapping->addWidget(new QLabel(caption, grpMapping), row, column);
        mapping->addWidget(box, row, column + 1);
        mapping->setColumnStretch(column + 1, 1);
        // cbMapping keeps the fields' order, which Mapping relies on to give one column per field.
        cbMapping << box;
    }
    FillMapping();
    ShowFile();

    chkUpdateExisting = new QCheckBox(QStringLiteral("更新已有记录"), this);
    chkUpdateExisting->setObjectName(QStringLiteral("chkUpdateExisting"));
    chkUpdateExisting->setToolTip(
        QStringLiteral("%1相同的记录用文件中的内容更新；不勾选时这些行被拒绝")
            .arg(kind == ImportKind::Students ? QStringLiteral("学生编号")
                                              : QStringLiteral("课程项目")));
    chkEmptyCellsClear = new QCheckBox(QStringLiteral("空单元格清空原值"), this);
    chkEmptyCellsClear->setObjectName(QStringLiteral("chkEmptyCellsClear"));
    chkEmptyCellsClear->setToolTip(
        QStringLiteral("更新已有记录时，文件中的空单元格把该项清空；不勾选时空单元格保留原值"));
    // Enabled only while chkUpdateExisting is checked, through the connection further down.
    chkEmptyCellsClear->setEnabled(false);
    chkAddMissingNames = new QCheckBox(QStringLiteral("把列表中没有的名称添加到列表"), this);
    chkAddMissingNames->setObjectName(QStringLiteral("chkAddMissingNames"));
    chkAddMissingNames->setVisible(kind == ImportKind::Students);
    auto* options = new QHBoxLayout;
    options->addWidget(chkUpdateExisting);
    options->addWidget(chkEmptyCellsClear);
    options->addWidget(chkAddMissingNames);
    options->addStretch();

    sgPreview = new QTableView(this);
    sgPreview->setObjectName(QStringLiteral("sgPreview"));
    // Parented to the grid, the model is deleted with it.
    model_ = new ImportPreviewModel(kind, sgPreview);
    sgPreview->setModel(model_);
    sgPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgPreview->verticalHeader()->hide();
    sgPreview->verticalHeader()->setDefaultSectionSize(24);

    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    lblSummary->setWordWrap(true);

    btnSaveRefused = namedButton(this, "btnSaveRefused", QStringLiteral("保存拒绝的行..."));
    btnImport = namedButton(this, "btnImport", QStringLiteral("导入"));
    btnCancel = namedButton(this, "btnCancel", QStringLiteral("取消"));
    btnImport->setDefault(true); // asks before writing
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblSummary, 1);
    buttons->addWidget(btnSaveRefused);
    buttons->addWidget(btnImport);
    buttons->addWidget(btnCancel);

    auto* page = new QVBoxLayout(this);
    page->addLayout(fileLine);
    page->addWidget(grpMapping);
    page->addLayout(options);
    page->addWidget(sgPreview, 1);
    page->addLayout(buttons);

    // The signals are connected only after the pickers are filled, and Rebuild is then called once
    // for the first preview.
    for (QComboBox* box : cbMapping)
        connect(box, &QComboBox::currentIndexChanged, this, &TfrmImport::Rebuild);
    connect(chkUpdateExisting, &QCheckBox::toggled, chkEmptyCellsClear, &QWidget::setEnabled);
    connect(chkUpdateExisting, &QCheckBox::toggled, this, &TfrmImport::Rebuild);
    connect(chkEmptyCellsClear, &QCheckBox::toggled, this, &TfrmImport::Rebuild);
    connect(cbEncoding, &QComboBox::currentIndexChanged, this, &TfrmImport::cbEncodingChange);
    connect(chkAddMissingNames, &QCheckBox::toggled, this, &TfrmImport::Rebuild);
    connect(btnImport, &QPushButton::clicked, this, &TfrmImport::btnImportClick);
    connect(btnSaveRefused, &QPushButton::clicked, this, &TfrmImport::btnSaveRefusedClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    Rebuild();
    sgPreview->setColumnWidth(0, 50);
    sgPreview->setColumnWidth(1, 50);
    sgPreview->setColumnWidth(2, 220);
}

// The pickers offer the file's headings, each set to the column its caption matches.
void TfrmImport::FillMapping() {
    // With no rows the headings are empty and only the none entry is offered. Item data is the
    // column index, or -1 for none; a guess of -1 selects item 0, a guess of 2 selects item 3.
    const QStringList headings = table_.value(0);
    const QVector<int> guessed = GuessImportMapping(kind_, headings);
    for (int f = 0; f < cbMapping.size(); ++f) {
        QComboBox* box = cbMapping[f];
        // Blocked, the refill does not call Rebuild once per picker; the callers rebuild
        // afterwards.
        const QSignalBlocker quiet(box);
        box->clear();
        box->addItem(QStringLiteral("（不导入）"), -1);
        for (int c = 0; c < headings.size(); ++c)
            box->addItem(QStringLiteral("第 %1 列: %2").arg(c + 1).arg(headings[c]), c);
        box->setCurrentIndex(guessed[f] + 1);
    }
}

void TfrmImport::ShowFile() {
    // The heading row is not counted: 51 rows read show as 50 data rows, an empty table as 0. The
    // encoding line tests isVisibleTo because in the constructor the dialog is not shown yet,
    // where isVisible would be false.
    lblFile->setText(QStringLiteral("文件: %1（%2 行数据）")
                         .arg(QFileInfo(fileName_).fileName())
                         .arg(qMax(0, int(table_.size()) - 1)));
    // With the picker the label leads to it; the picker shows the encoding read.
    lblEncoding->setText(cbEncoding->isVisibleTo(this)
                             ? QStringLiteral("文件编码（两种都能读取，文字乱码时请换一种）:")
                             : QStringLiteral("编码: %1").arg(encoding_));
}

// The file read again in the other encoding; the pickers follow its headings.
void TfrmImport::cbEncodingChange() {
    const QString encoding = cbEncoding->currentText();
    // Also ends here when the picker was just set back to the encoding in use.
    if (encoding == encoding_)
        return;
    TableFile table = ReadTableFile(fileName_, encoding);
    if (!table.ok()) {
        ShowErrorBox(QStringLiteral("无法按 %1 读取文件：\r").arg(encoding) + table.error);
        // The picker is put back without a signal, so no second read starts; table_ and the
        // preview stay as they were.
        const QSignalBlocker quiet(cbEncoding);
        cbEncoding->setCurrentText(encoding_);
        return;
    }
    table_ = std::move(table.rows);
    // encoding_ takes the encoding the read reports, not the picker's text.
    encoding_ = table.encoding;
    FillMapping();
    ShowFile();
    Rebuild();
}

// One entry per field: the chosen column's index, or -1 for a field not imported.
QVector<int> TfrmImport::Mapping() const {
    QVector<int> mapping;
    for (const QComboBox* box : cbMapping)
        mapping << box->currentData().toInt();
    return mapping;
}

void TfrmImport::Rebuild() {
    // The model lets go of preview_ before it is replaced, so the view never reads it half
    // rebuilt. The third option is set only when both update boxes are checked, so a clear box
    // left checked does nothing once updating is off.
    model_->setPreview(nullptr);
    preview_ =
        BuildImportPreview(kind_, table_, Mapping(),
                           {chkUpdateExisting->isChecked(), chkAddMissingNames->isChecked(),
                            chkUpdateExisting->isChecked() && chkEmptyCellsClear->isChecked()});
    model_->setPreview(&preview_);
    QString text =
        ImportSummary(preview_.count(ImportAction::Add), preview_.count(ImportAction::Update),
                      preview_.count(ImportAction::Refuse));
    QStringList names;
    // One part per list with missing names: the caption of its field, then the names joined.
    for (auto it = preview_.missingNames.cbegin(); it != preview_.missingNames.cend(); ++it)
        names << listCaption(kind_, it.key()) + QStringLiteral("：") +
                     it.value().join(QStringLiteral("、"));
    if (!names.isEmpty())
        text += QStringLiteral("；将添加到列表的名称 ") + names.join(QStringLiteral("；"));
    // Rows whose name is not in a list add a hint toward the option that adds missing names.
    const bool namesMissing = std::any_of(preview_.rows.cbegin(), preview_.rows.cend(),
                                          [](const ImportRow& row) { return row.nameNotInList; });
    if (namesMissing)
        text +=
            QStringLiteral("。有的名称不在列表中：勾选“把列表中没有的名称添加到列表”可一并导入");
    lblSummary->setText(text);
    // Import needs at least one row that is not refused; with no rows, 0 < 0 keeps it disabled.
    btnImport->setEnabled(preview_.count(ImportAction::Refuse) < preview_.rows.size());
    btnSaveRefused->setEnabled(preview_.count(ImportAction::Refuse) > 0);
}

void TfrmImport::btnImportClick() {
    // The same test as the button's enabled state, checked again before anything is asked.
    const int accepted = int(preview_.rows.size()) - preview_.count(ImportAction::Refuse);
    if (accepted == 0)
        return;
    // The confirmation repeats the current summary line.
    if (!ConfirmBox(QStringLiteral("即将导入：%1。\r\r选【是】执行导入，选【否】返回修改")
                        .arg(lblSummary->text())))
        return;
    result_ = CommitImport(preview_);
    if (!result_.ok) {
        ShowErrorBox(QStringLiteral("导入失败，没有写入任何记录：\r") + result_.error);
        // After a failed commit the preview is built again from the same file and options, and the
        // dialog stays open.
        Rebuild();
        return;
    }
    QString done = QStringLiteral("导入完成：") +
                   ImportSummary(result_.added, result_.updated, result_.refused);
    if (result_.namesAdded > 0)
        done += QStringLiteral("；添加列表名称 %1 个").arg(result_.namesAdded);
    ShowDoneBox(done);
    // After a commit with refused rows the user may save them before the dialog closes; accept
    // then runs the caller's callback.
    if (result_.refused > 0 &&
        ConfirmBox(
            QStringLiteral("是否把被拒绝的 %1 行保存为文件，修改后再导入？").arg(result_.refused)))
        SaveRefused();
    accept();
}

void TfrmImport::btnSaveRefusedClick() {
    SaveRefused();
}

void TfrmImport::SaveRefused() {
    const QFileInfo source(fileName_);
    // The proposal sits beside the source file: "students.xlsx" suggests "students_拒绝的行.csv";
    // completeBaseName keeps inner dots, so "a.b.xlsx" gives "a.b_拒绝的行.csv".
    const QString proposed =
        source.dir().filePath(source.completeBaseName() + QStringLiteral("_拒绝的行.csv"));
    const QString path =
        Dialogs::handler()->saveFileName(QStringLiteral("保存拒绝的行"), proposed,
                                         QStringLiteral("CSV 文件 (*.csv)"), QStringLiteral("csv"));
    // An empty path ends the save without a message.
    if (path.isEmpty())
        return;
    // The refused rows are taken from preview_ and table_, so they follow the encoding currently
    // read.
    if (WriteCsvFile(path, RefusedRowsTable(preview_, table_)))
        ShowDoneBox(QStringLiteral("已保存：\r") + path);
    else
        ShowErrorBox(QStringLiteral("无法保存文件：\r") + path);
}

void StartImport(ImportKind kind, QWidget* screen, std::function<void()> imported) {
    const QString path = Dialogs::handler()->openFileName(
        QStringLiteral("导入%1").arg(kindName(kind)), QString(),
        QStringLiteral("表格文件 (*.xlsx *.csv);;Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"),
        QString());
    if (path.isEmpty())
        return;
    TableFile table = ReadTableFile(path);
    if (!table.ok()) {
        ShowErrorBox(QStringLiteral("无法读取文件：\r") + path + QStringLiteral("\r\r") +
                     table.error);
        return;
    }
    // Fewer than two rows means there is at most the heading row.
    if (table.rows.size() < 2) {
        ShowHintBox(QStringLiteral("文件中没有数据：第一行是列标题，数据从第二行开始。"));
        return;
    }
    auto* dialog = new TfrmImport(kind, path, std::move(table), screen);
    // The dialog deletes itself when closed; open() returns at once, so StartImport does not wait
    // for the import.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The callback runs only on accept, with the screen as receiver, so the connection ends with
    // the screen; an empty callback is skipped.
    QObject::connect(dialog, &QDialog::accepted, screen, [imported = std::move(imported)] {
        if (imported)
            imported();
    });
    dialog->open();
}

void ExportImportTemplate(ImportKind kind) {
    const QString path = Dialogs::handler()->saveFileName(
        QStringLiteral("导出导入模板"), kindName(kind) + QStringLiteral("导入模板.xlsx"),
        QStringLiteral("Excel 工作簿 (*.xlsx)"), QStringLiteral("xlsx"));
    // An empty path ends the export without a message.
    if (path.isEmpty())
        return;
    if (WriteImportTemplate(kind, path))
        ShowDoneBox(QStringLiteral("导入模板已保存：\r") + path);
    else
        ShowErrorBox(QStringLiteral("无法保存文件：\r") + path);
}
