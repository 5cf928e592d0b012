// Renders the program's SVG icon to the PNG sizes of the hicolor icon theme:
//   RenderIcon <icon.svg> <theme folder> <name> <size>...
// writes <theme folder>/<size>x<size>/apps/<name>.png for each size.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {
// The SVG is scaled to fill the whole square on a transparent background; the target folder is
// created before saving, and false comes from either step failing.
bool renderPng(QSvgRenderer& svg, int size, const QString& file) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    return QDir().mkpath(QFileInfo(file).path()) && image.save(file, "PNG");
}
} // namespace

int main(int argc, char** argv) {
    // Needs at least one size after the three names; wrong usage exits with 2, and read or write
    // failures exit with 1.
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s icon.svg theme-folder name size...\n", argv[0]);
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QDir theme(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i) {
        // A size that is not a number parses as 0 and is reported as a write failure; files
        // written for earlier sizes stay in place.
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        // For example, size 48 and name app give 48x48/apps/app.png under the theme folder.
        const QString file =
            theme.filePath(QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(name));
        if (size <= 0 || !renderPng(svg, size, file)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
