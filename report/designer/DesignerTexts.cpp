/*
 * Turns text names into captions and messages. A request goes to the engine's string table first
 * and then to the built-in table, which is filled once and then only read. Nothing is cached
 * between calls, so a caption already handed to a widget does not change when the engine's table
 * does.
 */
#include "DesignerTexts.h"

#include "EngineResources.h"

#include <QHash>

namespace {

// The designer's own copy of its Italian texts, for when no string table
// carrying them was loaded.
const QHash<QString, QString>& Table()
{
    // Built on the first call and kept for the program's life. The literals are decoded as UTF-8,
    // so the file must stay in that encoding for the accented letters. An ampersand marks the menu
    // mnemonic, and the toolbar titles strip it. %1 and %2 are filled by the caller with arg(), so
    // a replacement text must keep them. If a name were listed twice, the later entry would win.
    static const QHash<QString, QString> table = {
        {"dsgTitle", "Progettazione del modello"},
        {"dsgFileMenu", "&File"},
        {"dsgEditMenu", "&Modifica"},
        {"dsgInsertMenu", "&Inserisci"},
        {"dsgBandMenu", "&Bande"},
        {"dsgPageMenu", "&Pagina"},
        {"dsgReportMenu", "&Report"},
        {"dsgViewMenu", "&Visualizza"},
        {"dsgNew", "&Nuovo"},
        {"dsgOpen", "&Apri..."},
        {"dsgSave", "&Salva"},
        {"dsgSaveAs", "Salva &con nome..."},
        {"dsgPreview", "&Anteprima"},
        {"dsgClose", "&Chiudi"},
        {"dsgUndo", "&Annulla"},
        {"dsgRedo", "&Ripeti"},
        {"dsgDelete", "&Elimina"},
        {"dsgSelectAll", "Seleziona &tutto"},
        {"dsgSelectTool", "Selezione"},
        {"dsgMove", "Sposta"},
        {"dsgResize", "Ridimensiona"},
        {"dsgInsert", "Inserisci"},
        {"dsgEditProperty", "Modifica proprietà"},
        {"dsgMemo", "Testo"},
        {"dsgLine", "Linea"},
        {"dsgShape", "Forma"},
        {"dsgPicture", "Immagine"},
        {"dsgBarcode", "Codice a barre"},
        {"dsgBarcode2D", "Codice a barre 2D"},
        {"dsgGradient", "Sfumatura"},
        {"dsgNewPage", "&Nuova pagina"},
        {"dsgDeletePage", "&Elimina pagina"},
        {"dsgPageLeft", "Sposta a &sinistra"},
        {"dsgPageRight", "Sposta a &destra"},
        {"dsgOptions", "&Variabili e opzioni..."},
        {"dsgCompile", "&Verifica script"},
        {"dsgShowGrid", "&Griglia"},
        {"dsgSnapToGrid", "&Allinea alla griglia"},
        {"dsgDesignTab", "Pagine"},
        {"dsgScriptTab", "Script"},
        {"dsgObjectTree", "Struttura"},
        {"dsgInspector", "Proprietà"},
        {"dsgDataTree", "Dati"},
        {"dsgProperty", "Proprietà"},
        {"dsgValue", "Valore"},
        {"dsgSaveQuestion", "Salvare le modifiche al modello?"},
        {"dsgSaveDialog", "Salva modello"},
        {"dsgOpenDialog", "Apri modello"},
        {"dsgTemplateFilter", "Modelli di report (*.%1)"},
        {"dsgPictureDialog", "Scegli un'immagine"},
        {"dsgPictureFilter", "Immagini (*.png *.jpg *.jpeg *.bmp)"},
        {"dsgPictureError", "Impossibile leggere l'immagine \"%1\""},
        {"dsgCompileOk", "Lo script si compila senza errori."},
        {"dsgCompileError", "Errore alla riga %1: %2"},
        {"dsgError", "Errore"},
        {"dsgOptionsTitle", "Variabili e opzioni del report"},
        {"dsgReportName", "Nome del report"},
        {"dsgDescription", "Descrizione"},
        {"dsgAuthor", "Autore"},
        {"dsgScriptLanguage", "Linguaggio dello script"},
        {"dsgVariables", "Variabili"},
        {"dsgVarName", "Nome"},
        {"dsgVarValue", "Valore"},
        {"dsgAdd", "Aggiungi"},
        {"dsgRemove", "Rimuovi"},
        {"dsgOther", "Altre proprietà"},
        {"dsgReport", "Report"},
        {"dsgPageCaption", "Pagina"},
        {"dsgNoDataSet", "(nessuno)"},
        {"dsgBndReportTitle", "Titolo del report"},
        {"dsgBndReportSummary", "Riepilogo del report"},
        {"dsgBndPageHeader", "Intestazione di pagina"},
        {"dsgBndPageFooter", "Piè di pagina"},
        {"dsgBndHeader", "Intestazione"},
        {"dsgBndFooter", "Piè"},
        {"dsgBndMasterData", "Dati principali"},
        {"dsgBndDetailData", "Dati di dettaglio"},
        {"dsgBndSubdetailData", "Dati di sottodettaglio"},
        {"dsgBndDataBand4", "Dati di livello 4"},
        {"dsgBndDataBand5", "Dati di livello 5"},
        {"dsgBndDataBand6", "Dati di livello 6"},
        {"dsgBndGroupHeader", "Intestazione di gruppo"},
        {"dsgBndGroupFooter", "Piè di gruppo"},
        {"dsgBndChild", "Banda figlia"},
        {"dsgBndColumnHeader", "Intestazione di colonna"},
        {"dsgBndColumnFooter", "Piè di colonna"},
        {"dsgBndOverlay", "Sovrapposizione"},
    };
    return table;
}

} // namespace

QString DText(const char* name)
{
    // Names are read as Latin-1, so plain ASCII keeps them equal to the table's keys.
    const QString key = QString::fromLatin1(name);
    // Asked on each call, so a string table loaded later serves the texts requested from then on.
    if (EngineResources().Contains(key))
        return EngineResources().Get(key);
    const auto it = Table().constFind(key);
    // The lookup is case-sensitive: "dsgUndo" gives "&Annulla", while "dsgundo", if the engine
    // lacks it too, comes back as "dsgundo". A mistyped name thus shows up on screen instead of
    // failing.
    return it == Table().constEnd() ? key : *it;
}

// Lists the names in the built-in table, not what the engine has loaded. QHash returns its keys in
// no fixed order, so they are sorted to give the same list on each run.
QStringList DesignerTextNames()
{
    QStringList names = Table().keys();
    names.sort();
    return names;
}
