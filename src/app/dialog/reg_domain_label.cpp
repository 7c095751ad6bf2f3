/*
 * Turns the record's RegDomain number into the label text: 0, 1, 2 and 4 each name a domain, and
 * every other value shows WW.
 */
#include "app/dialog/reg_domain_label.h"

namespace ktp {

std::u16string_view RegDomainLabel(uint32_t regDomain) {
    switch (regDomain) {
        case 0:
            return u"Reg Domain FCC";
        case 1:
            return u"Reg Domain ETSI";
        case 2:
            return u"Reg Domain TELEC";
        case 4:
            return u"Reg Domain KCC";
        default:  // 3 is world-wide too
            return u"Reg Domain WW";
    }
}

}  // namespace ktp
