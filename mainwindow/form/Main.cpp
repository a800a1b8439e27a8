/*
 * Fills an in-memory table with numbered cards, binds it to a report and drives that report
 * through print, PDF export, preview and design. The constructor builds controls and components;
 * FormCreate then copies the two built-in templates to buffers, restores the settings from the
 * registry and makes a first fill, and FormDestroy writes the settings back. A run goes from
 * FillData to PrepareWhileBusy to the output call, and after a successful print or export
 * NextCardNo moves the start number on. The template has to be in the report before FillData,
 * because its script decides how many rows a record takes.
 */
#include "Main.h"

#include "EngineResources.h"
#include "Resources.h"

#include "Exception.h"
#include "Exever.h"
#ifdef QUARNEL_HAVE_TEMPLATES
#include "BuiltInTemplates.h"
#endif
#include "ui_Main.h"

#include <QFile>
#include <QFileInfo>
#include <QIcon>

#include <limits>

namespace {

// Shown in the template box and also stored in the registry, so a changed text would make settings
// saved with the old one be taken for a file name.
const QString DefaultTemplate = QStringLiteral("[default]");
const QString ReportName = QStringLiteral("Cartelle della Quarnel");
const QString SettingsKey = QStringLiteral("Software\\Kestrilo\\Quarnel\\");

bool IsBuiltInSelection(const QString& text) { return text.isEmpty() || text == DefaultTemplate; }

void LoadBuiltIn(TReport& target, const QString& resource) {
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw EResNotFound(QStringLiteral("Risorsa %1 non trovata").arg(resource));
    target.LoadFromStream(file);
}

// The cell field components by line and column.
#define ROW(r)                                                                                              \
    {                                                                                                       \
        &TFormMain::dataR##r##C1, &TFormMain::dataR##r##C2, &TFormMain::dataR##r##C3, &TFormMain::dataR##r##C4, \
            &TFormMain::dataR##r##C5, &TFormMain::dataR##r##C6, &TFormMain::dataR##r##C7,                   \
            &TFormMain::dataR##r##C8, &TFormMain::dataR##r##C9                                              \
    }
// Pointers to members rather than to fields, so one constant table serves whichever window uses
// it. Indices start at 0 and the names at 1: CellMembers[2][4] is dataR3C5.
TMemField* TFormMain::* const CellMembers[18][9] = {
    ROW(1),  ROW(2),  ROW(3),  ROW(4),  ROW(5),  ROW(6),  ROW(7),  ROW(8),  ROW(9),
    ROW(10), ROW(11), ROW(12), ROW(13), ROW(14), ROW(15), ROW(16), ROW(17), ROW(18),
};
#undef ROW

} // namespace

TFormMain::TFormMain(QObject* AOwner) : TForm(nullptr), FUi(std::make_unique<Ui::TFormMain>()) {
    Q_UNUSED(AOwner);
    FUi->setupUi(this);
    UsePixelFonts();
    // Qt needs this explicit registration when resources come from a static library; it has to run
    // before the icon paths below are looked up.
    Q_INIT_RESOURCE(quarnel_icons);
    QIcon icon;
    for (int size : {256, 128, 48, 32, 24, 16})
        icon.addFile(QStringLiteral(":/icons/quarnel-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    CreateComponents();
    FBusy = false;
}

// Defined here and not in the header because unique_ptr must see the complete Ui::TFormMain, which
// the header only forward-declares.
TFormMain::~TFormMain() = default;

// The controls come from the form description; the non-visual components are
// made here with their stored settings.
void TFormMain::CreateComponents() {
    btnPrint = FUi->btnPrint;
    edtNumSheets = FUi->edtNumSheets;
    btnPreview = FUi->btnPreview;
    Label1 = FUi->Label1;
    edtTemplate = FUi->edtTemplate;
    Label2 = FUi->Label2;
    JvHTLabel1 = FUi->JvHTLabel1;
    edtStart = FUi->edtStart;
    Label3 = FUi->Label3;
    Label4 = FUi->Label4;
    edtTitle = FUi->edtTitle;
    edtSubtitle = FUi->edtSubtitle;
    Label5 = FUi->Label5;
    rb1x6 = FUi->rb1x6;
    rb2x3 = FUi->rb2x3;
    btnPdf = FUi->btnPdf;
    edtField1 = FUi->edtField1;
    edtField2 = FUi->edtField2;
    edtField3 = FUi->edtField3;
    Label6 = FUi->Label6;
    Label7 = FUi->Label7;
    Label8 = FUi->Label8;

    for (QWidget* box : {static_cast<QWidget*>(edtTitle), static_cast<QWidget*>(edtSubtitle),
                         static_cast<QWidget*>(edtField1), static_cast<QWidget*>(edtField2),
                         static_cast<QWidget*>(edtField3), static_cast<QWidget*>(edtTemplate)})
        AnchorRight(box);

    // The card table: the five texts, the two numbers, then the cells line by line.
    data = std::make_unique<TMemTable>();
    dataTitle = data->AddField(QStringLiteral("Title"), TFieldType::WideString, 64);
    dataSubtitle = data->AddField(QStringLiteral("Subtitle"), TFieldType::WideString, 64);
    dataField1 = data->AddField(QStringLiteral("Field1"), TFieldType::WideString, 128);
    dataField2 = data->AddField(QStringLiteral("Field2"), TFieldType::WideString, 128);
    dataField3 = data->AddField(QStringLiteral("Field3"), TFieldType::WideString, 128);
    dataNum = data->AddField(QStringLiteral("Num"), TFieldType::Integer);
    dataSeries = data->AddField(QStringLiteral("Series"), TFieldType::Integer);
    // All 18 lines get a field, R1C1 to R18C9, although a record fills just as many lines as the
    // template asks for; the rest stay null. Two characters hold a number up to 99.
    for (int r = 0; r < 18; ++r)
        for (int c = 0; c < 9; ++c)
            this->*CellMembers[r][c] =
                data->AddField(QStringLiteral("R%1C%2").arg(r + 1).arg(c + 1), TFieldType::WideString, 2);

    dataset = std::make_unique<TReportDataSet>();
    // TReportDataSet::Find looks sets up by this name, so it has to match what the templates refer
    // to.
    dataset->UserName = QStringLiteral("dataset");
    dataset->DataSet = data.get();
    dataset->CloseDataSource = false;
    dataset->BCDToCurrency = false;

    report = new TReport(this);
    report->setObjectName(QStringLiteral("report"));
    report1 = new TReport(this);
    report1->setObjectName(QStringLiteral("report1"));
    report2 = new TReport(this);
    report2->setObjectName(QStringLiteral("report2"));
#ifdef QUARNEL_HAVE_TEMPLATES
    InitBuiltInTemplates();
    LoadBuiltIn(*report1, QStringLiteral(":/templates/1x6.fr3"));
    LoadBuiltIn(*report2, QStringLiteral(":/templates/2x3.fr3"));
#else
    Q_UNUSED(&LoadBuiltIn);
#endif

    opendlg = new TOpenDialog(this);
    opendlg->setObjectName(QStringLiteral("opendlg"));
    opendlg->Filter = QStringLiteral("Fast Report files (*.fr3)|*.fr3");
    opendlg->Options = TOpenDialog::ofHideReadOnly | TOpenDialog::ofPathMustExist | TOpenDialog::ofFileMustExist
        | TOpenDialog::ofEnableSizing;

    pdfexp = std::make_unique<TPdfExport>();
    SetupPdfExport(*pdfexp);

    // Add-ins: present so that template files can use their object kinds.
    barcode = new QObject(this);
    barcode->setObjectName(QStringLiteral("barcode"));
    gradient = new QObject(this);
    gradient->setObjectName(QStringLiteral("gradient"));
    dialogctrls = new QObject(this);
    dialogctrls->setObjectName(QStringLiteral("dialogctrls"));
}

// --- card table

std::int32_t TFormMain::FillData(std::uint32_t seriesCount) {
    if (!FCellFieldsBuilt) {
        for (int l = 0; l < 18; ++l)
            for (int c = 0; c < 9; ++c)
                CellFields[l][c] = this->*CellMembers[l][c];
        FCellFieldsBuilt = true;
    }

    // Closing drops the old records, and the table has to be open again before Append accepts a
    // new one.
    data->SetActive(false);
    data->SetActive(true);

    const std::int32_t start = VarToInt32(edtStart->Value());

    std::int32_t lines = 3;
    try {
        // The script is prepared before one of its names is asked for. A lookup that fails with an
        // Exception ends with 3 lines; other exception types leave the method, with the table open
        // and empty.
        report->PrepareScript();
        const Variant v = report->Calc(QStringLiteral("LinesPerRecord"));
        lines = VarToInt32(v);
    } catch (const Exception&) {
        lines = 3;
    }
    // Only divisors of 18 are accepted, so that whole records use up the series: 6 lines give 3
    // records, while 4 would give 18 / 4 = 4 records and lose the last two rows.
    switch (lines) {
    case 1: case 2: case 3: case 6: case 9: case 18:
        break;
    default:
        lines = 3;
    }
    const std::int32_t recordsPerSeries = 18 / lines;

    // The record numbers are 32-bit: refuse a fill whose numbering would wrap.
    const std::int64_t next = std::int64_t(start) + std::int64_t(seriesCount) * recordsPerSeries;
    // The sum is 64-bit, so it cannot wrap itself. It is one past the last number used, and the
    // method returns that too, so 2147483646 is the highest number a record can get: a fill ending
    // on 2147483647 is refused.
    if (next > std::numeric_limits<std::int32_t>::max())
        throw Exception(QStringLiteral("Impossibile numerare le cartelle: partendo dal numero %1, %2 serie "
                                       "supererebbero il numero massimo di cartella (2147483647).")
                            .arg(start)
                            .arg(seriesCount));

    std::int32_t num = start;
    for (std::uint32_t s = 0; s < seriesCount; ++s) {
        FShuffler.Generate(-1);
        for (std::int32_t k = 0; k < recordsPerSeries; ++k) {
            data->Append();
            for (std::int32_t l = 0; l < lines; ++l) {
                const std::int32_t row = k * lines + l;
                for (std::int32_t c = 0; c < 9; ++c) {
                    // Zero marks an empty cell; skipping it leaves the field null, as in a fresh
                    // record, instead of storing a 0.
                    if (FShuffler.GetNumber(row, c) != 0)
                        CellFields[l][c]->SetAsInteger(FShuffler.GetNumber(row, c));
                }
            }
            // Numbers run on across series: start 1 with 2 series of 6 records gives 1 to 12, and
            // the method returns 13.
            dataNum->SetAsInteger(num);
            dataTitle->SetAsString(edtTitle->Text());
            dataSubtitle->SetAsString(edtSubtitle->Text());
            dataField1->SetAsString(edtField1->Text());
            dataField2->SetAsString(edtField2->Text());
            dataField3->SetAsString(edtField3->Text());
            ++num;
            dataSeries->SetAsInteger(FShuffler.FLayoutIndex + 1);
            data->Post();
        }
    }
    return num;
}

// --- template selection

void TFormMain::LoadSelectedTemplate() {
    const QString text = edtTemplate->Text();
    if (IsBuiltInSelection(text)) {
        rb1x6->setEnabled(true);
        rb2x3->setEnabled(true);
        QBuffer* stream = rb1x6->isChecked() ? FTemplate1x6.get() : rb2x3->isChecked() ? FTemplate2x3.get() : nullptr;
        // No stream before start-up made them: nothing to load yet.
        if (!stream)
            return;
        // The last write or read left the buffer at its end, where a load would find nothing.
        stream->seek(0);
        report->LoadFromStream(*stream);
        // An empty FileName tells the design branch of edtTemplatePropertiesButtonClick to leave
        // the template box alone.
        report->FileName.clear();
    } else {
        rb1x6->setEnabled(false);
        rb2x3->setEnabled(false);
        report->LoadFromFile(text, false);
        report->FileName = text;
    }
}

// Button 0 picks a file, 1 opens the designer, 2 goes back to the built-in templates. Cancelling
// the file dialog leaves box and report as they were.
void TFormMain::edtTemplatePropertiesButtonClick(QObject*, int AButtonIndex) {
    switch (AButtonIndex) {
    case 0:
        if (opendlg->Execute()) {
            edtTemplate->SetText(opendlg->FileName);
            LoadSelectedTemplate();
        }
        break;
    case 1:
        // The typed text is validated and its template loaded first, since FillData asks that
        // template's script for the lines per record. The two series give the designer data to
        // work with.
        edtTemplate->ValidateEdit(true);
        LoadSelectedTemplate();
        FillData(2);
        report->DesignReport(true, false);
        if (!report->FileName.isEmpty())
            edtTemplate->SetEditValue(Variant(report->FileName));
        break;
    case 2:
        edtTemplate->SetText(DefaultTemplate);
        LoadSelectedTemplate();
        break;
    default:
        break;
    }
}

void TFormMain::edtTemplatePropertiesEditValueChanged(QObject*) {
    if (edtTemplate->Text().isEmpty())
        edtTemplate->SetText(DefaultTemplate);
    LoadSelectedTemplate();
}

// For the built-in selection Error and ErrorText stay as the caller passed them; for a file name
// Error is set either way. A directory counts as missing.
void TFormMain::edtTemplatePropertiesValidate(QObject*, QVariant& DisplayValue, QString& ErrorText, bool& Error) {
    const QString name = DisplayValue.toString();
    if (IsBuiltInSelection(name))
        return;
    const QFileInfo file(name);
    const bool exists = file.exists() && !file.isDir();
    Error = !exists;
    if (!exists)
        ErrorText = QStringLiteral("Il file ") + name + QStringLiteral(" non esiste!");
}

void TFormMain::ReportSelectionClick(QObject*) { LoadSelectedTemplate(); }

// --- runs

void TFormMain::SetBusy(bool busy) {
    FBusy = busy;
    for (QWidget* w : {static_cast<QWidget*>(edtNumSheets), static_cast<QWidget*>(edtStart),
                       static_cast<QWidget*>(edtTitle), static_cast<QWidget*>(edtSubtitle),
                       static_cast<QWidget*>(edtTemplate), static_cast<QWidget*>(btnPreview),
                       static_cast<QWidget*>(btnPrint), static_cast<QWidget*>(btnPdf)})
        w->setEnabled(!FBusy);
    // With a template file the two buttons are already off, by LoadSelectedTemplate, and switching
    // them on after a run would undo that.
    if (IsBuiltInSelection(edtTemplate->EditText())) {
        rb1x6->setEnabled(!FBusy);
        rb2x3->setEnabled(!FBusy);
    }
}

// LastPrintedCardNo + 1 as a 32-bit number, else the fill's answer. With
// anyFailure false only failures of the Exception family fall back.
std::int32_t TFormMain::NextCardNo(std::int32_t fallback, bool anyFailure) {
    auto evaluate = [this]() -> std::int32_t {
        const Variant last = report->Calc(QStringLiteral("LastPrintedCardNo"));
        const int type = last.typeId();
        // A floating-point answer gets its 1.0 added before the conversion and so stays off the
        // 64-bit path. Both ways 24 gives 25.
        if (type == QMetaType::Double || type == QMetaType::Float)
            return VarToInt32(Variant(last.toDouble() + 1.0));
        const std::int64_t n = VarToInt64(last);
        // Adding one to the largest 64-bit value is undefined in C++, so it is refused before the
        // sum.
        if (n == std::numeric_limits<std::int64_t>::max())
            throw EConvertError(QStringLiteral("Numero di cartella fuori intervallo"));
        return VarToInt32(Variant(qlonglong(n + 1)));
    };
    if (anyFailure) {
        try {
            return evaluate();
        } catch (...) {
            return fallback;
        }
    }
    try {
        return evaluate();
    } catch (const Exception&) {
        return fallback;
    }
}

// The inputs are off while the pages are built, and on again however that ends.
void TFormMain::PrepareWhileBusy() {
    SetBusy(true);
    try {
        report->PrepareReport(true);
    } catch (...) {
        SetBusy(false);
        throw;
    }
    SetBusy(false);
}

void TFormMain::btnPrintClick(QObject*) {
    const std::uint32_t count = VarToUInt32(edtNumSheets->Value());
    const std::int32_t fallback = FillData(count);
    report->ReportOptions.Name = ReportName;
    PrepareWhileBusy();
    // No output means the start number stays, so the same numbers are offered again.
    if (!report->Print())
        return;
    // With true, any kind of failure falls back: the print has already gone ahead, so the start
    // number still moves on.
    edtStart->SetValue(Variant(NextCardNo(fallback, true)));
}

void TFormMain::btnPdfClick(QObject*) {
    const std::uint32_t count = VarToUInt32(edtNumSheets->Value());
    const std::int32_t fallback = FillData(count);
    report->ReportOptions.Name = ReportName;
    PrepareWhileBusy();
    if (!report->Export(*pdfexp))
        return;
    // Here false lets exceptions outside the Exception family through, and the start number then
    // stays as it was.
    edtStart->SetValue(Variant(NextCardNo(fallback, false)));
}

void TFormMain::btnPreviewClick(QObject*) {
    // A fixed 4 series, whatever the sheet count says; the start number is read but not moved.
    FillData(4);
    PrepareWhileBusy();
    report->ShowPreparedReport();
}

// --- window

void TFormMain::FormConstrainedResize(QObject*, int& MinWidth, int& MinHeight, int&, int&) {
    MinWidth = 530;
    MinHeight = 450;
}

// Start-up, in this order: caption with the version, the template streams, the
// settings store, the engine's texts, the copies of the built-in templates, the
// settings key and its values, the selected template, the first fill.
void TFormMain::FormCreate(QObject*) {
    SetCaption(Caption() + QStringLiteral(" - rel. ") + GetExeVersionDescription(0));
    FTemplate1x6 = std::make_unique<QBuffer>();
    FTemplate1x6->open(QIODevice::ReadWrite);
    FTemplate2x3 = std::make_unique<QBuffer>();
    FTemplate2x3->open(QIODevice::ReadWrite);
    FRegistry = std::make_unique<TRegistry>(KEY_READ | KEY_WRITE);
    {
        TResourceStream italian(0, QStringLiteral("ITALIAN"), QStringLiteral("LANG"));
        EngineResources().LoadFromStream(italian);
    }
    // Must come before the Template setting is put in its box, because a change event there loads
    // from these buffers.
    report1->SaveToStream(*FTemplate1x6, true, false, false);
    report2->SaveToStream(*FTemplate2x3, true, false, false);

    // The root key has to be chosen before the key is opened under it; true allows creating the
    // key on a first start.
    FRegistry->SetRootKey(HKEY_CURRENT_USER);
    FRegistry->OpenKey(SettingsKey, true);
    // A missing value is first written with its default, 1, and then read like the others, so a
    // first start leaves a complete key.
    auto integer = [this](const QString& name, TSpinEdit* box) {
        if (!FRegistry->ValueExists(name))
            FRegistry->WriteInteger(name, 1);
        box->SetValue(Variant(FRegistry->ReadInteger(name)));
    };
    auto text = [this](const QString& name, const QString& fallback, auto setText) {
        if (!FRegistry->ValueExists(name))
            FRegistry->WriteString(name, fallback);
        setText(FRegistry->ReadString(name));
    };
    integer(QStringLiteral("Numfogli"), edtNumSheets);
    integer(QStringLiteral("Inizio"), edtStart);
    text(QStringLiteral("Titolo"), QString(), [this](const QString& v) { edtTitle->SetText(v); });
    text(QStringLiteral("Sottotitolo"), QString(), [this](const QString& v) { edtSubtitle->SetText(v); });
    text(QStringLiteral("Campo1"), QString(), [this](const QString& v) { edtField1->SetText(v); });
    text(QStringLiteral("Campo2"), QString(), [this](const QString& v) { edtField2->SetText(v); });
    text(QStringLiteral("Campo3"), QString(), [this](const QString& v) { edtField3->SetText(v); });
    text(QStringLiteral("Template"), DefaultTemplate, [this](const QString& v) { edtTemplate->SetText(v); });

    LoadSelectedTemplate();
    FillData(2);
}

// Shut-down: every setting is written back, then the objects made at start-up go.
void TFormMain::FormDestroy(QObject*) {
    // Needs FormCreate to have made FRegistry. A start number moved on by a run is stored as well,
    // so numbering can continue in the next session.
    FRegistry->WriteInteger(QStringLiteral("Numfogli"), VarToInt32(edtNumSheets->EditValue()));
    FRegistry->WriteInteger(QStringLiteral("Inizio"), VarToInt32(edtStart->EditValue()));
    FRegistry->WriteString(QStringLiteral("Titolo"), edtTitle->Text());
    FRegistry->WriteString(QStringLiteral("Sottotitolo"), edtSubtitle->Text());
    FRegistry->WriteString(QStringLiteral("Campo1"), edtField1->Text());
    FRegistry->WriteString(QStringLiteral("Campo2"), edtField2->Text());
    FRegistry->WriteString(QStringLiteral("Campo3"), edtField3->Text());
    FRegistry->WriteString(QStringLiteral("Template"), edtTemplate->EditText());
    FTemplate1x6.reset();
    FTemplate2x3.reset();
    FRegistry.reset();
}
