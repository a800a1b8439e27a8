#include "DesignerTexts.h"

#include <QHash>

namespace {

const QHash<QString, QString>& Table()
{
    static const QHash<QString, QString> table = {
        {"dsTitle", "Progettazione del modello"},
        {"dsFileMenu", "&File"},
        {"dsEditMenu", "&Modifica"},
        {"dsInsertMenu", "&Inserisci"},
        {"dsBandMenu", "&Bande"},
        {"dsPageMenu", "&Pagina"},
        {"dsReportMenu", "&Report"},
        {"dsViewMenu", "&Visualizza"},
        {"dsNew", "&Nuovo"},
        {"dsOpen", "&Apri..."},
        {"dsSave", "&Salva"},
        {"dsSaveAs", "Salva &con nome..."},
        {"dsPreview", "&Anteprima"},
        {"dsClose", "&Chiudi"},
        {"dsUndo", "&Annulla"},
        {"dsRedo", "&Ripeti"},
        {"dsDelete", "&Elimina"},
        {"dsSelectAll", "Seleziona &tutto"},
        {"dsSelectTool", "Selezione"},
        {"dsMove", "Sposta"},
        {"dsResize", "Ridimensiona"},
        {"dsInsert", "Inserisci"},
        {"dsEditProperty", "Modifica proprietà"},
        {"dsMemo", "Testo"},
        {"dsLine", "Linea"},
        {"dsShape", "Forma"},
        {"dsPicture", "Immagine"},
        {"dsBarcode", "Codice a barre"},
        {"dsBarcode2D", "Codice a barre 2D"},
        {"dsGradient", "Sfumatura"},
        {"dsNewPage", "&Nuova pagina"},
        {"dsDeletePage", "&Elimina pagina"},
        {"dsPageLeft", "Sposta a &sinistra"},
        {"dsPageRight", "Sposta a &destra"},
        {"dsOptions", "&Variabili e opzioni..."},
        {"dsCompile", "&Verifica script"},
        {"dsShowGrid", "&Griglia"},
        {"dsSnapToGrid", "&Allinea alla griglia"},
        {"dsDesignTab", "Pagine"},
        {"dsScriptTab", "Script"},
        {"dsObjectTree", "Struttura"},
        {"dsInspector", "Proprietà"},
        {"dsDataTree", "Dati"},
        {"dsProperty", "Proprietà"},
        {"dsValue", "Valore"},
        {"dsSaveQuestion", "Salvare le modifiche al modello?"},
        {"dsSaveDialog", "Salva modello"},
        {"dsOpenDialog", "Apri modello"},
        {"dsTemplateFilter", "Modelli di report (*.%1)"},
        {"dsPictureDialog", "Scegli un'immagine"},
        {"dsPictureFilter", "Immagini (*.png *.jpg *.jpeg *.bmp)"},
        {"dsPictureError", "Impossibile leggere l'immagine \"%1\""},
        {"dsCompileOk", "Lo script si compila senza errori."},
        {"dsCompileError", "Errore alla riga %1: %2"},
        {"dsError", "Errore"},
        {"dsOptionsTitle", "Variabili e opzioni del report"},
        {"dsReportName", "Nome del report"},
        {"dsDescription", "Descrizione"},
        {"dsAuthor", "Autore"},
        {"dsScriptLanguage", "Linguaggio dello script"},
        {"dsVariables", "Variabili"},
        {"dsVarName", "Nome"},
        {"dsVarValue", "Valore"},
        {"dsAdd", "Aggiungi"},
        {"dsRemove", "Rimuovi"},
        {"dsOther", "Altre proprietà"},
        {"dsReport", "Report"},
        {"dsPageCaption", "Pagina"},
        {"dsNoDataSet", "(nessuno)"},
        {"bndReportTitle", "Titolo del report"},
        {"bndReportSummary", "Riepilogo del report"},
        {"bndPageHeader", "Intestazione di pagina"},
        {"bndPageFooter", "Piè di pagina"},
        {"bndHeader", "Intestazione"},
        {"bndFooter", "Piè"},
        {"bndMasterData", "Dati principali"},
        {"bndDetailData", "Dati di dettaglio"},
        {"bndSubdetailData", "Dati di sottodettaglio"},
        {"bndDataBand4", "Dati di livello 4"},
        {"bndDataBand5", "Dati di livello 5"},
        {"bndDataBand6", "Dati di livello 6"},
        {"bndGroupHeader", "Intestazione di gruppo"},
        {"bndGroupFooter", "Piè di gruppo"},
        {"bndChild", "Banda figlia"},
        {"bndColumnHeader", "Intestazione di colonna"},
        {"bndColumnFooter", "Piè di colonna"},
        {"bndOverlay", "Sovrapposizione"},
    };
    return table;
}

} // namespace

QString DText(const char* name)
{
    const QString key = QString::fromLatin1(name);
    const auto it = Table().constFind(key);
    return it == Table().constEnd() ? key : *it;
}
