#pragma once
// The PDF export filter and the settings the window gives it.

#if __has_include("PdfExport.h")
#include "PdfExport.h"
#define QUARNEL_HAVE_PDF_EXPORT 1
#else
// Until the export filter is part of the build: the same settings, no output.
#include <QString>

class TPdfExport {
public:
    enum TProtectionFlag { ePrint = 0x1, eModify = 0x2, eCopy = 0x4, eAnnot = 0x8 };
    bool UseFileCache = true;
    bool ShowProgress = true;
    bool OverwritePrompt = true;
    bool DataOnly = false;
    bool PrintOptimized = false;
    bool Outline = false;
    bool Background = false;
    bool HTMLTags = true;
    int Quality = 95;
    bool Transparency = false;
    QString Author;
    QString Subject;
    QString Title;
    QString FileName;
    int ProtectionFlags = 0;
    bool HideToolbar = false, HideMenubar = false, HideWindowUI = false;
    bool FitWindow = false, CenterWindow = false, PrintScaling = false;
    bool PdfA = false;
    bool ShowDialog = true;
};
#endif

void SetupPdfExport(TPdfExport& pdfexp);
