// Placeholder until this area's verbs are written.
#include "verbs.h"

namespace ktp::diag {

std::vector<Verb> DriverVerbs() { return {}; }

}  // namespace ktp::diag
