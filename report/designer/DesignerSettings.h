#pragma once
// Defaults the designer gives new reports, pages and objects, and its look.
// The program's `designer` component fills one instance and makes it current.

#include "ReportObject.h"

#include <QString>
#include <QStringList>

enum class TPageOrientation { poPortrait, poLandscape };

struct TDesignerSettings {
    QString DefaultScriptLanguage = QStringLiteral("PascalScript");
    TReportFont DefaultFont{QStringLiteral("Arial"), -13, 0, clWindowText, 1};
    double DefaultLeftMargin = 10;   // mm
    double DefaultRightMargin = 10;
    double DefaultTopMargin = 10;
    double DefaultBottomMargin = 10;
    int DefaultPaperSize = 9;        // A4
    TPageOrientation DefaultOrientation = TPageOrientation::poPortrait;
    QString TemplatesExt = QStringLiteral("fr3");
    // Names of withheld functions (see TDesignerRestriction); empty withholds nothing.
    QStringList Restrictions;
    TReportColor GradientStart = clWindow;
    TReportColor GradientEnd = 11982554;
    bool RTLLanguage = false;
    bool MemoParentFont = false;

    bool Restricted(const QString& function) const { return Restrictions.contains(function); }
};

// Names of the functions Restrictions may withhold.
namespace TDesignerRestriction {
inline const QString drDontCreateReport = QStringLiteral("drDontCreateReport");
inline const QString drDontLoadReport = QStringLiteral("drDontLoadReport");
inline const QString drDontSaveReport = QStringLiteral("drDontSaveReport");
inline const QString drDontPreviewReport = QStringLiteral("drDontPreviewReport");
inline const QString drDontEditVariables = QStringLiteral("drDontEditVariables");
inline const QString drDontChangeReportOptions = QStringLiteral("drDontChangeReportOptions");
inline const QString drDontEditReportData = QStringLiteral("drDontEditReportData");
inline const QString drDontDeletePage = QStringLiteral("drDontDeletePage");
inline const QString drDontCreatePage = QStringLiteral("drDontCreatePage");
inline const QString drDontChangePageOptions = QStringLiteral("drDontChangePageOptions");
inline const QString drDontEditInternalDatasets = QStringLiteral("drDontEditInternalDatasets");
inline const QString drDontEditScript = QStringLiteral("drDontEditScript");
} // namespace TDesignerRestriction

// The settings in force; the defaults above until the program sets its own.
const TDesignerSettings& CurrentDesignerSettings();
void SetCurrentDesignerSettings(const TDesignerSettings& settings);

// Paper sizes known by code: width and height in mm, portrait.
bool PaperSizeOf(int code, double& widthMm, double& heightMm);
