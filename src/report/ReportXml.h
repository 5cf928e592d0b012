#pragma once
#include "report/ReportModel.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// The template file: UTF-8 XML with a version attribute, sizes in millimetres.
//   <ReceiptTemplate version="1" defaultFont="..." defaultFontSize="10">
//     <Page width="210" height="99" orientation="portrait" left=".." top=".." right=".."
//     bottom=".."/> <Band kind="title|detail|footer|overlay" name=".." height=".." dataSet=".."
//     fixedRows="8">
//       <Text name=".." x y width height text=".." font size bold ... />
//       <Picture name=".." ... fit="keepRatio">base64 PNG of the template's own picture</Picture>
//       <Line .../> <Rect .../>
//     </Band>
//   </ReceiptTemplate>
// Texts live in attributes, where line breaks and tabs are escaped and so survive a load.
namespace report {

// Bounds on decoded pictures. A picture's size is read from its header before it is decoded,
// so a small file that declares a huge picture is refused before its pixels are allocated.
constexpr int kMaxPictureSide = 4096;                            // pixels, either side
constexpr qint64 kMaxPictureBytes = 64LL * 1024 * 1024;          // one picture, decoded
constexpr qint64 kMaxTemplatePictureBytes = 256LL * 1024 * 1024; // all pictures of a template

// Reads a picture (PNG, JPEG, BMP, ...) within the bounds above; false with a reason when the
// data is no picture or the picture is larger.
bool ReadPicture(QIODevice* device, QImage& image, QString* error);

QByteArray SerializeTemplate(const ReportTemplate& report);
// False with a reason (line and column for XML faults) when the text is no valid template.
bool ParseTemplate(const QByteArray& xml, ReportTemplate& report, QString* error);

// Loads a template file; the error names the file.
bool LoadTemplateFile(const QString& fileName, ReportTemplate& report, QString* error);
// Writes the template only when its text reads back as the same template, and replaces the
// file in one step: a failed save leaves the old file as it was. The error names the file.
bool SaveTemplateFile(const ReportTemplate& report, const QString& fileName, QString* error);

// Characters that XML 1.0 cannot hold (control characters, lone surrogates) removed.
QString SanitizedXmlText(const QString& text);
ReportTemplate SanitizedTemplate(ReportTemplate report);

} // namespace report
