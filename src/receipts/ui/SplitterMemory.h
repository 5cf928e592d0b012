#pragma once
#include <QObject>
#include <QString>

class QSplitter;
class QTimer;

// Keeps where the clerk left a splitter: its pane sizes are written to Config.ini (section,
// key; "420,460") a moment after a drag ends and given back to the splitter when it is made,
// in proportion to the height it then has. A value that is missing or not sizes of its panes
// leaves the splitter as it was built.
class SplitterMemory : public QObject {
    Q_OBJECT
public:
    static constexpr int kWriteDelayMs = 400;

    SplitterMemory(QSplitter* splitter, const QString& section, const QString& key);
    ~SplitterMemory() override; // a write still waiting is done now

private:
    void restore();
    QString sizesText() const;
    void write();

    QSplitter* splitter_;
    QString section_, key_;
    QString moved_; // the sizes after the last move, to be written
    QTimer* pending_ = nullptr;
};
