// Dialog initialisation: the lists show the test settings the configuration holds.
#include "app/app.h"
#include "app/dialog/dialog.h"
#include "app/dialog/dialog_template.h"
#include "app/dialog/option_lists.h"
#include "app/dialog/reg_domain_label.h"
#include "config/global_config.h"

namespace ktp {

BOOL TestDialog::OnInitDialog() {
    Dialog::OnInitDialog();

    GlobalConfigRecord& record = app_.GlobalConfig();
    LoadGlobalConfig(app_.platform(), &record);

    // Repairs in memory only; nothing is saved here.
    if (!kChannelList.HasValue(static_cast<int32_t>(record.TestChan()))) record.SetTestChan(1);
    if (!kRateList.HasValue(static_cast<int32_t>(record.TestRate()))) record.SetTestRate(2);

    for (const OptionList* list : kOptionLists) FillList(*list);

    GetDlgItem(IDC_REG_DOMAIN)->SetWindowTextW(RegDomainLabel(record.RegDomain()));
    return TRUE;
}

void TestDialog::FillList(const OptionList& list) {
    Control* combo = GetDlgItem(list.controlId);
    combo->SendMessageW(CB_RESETCONTENT);
    const int32_t stored = static_cast<int32_t>(app_.GlobalConfig().Word(list.fieldOffset));
    bool selected = false;
    for (int k = 0; k < list.count; ++k) {
        const LRESULT position = combo->SendMessageW(CB_INSERTSTRING, k, list.Text(k));
        combo->SendMessageW(CB_SETITEMDATA, static_cast<WPARAM>(position), k);
        // The first matching entry: the MCS rates repeat the OFDM values further down, but
        // are refused at every commit, so a stored rate always came from the OFDM entry.
        if (!selected && list.values[k] == stored) {
            combo->SendMessageW(CB_SETCURSEL, k);
            selected = true;
        }
    }
}

}  // namespace ktp
