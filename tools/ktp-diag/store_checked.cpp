// The outcome of a verb that stores: reported as stored only when it was.
#include "config/config_work.h"
#include "platform/system_error_text.h"
#include "verbs.h"

namespace ktp::diag {

bool StoreChecked(Platform& platform, std::string_view verb, std::ostream& err,
                  const std::function<void(Platform&)>& work) {
    const LONG stored = RunConfigWork(platform, work);
    if (stored == ERROR_SUCCESS) return true;
    err << "ktp-diag: " << verb
        << ": the handheld's registry could not be written: " << SystemErrorText(stored)
        << " (error " << stored << "); nothing was stored\n";
    return false;
}

}  // namespace ktp::diag
