#pragma once
// The global configuration: load (defaults, then every stored value), save, check and
// repair, and apply (save and tell the driver).
#include <cstdint>

#include "card/control_codes.h"  // SPECIAL_CONFIG_MARKER, which apply answers
#include "config/global_config_fields.h"
#include "config/global_config_record.h"

namespace ktp {

struct Platform;

// Defaults first, then every stored value that exists. 3 for a null record, else 0 (also
// when the key or values are missing).
int LoadGlobalConfig(Platform& platform, GlobalConfigRecord* record);

// Where a record's certPath comes from. A stored path longer than the field loads cut;
// saving a loaded record writes the longer stored path back as it was, while a path given
// on purpose is stored as it is, even when it reads the same as the cut text.
enum class CertPathOrigin { kLoaded, kGiven };

// Creates the GlobalConfig key if needed and writes every field but "polledIRQ", one set
// each; failures are not reported.
void SaveGlobalConfig(Platform& platform, const GlobalConfigRecord* record,
                      CertPathOrigin certPath = CertPathOrigin::kLoaded);

// Checks the ranged fields in their fixed order. repair: write the repair value into a
// failing field; stop: return 0 at the first failing field. 0 for a null record; with
// stop, 1 when all pass; without stop, 1 after all checks.
int ValidateGlobalConfig(GlobalConfigRecord* record, int repair, int stop);

// 1 when every ranged field is in range, else 0 (also for a null record).
int CheckGlobalConfig(const GlobalConfigRecord* record);

// 3: null record or a record that fails the check (nothing stored, driver not told).
// 1: the special marker was set and the special request failed. 0 otherwise, also when
// writes or the change notification failed. Clears the password tail of the caller's
// record in place first.
int ApplyGlobalConfig(Platform& platform, GlobalConfigRecord* record,
                      CertPathOrigin certPath = CertPathOrigin::kLoaded);

}  // namespace ktp
