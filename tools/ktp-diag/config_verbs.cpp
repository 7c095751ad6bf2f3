// Placeholder until this area's verbs are written.
#include "verbs.h"

namespace ktp::diag {

std::vector<Verb> ConfigVerbs() { return {}; }

}  // namespace ktp::diag
