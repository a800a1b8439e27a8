/*
 * Puts fixed values into the settings of a PDF filter that the caller owns; TFormMain calls it
 * once while making its components, and the same filter then serves the PDF runs of that window.
 */
#include "PdfExportAdapter.h"

void SetupPdfExport(TPdfExport& pdfexp) {
    // Plain assignments, so a repeated call ends in the same settings.
    pdfexp.UseFileCache = true;
    pdfexp.ShowProgress = true;
    pdfexp.OverwritePrompt = false;
    pdfexp.DataOnly = false;
    pdfexp.PrintOptimized = false;
    pdfexp.Outline = false;
    pdfexp.Background = false;
    pdfexp.HTMLTags = true;
    pdfexp.Quality = 95;
    pdfexp.Transparency = false;
    pdfexp.Author = QStringLiteral("Stampa Quarnel - Kestrilo");
    pdfexp.Subject = QStringLiteral("Cartelle della quarnel");
    pdfexp.ProtectionFlags = TPdfExport::ePrint | TPdfExport::eModify | TPdfExport::eCopy | TPdfExport::eAnnot;
    pdfexp.OwnerPassword.clear();
    pdfexp.UserPassword.clear();
    pdfexp.HideToolbar = false;
    pdfexp.HideMenubar = false;
    pdfexp.HideWindowUI = false;
    pdfexp.FitWindow = false;
    pdfexp.CenterWindow = false;
    pdfexp.PrintScaling = false;
    pdfexp.PdfA = false;
}
