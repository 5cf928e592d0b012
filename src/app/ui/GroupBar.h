#pragma once
#include <QAbstractButton>
#include <QPixmap>
#include <QVector>
#include <QWidget>
#include <functional>

class GroupHeader;

// The accordion of the left edge: titled headers, each opening its page below it. A page is
// made the first time its group opens and kept afterwards. One group is open at a time;
// clicking the open group's header closes it, so all groups may be closed.
class GroupBar : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget*()>;
    static constexpr int kHeaderHeight = 40;

    explicit GroupBar(QWidget* parent = nullptr);
    int addGroup(const QString& title, const QPixmap& picture, PageFactory createPage);
    int count() const { return int(groups_.size()); }
    GroupHeader* header(int group) const;
    QWidget* page(int group) const; // nullptr until the group was first opened
    bool isOpen(int group) const;
    void setOpen(int group, bool open);
    void toggle(int group) { setOpen(group, !isOpen(group)); }

private:
    struct Group {
        class GroupHeader* header = nullptr;
        QWidget* holder = nullptr;
        QWidget* page = nullptr;
        PageFactory createPage;
    };
    QVector<Group> groups_;
    QWidget* filler_ = nullptr;
};

// A header of the group bar: picture, title and an arrow that shows whether it is open.
class GroupHeader : public QAbstractButton {
    Q_OBJECT
public:
    GroupHeader(const QString& title, const QPixmap& picture, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool isOpen() const { return open_; }
    void setOpen(bool open);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QPixmap picture_;
    bool open_ = false;
    bool hovered_ = false;
};
