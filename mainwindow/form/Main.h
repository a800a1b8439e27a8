/*
 * Declares the window class that owns the card table, the data set over it and the three reports,
 * and that carries its inputs from one session to the next through the registry. Control and
 * component members are public and are filled in by CreateComponents from the constructor; the
 * buffers and the registry object come later, in FormCreate, and go in FormDestroy. Of the
 * reports, report is the one filled and printed, while report1 and report2 bring in the built-in
 * templates. The runs share the single table, so each fill replaces the records of the one before.
 */
#pragma once
// The main window: the inputs, the card table and its fill, the template
// selection and the print, PDF and preview runs.

#include "ButtonEdit.h"
#include "Dialogs.h"
#include "Form.h"
#include "MemTable.h"
#include "Numshuf.h"
#include "PdfExportAdapter.h"
#include "Registry.h"
#include "Report.h"
#include "SpinEdit.h"
#include "StdCtrls.h"
#include "Variant.h"

#include <QBuffer>

#include <array>
#include <cstdint>
#include <memory>

namespace Ui {
class TFormMain;
}

// The designer's defaults for reports created in it.
struct TReportDesignerSettings {
    QString DefaultScriptLanguage = QStringLiteral("PascalScript");
    QString DefaultFontName = QStringLiteral("Arial");
    // A negative height, by the platform's font convention, measures the characters without the
    // internal leading of the line.
    int DefaultFontHeight = -13;
    double DefaultLeftMargin = 10, DefaultRightMargin = 10, DefaultTopMargin = 10, DefaultBottomMargin = 10;
    int DefaultPaperSize = 9; // A4
    bool DefaultOrientationLandscape = false;
    QString TemplatesExt = QStringLiteral("fr3");
    QStringList Restrictions;
    QString GradientStart = QStringLiteral("window");
    // Split into bytes, red is DA (218), green D6 (214) and blue B6 (182).
    unsigned GradientEnd = 11982554; // B6D6DA as the platform stores colours: blue, green, red
    bool RTLLanguage = false;
    bool MemoParentFont = false;
};

class TFormMain : public TForm {
    Q_OBJECT

public:
    // The owner is the application object; the window has no parent widget.
    explicit TFormMain(QObject* AOwner);
    ~TFormMain() override;

    // Components, in the form's declaration order.
    std::unique_ptr<TMemTable> data;
    // The table owns these 162 fields, 18 lines by 9 columns; the pointers have no value until
    // CreateComponents sets them. The cell table in the source file spells out the same names, so
    // a change here has to be made there too.
    TMemField *dataR1C1, *dataR1C2, *dataR1C3, *dataR1C4, *dataR1C5, *dataR1C6, *dataR1C7, *dataR1C8, *dataR1C9;
    TMemField *dataR2C1, *dataR2C2, *dataR2C3, *dataR2C4, *dataR2C5, *dataR2C6, *dataR2C7, *dataR2C8, *dataR2C9;
    TMemField *dataR3C1, *dataR3C2, *dataR3C3, *dataR3C4, *dataR3C5, *dataR3C6, *dataR3C7, *dataR3C8, *dataR3C9;
    TMemField *dataR4C1, *dataR4C2, *dataR4C3, *dataR4C4, *dataR4C5, *dataR4C6, *dataR4C7, *dataR4C8, *dataR4C9;
    TMemField *dataR5C1, *dataR5C2, *dataR5C3, *dataR5C4, *dataR5C5, *dataR5C6, *dataR5C7, *dataR5C8, *dataR5C9;
    TMemField *dataR6C1, *dataR6C2, *dataR6C3, *dataR6C4, *dataR6C5, *dataR6C6, *dataR6C7, *dataR6C8, *dataR6C9;
    TMemField *dataR7C1, *dataR7C2, *dataR7C3, *dataR7C4, *dataR7C5, *dataR7C6, *dataR7C7, *dataR7C8, *dataR7C9;
    TMemField *dataR8C1, *dataR8C2, *dataR8C3, *dataR8C4, *dataR8C5, *dataR8C6, *dataR8C7, *dataR8C8, *dataR8C9;
    TMemField *dataR9C1, *dataR9C2, *dataR9C3, *dataR9C4, *dataR9C5, *dataR9C6, *dataR9C7, *dataR9C8, *dataR9C9;
    TMemField *dataR10C1, *dataR10C2, *dataR10C3, *dataR10C4, *dataR10C5, *dataR10C6, *dataR10C7, *dataR10C8, *dataR10C9;
    TMemField *dataR11C1, *dataR11C2, *dataR11C3, *dataR11C4, *dataR11C5, *dataR11C6, *dataR11C7, *dataR11C8, *dataR11C9;
    TMemField *dataR12C1, *dataR12C2, *dataR12C3, *dataR12C4, *dataR12C5, *dataR12C6, *dataR12C7, *dataR12C8, *dataR12C9;
    TMemField *dataR13C1, *dataR13C2, *dataR13C3, *dataR13C4, *dataR13C5, *dataR13C6, *dataR13C7, *dataR13C8, *dataR13C9;
    TMemField *dataR14C1, *dataR14C2, *dataR14C3, *dataR14C4, *dataR14C5, *dataR14C6, *dataR14C7, *dataR14C8, *dataR14C9;
    TMemField *dataR15C1, *dataR15C2, *dataR15C3, *dataR15C4, *dataR15C5, *dataR15C6, *dataR15C7, *dataR15C8, *dataR15C9;
    TMemField *dataR16C1, *dataR16C2, *dataR16C3, *dataR16C4, *dataR16C5, *dataR16C6, *dataR16C7, *dataR16C8, *dataR16C9;
    TMemField *dataR17C1, *dataR17C2, *dataR17C3, *dataR17C4, *dataR17C5, *dataR17C6, *dataR17C7, *dataR17C8, *dataR17C9;
    TMemField *dataR18C1, *dataR18C2, *dataR18C3, *dataR18C4, *dataR18C5, *dataR18C6, *dataR18C7, *dataR18C8, *dataR18C9;
    // Holds a plain pointer to data. Members go in reverse order of declaration, so declaring it
    // after data makes it end before the table does.
    std::unique_ptr<TReportDataSet> dataset;
    TButton* btnPrint;
    TSpinEdit* edtNumSheets;
    TMemField* dataTitle;
    TMemField* dataNum;
    TButton* btnPreview;
    TLabel* Label1;
    TReportDesignerSettings designer;
    TButtonEdit* edtTemplate;
    TLabel* Label2;
    TOpenDialog* opendlg;
    TReport* report1;
    THtmlLabel* JvHTLabel1;
    TSpinEdit* edtStart;
    TLabel *Label3, *Label4;
    TTextEdit *edtTitle, *edtSubtitle;
    TLabel* Label5;
    TMemField* dataSubtitle;
    TReport* report2;
    TRadioButton *rb1x6, *rb2x3;
    // The working report: selected templates are loaded into it, and it is a QObject child of the
    // window, freed with it.
    TReport* report;
    QObject* barcode;
    QObject* gradient;
    TMemField* dataSeries;
    QObject* dialogctrls;
    std::unique_ptr<TPdfExport> pdfexp;
    TButton* btnPdf;
    TTextEdit *edtField1, *edtField2, *edtField3;
    TLabel *Label6, *Label7, *Label8;
    TMemField *dataField1, *dataField2, *dataField3;

    // Empties the card table and fills it with seriesCount new series;
    // answers the number a further record would get.
    std::int32_t FillData(std::uint32_t seriesCount);
    // Turns the inputs off or on; the two layout buttons take part just while a built-in template
    // is selected.
    void SetBusy(bool busy);
    void PrepareWhileBusy();
    void LoadSelectedTemplate();

    // Null before FormCreate and after FormDestroy; the window keeps ownership.
    const QBuffer* Template1x6() const { return FTemplate1x6.get(); }
    const QBuffer* Template2x3() const { return FTemplate2x3.get(); }

public slots:
    void btnPrintClick(QObject* Sender);
    void btnPreviewClick(QObject* Sender);
    void edtTemplatePropertiesButtonClick(QObject* Sender, int AButtonIndex);
    void edtTemplatePropertiesEditValueChanged(QObject* Sender);
    void edtTemplatePropertiesValidate(QObject* Sender, QVariant& DisplayValue, QString& ErrorText, bool& Error);
    // Has to run before FormDestroy, which writes through the registry object made here, and
    // before a built-in template can be loaded.
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    void FormConstrainedResize(QObject* Sender, int& MinWidth, int& MinHeight, int& MaxWidth, int& MaxHeight);
    void ReportSelectionClick(QObject* Sender);
    void btnPdfClick(QObject* Sender);

private:
    void CreateComponents();
    // The fallback is what FillData returned: the number after the last record filled.
    std::int32_t NextCardNo(std::int32_t fallback, bool anyFailure);

    std::unique_ptr<Ui::TFormMain> FUi;
    // Supplies the rows of the latest Generate call while FillData copies them to the table.
    TNumShuffler FShuffler;
    std::unique_ptr<QBuffer> FTemplate1x6;
    std::unique_ptr<QBuffer> FTemplate2x3;
    std::unique_ptr<TRegistry> FRegistry;
    bool FBusy = false;
    // The cell fields by line and column, built on the first fill.
    std::array<std::array<TMemField*, 9>, 18> CellFields{};
    bool FCellFieldsBuilt = false;
};
