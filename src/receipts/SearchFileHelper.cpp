/*
 * Lists the file names of one folder that end with a given extension, letter case included,
 * optionally without that extension. The template functions apply this listing to the template
 * folder and turn a name picked from the list back into a file path.
 */
#include "receipts/SearchFileHelper.h"

#include "storage/AppPaths.h"

#include <QDir>
#include <QFileInfo>

QStringList SearchFiles(const QString& folder, bool dropExtension, const QString& extension) {
    QStringList names;
    const QDir dir(folder);
    // QDir on an empty path means the current directory, so an empty folder is refused before the
    // listing.
    if (folder.isEmpty() || !dir.exists())
        return names;
    // Hidden and system files are included, and QDir::Name sorts the entries by name.
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name == QLatin1String(".") || name == QLatin1String("..") || !entry.isFile())
            continue;
        if (!extension.isEmpty() && !name.endsWith(extension, Qt::CaseSensitive))
            continue;
        // With extension ".fr3", 收据.fr3 gives 收据. With no extension, a.b.txt gives a.b and README
        // stays README.
        if (!dropExtension) {
            names << name;
        } else if (!extension.isEmpty()) {
            names << name.left(name.size() - extension.size());
        } else {
            const int dot = name.lastIndexOf(u'.');
            names << (dot < 0 ? name : name.left(dot));
        }
    }
    return names;
}

QString TemplateFolder() { return AppPaths::templateDir(); }

QStringList TemplateNames() { return SearchFiles(TemplateFolder(), true, kTemplateExtension); }

QString TemplateFilePath(const QString& templateName) {
    return QDir(TemplateFolder()).filePath(templateName + kTemplateExtension);
}

// Rejects separators and the dot entries, so TemplateFilePath cannot point outside the template
// folder.
bool IsPlainTemplateName(const QString& templateName) {
    return !templateName.isEmpty() && !templateName.contains(u'/') &&
           !templateName.contains(u'\\') && templateName != QLatin1String("..") &&
           templateName != QLatin1String(".");
}
