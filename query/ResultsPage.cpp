// The results page: one row per request found, and the export of the found
// requests as one SQL select statement.
#include "QueryApp.h"
#include "SqlExport.h"
#include "TracklowRecord.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CWizPage6, CPropertyPage)

BEGIN_MESSAGE_MAP(CWizPage6, CPropertyPage)
    ON_BN_CLICKED(IDC_EXPORT_SQL, OnExportSql)
END_MESSAGE_MAP()

CWizPage6::CWizPage6() : CPropertyPage(IDD_RESULTS) {}

// Ties the button and the list to their members; the base OnInitDialog runs this, so both are
// usable right after that call.
void CWizPage6::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_EXPORT_SQL, m_export);
    DDX_Control(dx, IDC_RESULTS, m_results);
}

BOOL CWizPage6::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = GetWizardSheet();
    m_font.SetPageFont(this);
    // Each entry pairs a column with the member that receives its index, which OnSetActive later
    // uses to fill the cells.
    struct {
        int* index;
        UINT heading;
        int format;
    } columns[] = {{&m_colRecordId, IDS_RECORD_ID, LVCFMT_LEFT},
                   {&m_colOccurrences, IDS_OCCURRENCES, LVCFMT_CENTER},
                   {&m_colVersions, IDS_CHANGESET_VERSIONS, LVCFMT_CENTER},
                   {&m_colHeadline, IDS_HEADLINE, LVCFMT_LEFT}};
    int at = 0;
    for (auto& c : columns) {
        CString heading;
        heading.LoadString(c.heading);
        *c.index = m_results.InsertColumn(at++, heading, c.format);
    }
    return TRUE;
}

// Rebuilds the list on each activation, because RunQuery replaces the records and then activates
// this page. Filling it asks the tracker for each headline again.
BOOL CWizPage6::OnSetActive() {
    if (m_pSheet) {
        m_pSheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_FINISH);
        CString close;
        close.LoadString(IDS_CLOSE);
        m_pSheet->SetFinishText(close);
    }
    m_results.DeleteAllItems();
    CString unavailable;
    unavailable.LoadString(IDS_UNAVAILABLE);
    if (m_pSheet)
        for (POSITION pos = m_pSheet->m_records.GetHeadPosition(); pos;) {
            auto* record = static_cast<CTracklowRecord*>(m_pSheet->m_records.GetNext(pos));
            // The row that InsertItem answers is used for the other cells, not the loop's own
            // count; a record whose row cannot be inserted is left out.
            const int row = m_results.InsertItem(m_results.GetItemCount(), record->GetRecordId());
            if (row < 0) continue;
            CString text;
            text.Format(u"%i", static_cast<int>(record->m_nOccurrences));
            m_results.SetItemText(row, m_colOccurrences, text);
            // -1 marks a change set whose size could not be found, while 0 is a real count and is
            // shown as a number.
            if (record->m_nChangeSetSize == -1) text = unavailable;
            else text.Format(u"%i", static_cast<int>(record->m_nChangeSetSize));
            m_results.SetItemText(row, m_colVersions, text);
            m_results.SetItemText(row, m_colHeadline, record->GetFieldValue(u"headline"));
        }
    // Widths are set after the rows are in, as they depend on the texts. Each column gets its
    // widest text plus 20 pixels: texts of 40, 75 and 60 pixels give 95.
    for (int column = 0; column < 4; ++column) {
        int widest = 0;
        // Row -1 stands for the heading, so an empty list still gets columns wide enough for their
        // titles.
        for (int row = -1; row < m_results.GetItemCount(); ++row) {
            CString text;
            if (row < 0) {
                static const UINT headings[] = {IDS_RECORD_ID, IDS_OCCURRENCES, IDS_CHANGESET_VERSIONS, IDS_HEADLINE};
                text.LoadString(headings[column]);
            } else {
                text = m_results.GetItemText(row, column);
            }
            widest = std::max(widest, m_results.GetStringWidth(text));
        }
        m_results.SetColumnWidth(column, widest + 20);
    }
    // Without rows there is nothing to export.
    m_export.EnableWindow(m_results.GetItemCount() > 0);
    return CPropertyPage::OnSetActive();
}

BOOL CWizPage6::OnWizardFinish() {
    // Frees the records and page 2's item data while the sheet and its pages still exist.
    if (m_pSheet) m_pSheet->Cleanup();
    return CPropertyPage::OnWizardFinish();
}

void CWizPage6::OnExportSql() {
    if (!m_pSheet || m_pSheet->m_records.IsEmpty()) return;
    CString statement;
    // The statement is built before the file dialog opens, so a record type that cannot name a
    // table is reported before the user picks a file.
    if (!BuildSqlStatement(m_pSheet->m_records, &statement)) return;
    // The overwrite prompt matters because WriteSqlFile empties an existing file.
    CFileDialog dialog(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, this);
    if (dialog.DoModal() != IDOK) return;
    WriteSqlFile(dialog.GetPathName(), statement);
}
