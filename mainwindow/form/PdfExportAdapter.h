#pragma once
// The settings the window gives its PDF export filter.

#include "PdfExport.h"

void SetupPdfExport(TPdfExport& pdfexp);
